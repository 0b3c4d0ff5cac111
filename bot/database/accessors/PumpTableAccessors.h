#pragma once
// The pump strategy's working state: the candle snapshots, marks and check counter of table PUMP, the ignore list
// PUMP_BLACKLIST, the bought orders of ORDERBUYPUMP and the pump rows of ORDERBUY.
//
// Members with a thread name have no plain pair: a pump thread's name ("Pump0_100" .. "Pump400_500") picks its
// band pair, any other name (the empty one too) runs nothing and gives the empty result. Where ORDERBUY is
// filtered by TYPEPUMP the thread name is also the value searched for. Any thread (see Accessor.h).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// Mode "select": CHECKCLINECOUNT, Null or no row 0. Mode "update": stores value + 1 and gives 0. Another mode
// runs nothing and gives 0.
std::uint16_t GetCline4CountPump(const QString& pair, const QString& birza, const QString& threadName,
                                 const QString& mode, std::uint16_t value);
// PUMP.TYPEPUMP of the pair; "null" when none.
QString GetNamePotokOrderPump(const QString& pair, const QString& birza);
// All PUMP rows of the exchange.
int GetPumpValPairTablePUMPCount(const QString& birza);
// The snapshot time `dateTime` (the program's date-time text) is stored for the pair; index 1 to 4 names the
// snapshot 0 to 3.
bool GetPumpExistTime(const QString& pair, const QString& birza, const QString& threadName, const QString& dateTime,
                      std::uint16_t index);
// The time of snapshot 3; "" when none.
QString GetTime3minPump(const QString& pair, const QString& birza, const QString& threadName);
// Time and close price of snapshot 0 to 3; "" when none. Another number leaves the select line out, and the
// statement fails through the member's report.
QString GetTimePumpCheck(const QString& threadName, const QString& pair, const QString& birza, std::uint16_t number);
QString GetPricePumpMin(const QString& threadName, const QString& pair, const QString& birza, std::uint16_t number);
// Pairs with a detected rise not yet bought; Null rows are skipped.
QStringList GetPumpValPairActive(const QString& threadName, const QString& birza);
// Mode "sell": the newest sale time of the pair's sold pump orders; "buy": the newest purchase time; "null" when
// none. Another mode runs the empty statement, which fails through the member's report.
QString GetLastDateBuyPump(const QString& pair, const QString& birza, const QString& threadName, const QString& mode);
QStringList GetPumpBlackList(const QString& birza);
bool GetBlackListPumpExist(const QString& pair, const QString& birza);
// QUANTITY of the row the thread's band bought with this sell order id; "" when none.
QString GetFindLostQuantityPump(const QString& pair, const QString& orderIdSell, const QString& birza,
                                const QString& threadName);
// PUMP of the unsold row is exactly "Да".
bool GetOrderSellISPump(const QString& orderIdSell, const QString& pair, const QString& birza);
// The open sell orders the thread's band bought; Null rows are skipped.
QStringList GetActiveOrdersSellPump(const QString& pair, const QString& birza, const QString& threadName);
// The band that bought the row with this sell order id; "null" when none.
QString GetNamePotokPumpInOrderIDSell(const QString& orderIdSell, const QString& pair, const QString& birza);

// Every row of a select on the pump thread's band pair (the statement's lines as given, parameters by name), each
// field as text, Null as none. A failure is not reported: the result is none, and the caller runs the members above,
// which report it. None as well for a name that picks no pair. For a pass that reads the rows of many pairs at once:
// with `keep`, a row whose field 0 it refuses is skipped before its other fields are read.
using PumpRow = std::vector<std::optional<QString>>;
std::optional<std::vector<PumpRow>> readPumpRowsQuietly(const QString& threadName, const QStringList& lines,
                                                        std::initializer_list<std::pair<QStringView, QString>> params,
                                                        const std::function<bool(const QString&)>& keep = {});
