#pragma once
// The rules of the pump settings window: what a deposit entry may be, which pairs a quick add takes, and the save
// that checks every shown group and only then replaces the exchange's stored configuration. The window fills the
// model from its controls and shows the answer. Main thread only (it writes through the storage routines).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <functional>
#include <optional>
#include <vector>

namespace pump {

// The currency of a deposit entry ("0.002 BTC"): the text after its first blank; empty without one.
QString depoEntryCurrency(const QString& entry);
// The quote currency of a pair ("LTC/BTC"): the text after "/"; empty without one.
QString pairQuote(const QString& pair);

// A new deposit entry of `amount` in `currency` (the amount read with "." or "," as separator) against the
// currency's free balance and the entries the group has: the entry amount + " " + currency, or the error text.
struct DepoEntryCheck
{
    QString entry = {};
    QString error = {};
};
DepoEntryCheck checkDepoEntry(const QString& amount, const QString& currency, const QString& freeBalance,
                              const QStringList& entries);

// The free balance text of a currency as the window's deposit label shows it: the stored amount, "0" for none.
QString freeBalanceText(const QString& currency);

// The entries of `pairs` quoted in `currency` (compared whole: USD never takes USDT pairs).
QStringList pairsOfQuote(const QStringList& pairs, const QString& currency);
// The Binance pairs of a tick group text ("0.001"), by their stored price step "0.00100000".
QStringList pairsOfTickGroup(const QString& group);

// One group tab as the save reads it.
struct GroupSettingsInput
{
    QString group = {}; // the tab caption: "0.01" .. "0.00000001"
    bool shown = false;
    QStringList depoEntries = {};
    bool autoSetting = false;
    QString rost = {};
    QString delta = {};
    QString stopLoss = {};
    QString trailingStop = {};
    bool multiPump = false;
    int multiDepo = 1;
};

struct PumpSettingsInput
{
    QString exchange = {};
    bool manual = false;             // the pair-choice tab "Вручную" is active
    bool groupsShown = false;        // the group tabs are shown (some pair chosen)
    QStringList monitoredPairs = {}; // the list of the tab "Вручную"
    QStringList allPairs = {}; // the pairs that may still be added (every pair of the exchange on "Автоматически")
    std::vector<GroupSettingsInput> groups = {}; // in tab order
    // The tick group of a pair; the stored price step when not set (tests give their own).
    std::function<QString(const QString& pair)> groupOfPair = {};
};

// The two answers the save asks for on its way: whether to skip a group without deposit on "Автоматически" (true
// skips it), and the scalping notice for a low rise, shown while [core] PUMPInfo is "true".
struct PumpSettingsQuestions
{
    std::function<bool(const QString& text)> skipGroup = {};
    std::function<void(const QString& text)> scalpingNotice = {};
};

struct PumpSettingsOutcome
{
    bool saved = false;
    QString message = {}; // the error box when the save stopped at a check; empty after a No or a write failure
    int groupIndex = -1;  // the group the stop concerns (index into `groups`), -1 for none
    QStringList pairsWithoutDepo = {}; // of that group, for its "удалить пары если не настроено депо"
};

// Runs every check of every shown group first; only when all pass deletes the stored configuration and writes the
// groups, the monitored pairs and the switch row, then sets PumpSettingsEdit. A stop leaves the tables as they were.
PumpSettingsOutcome savePumpSettings(const PumpSettingsInput& input, const PumpSettingsQuestions& questions);

// The stored settings of one group as the window shows them.
struct StoredGroup
{
    QStringList depoEntries = {};
    bool autoSetting = false;
    QString rost = {};
    QString delta = {}; // a stored "0" comes back empty
    QString stopLoss = {};
    QString trailingStop = {};
    bool multiPump = false;
    int multiDepo = 1;
};
StoredGroup loadStoredGroup(const QString& exchange, const QString& group);
// PUMPTYPE of the exchange; none when no switch row is stored or the read failed.
std::optional<QString> storedPumpType(const QString& exchange);

} // namespace pump
