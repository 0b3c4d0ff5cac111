/*
 * Checks the pump settings a window hands over, stores them for one exchange and reads stored
 * groups back. A save runs in two phases: checkGroup() turns each shown group into a GroupWrite or
 * a Stop, and write() touches the tables only after the last group has passed. Both phases ask
 * groupOf(), so a pair keeps one tick group through the whole run. The smaller functions build and
 * take apart deposit entries such as "0.002 BTC", whose currency must match the quote currency of
 * a pair.
 */
#include "pump/PumpSettingsSave.h"

#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "pump/PumpSettings.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/TextHelpers.h"
#include "services/views/WindowDataError.h"
#include "settings/StopLossDepoCheck.h"

#include <QtCore/qhash.h>
#include <QtCore/qset.h>

#include <algorithm>
#include <array>

namespace pump {

namespace {

// Brings its own blanks on both sides, so the group text is appended directly: "Не указано депо в
// группе разрядности 0.01".
const QString GroupTail = QStringLiteral(" в группе разрядности ");

// What one group will store, once every check has passed.
struct GroupWrite
{
    // Not empty in a collected write: a group without entries leaves checkGroup() before it is
    // pushed.
    QStringList depoEntries = {};
    QString group = {}, rost = {}, stopLoss = {}, trailingStop = {}, multiDepo = {}, delta = {};
};

// A failed check with a text for the user. A plain false without a Stop means the save ended
// without an error to show.
struct Stop
{
    QString message;
    // Filled by the missing-deposit check alone; the other stops leave it empty.
    QStringList pairsWithoutDepo = {};
};

QString notANumber(const QString& value)
{
    return QStringLiteral("Значение \"") + value + QStringLiteral("\" не является числом");
}

// The scalping notice of a rise below the automatic one; 3.5 in the program's own number format (decimal comma).
QString scalpingText()
{
    // The text is derived from the constant, so the notice follows a change of AutoRost.
    QString automatic = AutoRost.toString();
    automatic.replace(u'.', u',');
    return QStringLiteral("Стратегия \"") + UpperFirstChar(QStringLiteral("памп")) +
           QStringLiteral("\" не предназначена для скальпинга.\r\nУказание % роста ниже ") + automatic +
           QStringLiteral("% может привести к убыткам");
}

// One object serves one save: m_writes grows with each checked group and is not reset, so a second
// run() would store groups twice. The input and the questions are held by reference and must
// outlive it.
class SaveRun
{
public:
    SaveRun(const PumpSettingsInput& input, const PumpSettingsQuestions& questions)
        : m_in(input), m_questions(questions)
    {
    }

    PumpSettingsOutcome run()
    {
        PumpSettingsOutcome outcome;
        // Without a shown group the loop below would check nothing, and write() would still delete
        // the stored configuration.
        if (m_in.manual && !m_in.groupsShown) {
            outcome.message = QStringLiteral("Отсутствуют выбранные валютные пары");
            return outcome;
        }
        for (std::size_t i = 0; i < m_in.groups.size(); ++i) {
            const GroupSettingsInput& group = m_in.groups[i];
            if (!group.shown)
                continue;
            std::optional<Stop> stop;
            const bool go = checkGroup(group, stop);
            // Both kinds of ending record the group index; after a declined skip the message stays
            // empty, so there is no error box.
            if (stop || !go) {
                outcome.groupIndex = int(i);
                if (stop) {
                    outcome.message = stop->message;
                    outcome.pairsWithoutDepo = stop->pairsWithoutDepo;
                }
                return outcome;
            }
        }
        outcome.saved = write();
        // Raised only after a complete write; StartPumpPotok lowers it again once it has taken up
        // the settings.
        if (outcome.saved)
            PumpSettingsEdit = true;
        return outcome;
    }

private:
    QString groupOf(const QString& pair)
    {
        // The list of pairs is walked again for every checked group and once more in write(), so
        // each pair is resolved only the first time.
        auto found = m_groups.constFind(pair);
        if (found != m_groups.constEnd())
            return *found;
        const QString group =
            m_in.groupOfPair ? m_in.groupOfPair(pair) : tickGroupOfPair(pair, m_in.exchange).group.toString();
        m_groups.insert(pair, group);
        return group;
    }

