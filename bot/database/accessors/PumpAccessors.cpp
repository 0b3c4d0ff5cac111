/*
 * Reads the pump settings: switches and type per exchange from PUMP_SETTINGS0, amounts and
 * percents per exchange and group from PUMP_SETTINGS, and the pairs with their groups from
 * PUMP_SETTINGS_VALPAIR. Each value has a constant Definition with its select, where clause and
 * reporting, which an accessor runs with its parameters. The group found by
 * GetPumpGroupRazradnostValPair is the key for the readers that go through groupText. Readers for
 * pump threads also pass the thread name on.
 */
#include "database/accessors/PumpAccessors.h"

#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "database/fb/Error.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace {

using accessor::bandOnly;
using accessor::Definition;
using Q = TDM::Q;

constexpr QStringView WhereBirza = u"where BIRZA=:birza";
constexpr QStringView WhereGroup = u"where BIRZA=:birza AND GROUPSETTINGS=:group";

// Both logs: the main log's lines as the plain frame, then the pump log's with the thread name.
constexpr Definition bothLogs(QStringView name, QStringView select)
{
    // Starts from the band-only definition and replaces just its two reports, so select, where
    // clause and the other settings stay as bandOnly made them.
    Definition def = bandOnly(name, select, WhereGroup);
    def.bandReport = DbReport::Log;
    def.bandSecondReport = DbReport::PumpLog;
    return def;
}

constexpr Definition PumpEnabled{.name = u"GetPumpEnabled",
                                 .select = u"select PUMPENABLED from PUMP_SETTINGS0",
                                 .where = WhereBirza,
                                 .pair = Q::QuerySelect2};
constexpr Definition PumpTempDisabled{
    .name = u"GetPumpTempDisabled", .select = u"select TEMPDISABLED from PUMP_SETTINGS0", .where = WhereBirza};
constexpr Definition PumpType = bandOnly(u"GetPumpType", u"select PUMPTYPE from PUMP_SETTINGS0", WhereBirza, {}, u" ");
constexpr Definition DepoPump{.name = u"GetDepoPump", .select = u"select DEPO from PUMP_SETTINGS", .where = WhereGroup};
constexpr Definition DepoPumpPotok = bandOnly(u"GetDepoPumpPotok", u"select DEPO from PUMP_SETTINGS", WhereGroup);
constexpr Definition RostPump{.name = u"GetRostPump", .select = u"select ROST from PUMP_SETTINGS", .where = WhereGroup};
constexpr Definition RostPumpPotok = bandOnly(u"GetRostPumpPotok", u"select ROST from PUMP_SETTINGS", WhereGroup);
constexpr Definition StopLossPump = bothLogs(u"GetStopLossPump", u"select STOPLOSS from PUMP_SETTINGS");
constexpr Definition DeltaPump = bothLogs(u"GetDeltaPump", u"select DELTA from PUMP_SETTINGS");
constexpr Definition TrailingStopPump{.name = u"GetTrailingStopPump",
                                      .select = u"select TRAILINGSTOP from PUMP_SETTINGS",
                                      .where = WhereGroup,
                                      .bandPairs = true};
constexpr Definition MultiDepoPump{
    .name = u"GetMultiDepoPump", .select = u"select MULTIDEPO from PUMP_SETTINGS", .where = WhereGroup};
// Reads the same column as MultiDepoPump, but its parameter is called :groups, not :group.
// groupText binds "group", so this definition cannot be run through it.
constexpr Definition PumpRazdelenieDepo = bandOnly(u"GetPumpRazdelenieDepo", u"select MULTIDEPO from PUMP_SETTINGS",
                                                   u"where GROUPSETTINGS=:groups AND BIRZA=:birza");
// With the empty name: the pump log's detail line, then the main log's, no summary.
constexpr Definition PumpGroupRazradnostValPair{.name = u"GetPumpGroupRazradnostValPair",
                                                .select = u"select GROUPSETTINGS from PUMP_SETTINGS_VALPAIR",
                                                .where = u"where VALPAIR=:valpair AND BIRZA=:birza",
                                                .report = DbReport::PumpDetailOnly,
                                                .bandPairs = true,
                                                .bandReport = DbReport::PumpDetailOnly,
                                                .bandSeparator = u". ",
                                                .secondReport = DbReport::DetailOnly};
// The select line is built from the exchange's table name.
constexpr Definition LimitsTickSizePump{.name = u"GetLimitsTickSizePump",
                                        .where = u"where VALUTNAYAPARA=:valpair",
                                        .pair = Q::QueryLimitsStepSize,
                                        .report = DbReport::PumpDetailOnly,
                                        .bandPairs = true,
                                        .bandReport = DbReport::PumpDetailOnly,
                                        .bandSeparator = u". ",
                                        .plainSeparator = true};

// The pairs of the last tick-size group are monitored only when the setting allows it.
constexpr QStringView LastGroup = u"0.00000001";

// Binds exactly the two names used in WhereGroup; a definition with other parameter names needs
// its own call. `whenNull` is what the caller gets for a Null column.
QString groupText(const Definition& def, const QString& exchange, const QString& group, QStringView whenNull,
                  QStringView threadName = {})
{
    return accessor::readText(def, {{u"birza", exchange}, {u"group", group}}, whenNull, threadName);
}

} // namespace

