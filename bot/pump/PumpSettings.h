#pragma once
// The pump strategy's stored configuration per exchange: the switch row (PUMP_SETTINGS0), one settings row per tick
// group (PUMP_SETTINGS), the monitored pairs (PUMP_SETTINGS_VALPAIR), the notification switches (PUMP_NOTIFICATION),
// and the first filling of the detector table PUMP at the pump's start, with the resumption of a pump sale still open
// and of bought pump coins still without a sell order.
// The writers run on the main thread; each runs its statements on one query pair and commits them together, so a
// failure leaves the tables as they were. Values are texts; numbers use "." as separator.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>

namespace pump {

// A tick group: the pairs whose price has that many decimals. `group` is the GROUPSETTINGS text, `suffix` names the
// settings window's controls of the group, `tab` whether the window gives it a tab of its own.
struct TickGroup
{
    int decimals;
    QStringView group;
    QStringView suffix;
    bool tab;
};
inline constexpr std::array<TickGroup, 9> TickGroups = {{
    {0, u"1", u"1", false},
    {1, u"0.1", u"01", false},
    {2, u"0.01", u"001", true},
    {3, u"0.001", u"0001", true},
    {4, u"0.0001", u"00001", true},
    {5, u"0.00001", u"000001", true},
    {6, u"0.000001", u"0000001", true},
    {7, u"0.0000001", u"00000001", true},
    {8, u"0.00000001", u"000000001", true},
}};
// The group of a number of decimals; null outside 0..8.
const TickGroup* tickGroupOfDecimals(int decimals);
// The group of a pair of `exchange`, by its stored price step.
const TickGroup& tickGroupOfPair(const QString& pair, const QString& exchange);
// Whether the group's pairs may be monitored: the last group only while [core] LastGroupRazryadnostPumpEnabled is
// other than "false".
bool tickGroupTakesPart(QStringView group);

// What a group's "Авто" box stores; a stored group holding exactly these reads as automatic.
inline constexpr QStringView AutoRost = u"3.5";
inline constexpr QStringView AutoStopLoss = u"1.5";
inline constexpr QStringView AutoTrailingStop = u"3.5";
inline constexpr QStringView AutoDelta = u"0.5";

// PUMPTYPE: how the monitored pairs were chosen.
inline constexpr QStringView PumpTypeManual = u"вручную";
inline constexpr QStringView PumpTypeAuto = u"авто";

// The entry of a deposit text ("0.002 BTC", from "0.002 BTC,20 USDT" split into entries) whose currency is the
// pair's quote currency (the text after "/"); empty when the deposit has none for it.
QString depoEntryOfPair(const QStringList& entries, QStringView pair);

// The six notification switches in the column order of PUMP_NOTIFICATION: VK buy, VK stop loss, VK trailing stop,
// Telegram buy, Telegram stop loss, Telegram trailing stop.
using NotificationSwitches = std::array<bool, 6>;

// Removes the exchange's rows of PUMP, PUMP_SETTINGS, PUMP_SETTINGS0 and PUMP_SETTINGS_VALPAIR, all or none.
// A failure: the detail line and the data-error box; false.
bool DeletePumpSettings(const QString& exchange);
// TEMPDISABLED := "да" for "да", "нет" for anything else. A failure is logged; false.
bool PumpTempDisabled(const QString& flag, const QString& exchange);
// Removes the exchange's monitored pairs. A failure: the detail line and the box; false.
bool PumpValPairDelete(const QString& exchange);
// Stores one monitored pair of `group`. A pair of a group that does not take part is not stored (true). A failure:
// the detail line and the box; false.
bool GetAddPumpValPair(const QString& pair, const QString& group, const QString& exchange);
// Replaces the switch row: PUMPENABLED "да", PUMPTYPE `pumpType`, TEMPDISABLED empty. The old row stays when the
// new one cannot be written. A failure: the detail line and the box; false.
bool PumpEnable(const QString& pumpType, const QString& exchange);
// Stores one group's settings; `depoEntries` joined by "," make DEPO. The caller gives "." decimals. A failure: the
// detail line and the box; false.
bool GetAddPumpGroup(const QStringList& depoEntries, const QString& group, const QString& rost, const QString& stopLoss,
                     const QString& trailingStop, const QString& exchange, const QString& multiDepo,
                     const QString& delta);
// Empties PUMP of the exchange. A failure writes the detail line to the pump log only; false.
bool PumpClearInfoValue(const QString& exchange);
// The first filling of PUMP: the five band flags cleared, one row per pair, a pair with an open pump sale in the
// open-orders table (HomeForm.SG) marked active and, when its band is known, armed so that the band goes straight
// to its trade step. Bought pump coins without a sell order (their sell was refused) arm their band likewise, and
// mark their pair when no sale does. A failed insert writes the detail line to both logs and ends the filling; false.
bool PumpAddValParTablePUMP(const QStringList& pairs, const QString& exchange);
// Replaces the notification row with `switches` ("да"/"нет"), the old row kept when the new one cannot be written.
// A failure: the detail line and the box; false.
bool NotificationPumpSafe(const NotificationSwitches& switches, const QString& exchange);

// Gives the pair settings window its pump switch-off and its "Удалить настройку". Other routines stay as installed.
void installSeveralPairPumpHooks();

} // namespace pump