    // False without a stop: the user declined to skip a group without deposit.
    bool checkGroup(const GroupSettingsInput& in, std::optional<Stop>& stop)
    {
        // With the automatic box ticked the four percentages come from the constants and the typed
        // texts are ignored, even unreadable ones.
        GroupWrite out{.depoEntries = in.depoEntries,
                       .group = in.group,
                       .rost = in.autoSetting ? AutoRost.toString() : in.rost.trimmed(),
                       .stopLoss = in.autoSetting ? AutoStopLoss.toString() : in.stopLoss.trimmed(),
                       .trailingStop = in.autoSetting ? AutoTrailingStop.toString() : in.trailingStop.trimmed(),
                       // An unticked box means one pair at a time, whatever the spin edit still shows.
                       .multiDepo = QString::number(in.multiPump ? in.multiDepo : 1),
                       .delta = in.autoSetting ? AutoDelta.toString() : in.delta.trimmed()};

        QStringList withoutDepo;
        // Having some deposit is not enough, it must be in the quote currency of the pair: with
        // the single entry "20 USDT" the pair LTC/BTC of this group is listed and stops the save.
        for (const QString& pair : m_in.monitoredPairs)
            if (groupOf(pair) == in.group && depoEntryOfPair(in.depoEntries, pair).isEmpty())
                withoutDepo << pair;
        if (!withoutDepo.isEmpty()) {
            stop = Stop{QStringLiteral("Для группы разрядности ") + in.group +
                            QStringLiteral(" не настроено депо для следующих валютных пар(") +
                            QString::number(withoutDepo.size()) + QStringLiteral("): \r\r\n") + withoutDepo.join(u'\n'),
                        withoutDepo};
            return false;
        }

        if (in.depoEntries.isEmpty()) {
            const QString text = QStringLiteral("Не указано депо") + GroupTail + in.group;
            if (m_in.manual) {
                stop = Stop{text};
                return false;
            }
            // A Yes returns true without pushing a GroupWrite, so the group gets no row and
            // write() leaves out its pairs. With no callback set the save ends as after a No.
            return m_questions.skipGroup &&
                   m_questions.skipGroup(text + QStringLiteral("\r\rПропустить данную группу разрядности?"));
        }

        if (out.rost.isEmpty()) {
            stop = Stop{QStringLiteral("Не указан % роста цены за 3 мин") + GroupTail + in.group};
            return false;
        }
        const std::optional<double> rost = numbers::tryParse(out.rost);
        if (!rost) {
            stop = Stop{notANumber(out.rost)};
            return false;
        }
        // The notice only informs and the save goes on. A rise of 3 triggers it, exactly 3.5 does
        // not.
        if (*rost < numbers::parse(AutoRost) &&
            GetConfValue(conf::section::core, conf::key::PUMPInfo, u"true") == u"true" && m_questions.scalpingNotice)
            m_questions.scalpingNotice(scalpingText());
        // The pointers lead into `out`, so the texts checked are the ones stored. The order
        // decides which missing value is reported first.
        const std::array<std::pair<QString*, QString>, 3> required = {{
            {&out.delta, QStringLiteral("Не указана Дельта")},
            {&out.stopLoss, QStringLiteral("Не указан StopLoss")},
            {&out.trailingStop, QStringLiteral("Не указан TrailingStop")},
        }};
        for (const auto& [value, missing] : required) {
            if (value->isEmpty()) {
                stop = Stop{missing + GroupTail + in.group};
                return false;
            }
            if (!numbers::tryParse(*value)) {
                stop = Stop{notANumber(*value)};
                return false;
            }
        }

        for (const QString& pair : m_in.monitoredPairs) {
            const QString entry = depoEntryOfPair(in.depoEntries, pair);
            if (entry.isEmpty())
                continue;
            QString answer;
            // The result is taken from the text in `answer`: one containing "ОШИБКА" stops the
            // save, any other lets it go on.
            GetCheckDepoStopLossValPair(entry, out.stopLoss, QStringLiteral("procent"), pair, m_in.exchange, false,
                                        answer);
            if (answer.contains(u"ОШИБКА")) {
                stop = Stop{answer + GroupTail + in.group};
                return false;
            }
        }

        // The storage routine expects "." decimals, and loadStoredGroup() compares texts: a typed
        // "3,5" has to be stored as "3.5" to match the automatic value.
        for (QString* value : {&out.rost, &out.stopLoss, &out.trailingStop, &out.delta})
            value->replace(u',', u'.');
        m_writes.push_back(std::move(out));
        return true;
    }