bool GetPumpEnabled(const QString& exchange)
{
    // Answers false without reading the setting, so false from here does not prove that the pump
    // is switched off; pumpEnabledStored tells what is stored.
    if (tradingInterrupted())
        return false;
    return accessor::readBoolean(PumpEnabled, {{u"birza", exchange}});
}

bool pumpEnabledStored(const QString& exchange)
{
    // Leaves out the interruption check, so the stored switch can be read while the bot is stopped
    // or a manual sale runs.
    return accessor::readBoolean(PumpEnabled, {{u"birza", exchange}});
}

bool GetPumpTempDisabled(const QString& exchange)
{
    return accessor::readBoolean(PumpTempDisabled, {{u"birza", exchange}});
}

QString GetPumpType(const QString& exchange, const QString& threadName)
{
    return accessor::read<QString>(PumpType, {{u"birza", exchange}}, threadName, QString(), [](const fb::Query& q) {
        // No default type exists: a Null is raised as a conversion error, whereas the group
        // readers replace it with "0" or "1".
        if (q.isNull(0))
            throw fb::ConversionError(QStringLiteral("PUMPTYPE is Null"));
        return q.asString(0);
    });
}

QString GetDepoPump(const QString& exchange, const QString& group)
{
    return groupText(DepoPump, exchange, group, u"0");
}

QStringList GetDepoPumpPotok(const QString& threadName, const QString& exchange, const QString& group)
{
    QString text = groupText(DepoPumpPotok, exchange, group, u"0", threadName);
    QStringList entries;
    if (text == u"0")
        return entries;
    // The writer joins "amount currency" entries by "," without a blank: the blanks count the entries.
    const qsizetype blanks = text.count(u' ');
    // "10 AAA,5 BBB" has two blanks: the first pass takes "10 AAA" and cuts it off with its comma,
    // the second finds no comma and takes the rest, "5 BBB". A blank after the comma would add a
    // third pass that repeats the last entry, so the format must stay as the writer makes it. A
    // text without blanks gives an empty list.
    for (qsizetype i = 0; i < blanks; ++i) {
        const qsizetype comma = text.indexOf(u',');
        entries.append(comma < 0 ? text : text.left(comma));
        if (comma >= 0)
            text.remove(0, comma + 1);
    }
    return entries;
}

QString GetRostPump(const QString& exchange, const QString& group)
{
    return groupText(RostPump, exchange, group, u"0");
}

QString GetRostPumpPotok(const QString& exchange, const QString& group, const QString& threadName)
{
    return groupText(RostPumpPotok, exchange, group, u"0", threadName);
}

QString GetStopLossPump(const QString& exchange, const QString& group, const QString& threadName)
{
    return groupText(StopLossPump, exchange, group, u"0", threadName);
}

QString GetDeltaPump(const QString& exchange, const QString& group, const QString& threadName)
{
    return groupText(DeltaPump, exchange, group, u"0", threadName);
}

QString GetTrailingStopPump(const QString& exchange, const QString& group, const QString& threadName)
{
    return groupText(TrailingStopPump, exchange, group, u"0", threadName);
}

QString GetMultiDepoPump(const QString& exchange, const QString& group)
{
    // Null becomes "1" here, not "0" as for the other group texts; GetPumpRazdelenieDepo passes 1
    // for the same column, and the two should stay alike.
    return groupText(MultiDepoPump, exchange, group, u"1");
}

int GetPumpRazdelenieDepo(const QString& threadName, const QString& exchange, const QString& group)
{
    return accessor::readInteger(PumpRazdelenieDepo, {{u"groups", group}, {u"birza", exchange}}, 1, threadName);
}

QStringList GetValPairPump(const QString& exchange)
{
    // Only the exact text "false" leaves the group out; any other value in the settings lets its
    // pairs in.
    const bool leaveLastGroupOut =
        GetConfValue(conf::section::core, conf::key::LastGroupRazryadnostPumpEnabled, u"false") == u"false";
    const QStringView where =
        leaveLastGroupOut ? u"where BIRZA=:birza AND GROUPSETTINGS<>:group" : u"where BIRZA=:birza";
    // Count and select share one where clause and the same parameters, so the number matches the
    // rows that the list is read from. A condition added to one alone would break that.
    const Definition count{
        .name = u"GetValPairPump", .select = u"select count(VALPAIR) from PUMP_SETTINGS_VALPAIR", .where = where};
    const Definition select{
        .name = u"GetValPairPump", .select = u"select VALPAIR from PUMP_SETTINGS_VALPAIR", .where = where};
    // "group" is bound only in this branch, because the shorter where clause has no such
    // parameter.
    if (leaveLastGroupOut)
        return accessor::readList(count, select, {{u"birza", exchange}, {u"group", LastGroup}});
    return accessor::readList(count, select, {{u"birza", exchange}});
}

QString GetPumpGroupRazradnostValPair(const QString& threadName, const QString& exchange, const QString& pair)
{
    // Null gives the empty text instead of "0", so a pair without a group cannot be mistaken for
    // one in a group called "0".
    return accessor::readText(PumpGroupRazradnostValPair, {{u"valpair", pair}, {u"birza", exchange}}, {}, threadName);
}

int GetLimitsTickSizePump(const QString& pair, const QString& exchange, const QString& threadName)
{
    // Passes the column name along because the definition holds no select, and returns the int
    // made by readLimitPrecision, not the stored text.
    return readLimitPrecision(LimitsTickSizePump, u"TICKSIZE", pair, exchange, threadName);
}
