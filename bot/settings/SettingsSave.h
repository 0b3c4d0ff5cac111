#pragma once
// The settings window's save: every key of conf.conf from a snapshot of the window's controls, in the window's order,
// with the values running code keeps in memory applied at once (fee, request pause, break-even percent, the web
// server, the status texts). Every value is checked before anything is written: the first invalid input shows its
// box and ends the save with nothing written or applied. The window takes the snapshot, runs the save and applies the
// outcome to itself.
// Window thread: it shows boxes through the UiBridge and may initialise the exchange.

#include <QtCore/qhash.h>
#include <QtCore/qstring.h>

#include <functional>
#include <optional>

namespace settingssave {

// The window's controls by object name. A name missing from its table reads unticked, empty or 0.
struct Controls
{
    QHash<QString, bool> checked;   // check boxes and radio buttons
    QHash<QString, QString> texts;  // edits and the current texts of combos
    QHash<QString, qint64> values;  // spin boxes and the speed track bar
    QHash<QString, qint64> colours; // labels' font colours in the stored form (0x00BBGGRR)
    bool bnbFeeWindowShowing = false;
    int homeWidth = 0;
    int homeHeight = 0;

    bool isChecked(const QString& name) const { return checked.value(name, false); }
    QString text(const QString& name) const { return texts.value(name); }
    qint64 value(const QString& name) const { return values.value(name, 0); }
    qint64 colour(const QString& name) const { return colours.value(name, 0); }
};

// The program's web status server as the save switches it.
struct WebServer
{
    std::function<bool()> active;
    std::function<bool(const QString& address, const QString& port)> activate;
    std::function<void()> deactivate;
    std::function<QString()> address; // the bound address while active
    std::function<int()> port;        // the bound port while active
};

struct Outcome
{
    QString refusal;            // the text of the box that ended the save; empty when it ran to its end
    bool keysStored = false;    // the API keys were stored: the window is asked to close once the save ends
    bool closeWindow = false;   // the save ended and asks the window to close
    bool reinitialised = false; // the exchange chosen in the exchange dialog was initialised; the window stays
    bool untickWebServer = false;
    std::optional<bool> logViews;                 // the main window's log views enabled and shown, or not
    std::optional<QString> changeProfitText;      // the edit shows the stored text
    std::optional<QString> balanceIconCoin;       // the main window shows this coin's icon
    std::optional<QString> webServerPasswordText; // the password edit shows the stored password
    // Every pair of the exchange follows the common break-even percent (0) or takes the default one (1):
    // UpdateFirstTrailingStop, run by the caller.
    std::optional<int> firstTrailingStopMode;
    // Why the total balance could not be read (the exchange's or the transport's words); empty when it was.
    QString balanceFailure;
};

// What the save runs of the exchange: its initialisation after a switch (InitializationActiveBirza) and the
// total balance in the shown currency (GetMyBalanceAll: the failure's text, or empty).
struct ExchangeCalls
{
    std::function<void(const QString& exchange)> initialise;
    std::function<QString(const QString& currency, const QString& exchange)> balanceTotal;
};

// The save of the settings window ("Сохранить и закрыть"). A total balance the exchange did not give ends the save
// as saved, with a box that says what failed and what was kept.
Outcome saveSettings(const Controls& controls, const WebServer& server, const ExchangeCalls& calls);

// Whether `text` is an IPv4 or IPv6 address (blanks around it not allowed).
bool isIpAddress(const QString& text);

// EXMO's API key and secret carry these prefixes.
inline constexpr QStringView ExmoKeyPrefix = u"K-";
inline constexpr QStringView ExmoSecretPrefix = u"S-";

} // namespace settingssave