    // The switch row goes in last. Once the delete has succeeded, a failure in a later step leaves
    // the exchange without that row, so half-written groups are not enabled.
    bool write()
    {
        if (!DeletePumpSettings(m_in.exchange))
            return false;
        // The result decides nothing here, since the delete above has already removed the PUMP
        // rows of the exchange.
        PumpClearInfoValue(m_in.exchange);
        for (const GroupWrite& g : m_writes)
            if (!GetAddPumpGroup(g.depoEntries, g.group, g.rost, g.stopLoss, g.trailingStop, m_in.exchange, g.multiDepo,
                                 g.delta))
                return false;
        if (!PumpValPairDelete(m_in.exchange))
            return false;
        // In automatic mode this is the filter for pairs: groups skipped by the user or not shown
        // are absent, and so their pairs are not monitored.
        QSet<QString> withDepo;
        for (const GroupWrite& g : m_writes)
            withDepo.insert(g.group);
        bool anyAutoPair = false;
        const QStringList& pairs = m_in.manual ? m_in.monitoredPairs : m_in.allPairs;
        for (const QString& pair : pairs) {
            const QString group = groupOf(pair);
            if (!m_in.manual && !withDepo.contains(group))
                continue;
            anyAutoPair = true;
            if (!GetAddPumpValPair(pair, group, m_in.exchange))
                return false;
        }
        // A manual save writes its switch row without looking at anyAutoPair. An automatic one
        // without a matching pair returns true and counts as saved, though no row exists.
        if (m_in.manual)
            return PumpEnable(PumpTypeManual.toString(), m_in.exchange);
        // Without a pair in a group with deposit the strategy stays unconfigured.
        return !anyAutoPair || PumpEnable(PumpTypeAuto.toString(), m_in.exchange);
    }

    const PumpSettingsInput& m_in;
    const PumpSettingsQuestions& m_questions;
    QHash<QString, QString> m_groups;
    // Only groups that passed every check, in tab order.
    std::vector<GroupWrite> m_writes;
};

// Reports the detail line only; storedPumpType() shows the error box itself.
const accessor::Definition PumpTypeRow{.name = u"LoadSettingsPump",
                                       .select = u"select PUMPTYPE from PUMP_SETTINGS0",
                                       .where = u"where BIRZA=:birza",
                                       .report = DbReport::DetailOnly,
                                       .tag = u"процедура: LoadSettingsPump"};

// One group's stored row in one statement.
const accessor::Definition GroupRow{.name = u"LoadSettingsPump",
                                    .select = u"select DEPO, ROST, STOPLOSS, TRAILINGSTOP, MULTIDEPO, DELTA from "
                                              u"PUMP_SETTINGS",
                                    .where = u"where BIRZA=:birza AND GROUPSETTINGS=:group",
                                    .report = DbReport::DetailOnly,
                                    .tag = u"процедура: LoadSettingsPump"};

} // namespace

QString depoEntryCurrency(const QString& entry)
{
    // Counts from the first blank, so an entry must not begin with one: " 20 USDT" would give "20
    // USDT" as its currency.
    const qsizetype blank = entry.indexOf(u' ');
    return blank < 0 ? QString() : entry.mid(blank + 1).trimmed();
}

QString pairQuote(const QString& pair)
{
    const qsizetype slash = pair.indexOf(u'/');
    return slash < 0 ? QString() : pair.mid(slash + 1);
}

// With amount "0,002", currency BTC, free balance "0.5" and the entry "20 USDT", the result is the
// entry "0.002 BTC". Either `entry` or `error` is filled, not both.
DepoEntryCheck checkDepoEntry(const QString& amount, const QString& currency, const QString& freeBalance,
                              const QStringList& entries)
{
    const std::optional<double> value = numbers::tryParse(amount);
    if (!value)
        return {.error = notANumber(amount)};
    // An empty or unreadable balance counts as 0, which refuses every amount.
    const double free = numbers::tryParse(freeBalance).value_or(0);
    // The whole free balance may be used; zero and negative amounts get the same text as too large
    // ones.
    if (*value <= 0 || *value > free)
        return {.error = QStringLiteral("На балансе недостаточно свободных средств ") + currency};
    // One entry per currency, because the deposit of a pair is looked up by currency.
    for (const QString& entry : entries)
        if (depoEntryCurrency(entry) == currency)
            return {.error = QStringLiteral("В настройке уже имеется депо для ") + currency};
    // The comma must go, since it separates entries in the stored DEPO: "0,002 BTC" would come
    // back as "0" and "002 BTC".
    QString text = amount.trimmed();
    text.replace(u',', u'.');
    return {.entry = text + u' ' + currency};
}

QString freeBalanceText(const QString& currency)
{
    const QString balance = ViewBalanceStore.balance(currency);
    return balance.isEmpty() ? QStringLiteral("0") : balance;
}

QStringList pairsOfQuote(const QStringList& pairs, const QString& currency)
{
    QStringList taken;
    for (const QString& pair : pairs)
        if (pairQuote(pair) == currency)
            taken << pair;
    return taken;
}

QStringList pairsOfTickGroup(const QString& group)
{
    // The lookup needs the step with eight decimals, so the caption is parsed and formatted anew;
    // an unreadable caption gives no pairs.
    const std::optional<double> tick = numbers::tryParse(group);
    if (!tick)
        return {};
    return GetValPairRazryadnostBINANCE(numbers::format(*tick, u"0.00000000"));
}

PumpSettingsOutcome savePumpSettings(const PumpSettingsInput& input, const PumpSettingsQuestions& questions)
{
    return SaveRun(input, questions).run();
}

StoredGroup loadStoredGroup(const QString& exchange, const QString& group)
{
    StoredGroup stored;
    const std::optional<std::vector<accessor::Row>> rows =
        accessor::readRows(GroupRow, {{u"birza", exchange}, {u"group", group}}, 1);
    // A failed read and a group without a row both give the defaults, so the caller cannot tell
    // them apart.
    if (!rows || rows->empty())
        return stored;
    // What the readers give for a missing value: "0", and "1" for the simultaneous count.
    const accessor::Row& row = rows->front();
    // The index follows the column order of the select in GroupRow; change both together.
    const auto text = [&](std::size_t column, QStringView missing) {
        return row[column] ? *row[column] : missing.toString();
    };
    const QString depo = text(0, u"0");
    // "0" stands for no deposit and must not become an entry of its own.
    if (depo != u"0")
        stored.depoEntries = depo.split(u',', Qt::SkipEmptyParts);
    stored.rost = text(1, u"0");
    stored.stopLoss = text(2, u"0");
    stored.trailingStop = text(3, u"0");
    const QString multi = text(4, u"1");
    stored.delta = text(5, u"0");
    // Compared as text: a stored "3.50" does not count as automatic.
    stored.autoSetting = stored.rost == AutoRost && stored.stopLoss == AutoStopLoss &&
                         stored.trailingStop == AutoTrailingStop && stored.delta == AutoDelta;
    if (stored.delta == u"0")
        stored.delta.clear();
    // An unticked box is stored as "1", so a ticked box with the count 1 comes back unticked.
    stored.multiPump = multi != u"1";
    // An unreadable text converts to 0 and ends as 1; 25 ends as 10.
    stored.multiDepo = std::clamp(multi.toInt(), 1, 10);
    return stored;
}

std::optional<QString> storedPumpType(const QString& exchange)
{
    const std::optional<std::vector<accessor::Row>> rows = accessor::readRows(PumpTypeRow, {{u"birza", exchange}}, 1);
    // Only a failed read shows the box; a missing row is an ordinary state and stays silent.
    if (!rows) {
        showWindowDataError();
        return std::nullopt;
    }
    if (rows->empty() || !rows->front().front())
        return std::nullopt;
    return *rows->front().front();
}

} // namespace pump
