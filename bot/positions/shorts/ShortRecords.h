#pragma once
// A short's records: its base row (ORDERSSHORTCURRENT), its ladder buys and its one take-profit sell
// (ORDERBUYSHORT), and the long rows it is built from (ORDERBUY). Existence tests, single values, sums, id lists,
// deletions and state changes; every other short routine reads and writes the records through these.
//
// The suffix names the caller's pair: no suffix the trading thread, Form and Manual the windows. A failure takes
// the standard path and gives the routine's default; a routine with an out text leaves it unchanged then.
// Amounts and prices come back with "." whatever the stored separator. Any thread (see database/Accessor.h).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

// ------------------------------------------------------------------ existence tests

// The pair's long rows whose take-profit sell is placed and not sold (the rows a short can be built from).
bool GetExistOrderSellLong(const QString& pair, const QString& birza);
// The pair has an active short. A pump order never belongs to a short: false without a query.
bool GetExistOrderShort(const QString& pair, const QString& birza, bool pumpOrder);
bool GetExistOrderShortForm(const QString& pair, const QString& birza);
// For the manual stop-loss dialog: a failure shows the box.
bool GetExistOrderShortManual(const QString& pair, const QString& birza);
// The pair has an active short and the order is one of the pair's short orders.
bool GetExistOrderShortDelManual(const QString& orderId, const QString& pair, const QString& birza);
// The order is a short's take-profit sell (the open-orders bookkeeping's pair).
bool GetCheckShortOrderSellID(const QString& pair, const QString& orderId, const QString& birza);
// The exchange's own pair table lists the pair. A name outside the five exchanges runs nothing: false.
bool GetExistValPairBD(const QString& pair, const QString& birza);
// A ladder buy of the short has exactly this price text (compared as texts: "0.0105" is not "0.01050").
bool GetExistLastPriceOrderBuyShort(const QString& price, const QString& pair, const QString& idShort,
                                    const QString& birza);
// The main window's active-short list holds the pair as a whole entry.
bool GetValPairActiveShortList(const QString& pair);

// ------------------------------------------------------------------ single values

// Price of the pair's newest long row with a placed take-profit sell (sold or not); 0 when none.
double GetLongLastOrderPrice(const QString& pair, const QString& birza);
// Price of the newest ladder buy: a filled one when `allLevels` is "нет", an open one otherwise; without such a buy
// the short's own price; 0 when neither exists.
double GetShortLastOrderPrice(const QString& pair, const QString& idShort, const QString& allLevels,
                              const QString& birza);
// Price of one order of the short; 0 when it has no row.
double GetShortLastFillingPriceBuy(const QString& pair, const QString& idShort, const QString& orderId,
                                   const QString& birza);
// Price of the newest open take-profit sell; 0 when none. For the add-deposit window: a failure restores the
// cursor and shows the box.
double GetPriceOrderSellShort(const QString& idShort, const QString& pair, const QString& birza);
// Order id of the open take-profit sell into `orderId`; "0" when none.
void GetShortOrderIDSell(const QString& pair, const QString& idShort, const QString& birza, QString& orderId);
// One column of the short's base row into `value`: "DATETIME", "QUANTITY", "PRICE", "ORDERSELLS" or "ORDERID";
// empty when Null or no row. Any other column name runs nothing and gives the empty text.
void GetDataOrderShortCurrent(const QString& pair, const QString& idShort, const QString& birza, QString& value,
                              const QString& column);
// "Short был активирован: <date time>\r<quantity> <base> по цене <price> <quote>" into `text`, "null" without the
// base row. A failure writes the detail line only.
void GetShortInfoLong(const QString& pair, const QString& idShort, const QString& birza, QString& text);
// How far the price fell from the short's own price to that order's price, "0.##" with "."; "null" when the order
// or the short's price is missing (0).
void GetShortProcentDownNow(const QString& idShort, const QString& orderId, const QString& pair, const QString& birza,
                            QString& text);
// The spread 100 - buy x 100 / sell in percent; 0 while the bot is stopped or a manual sale holds the trading
// thread. No sell price gives 100, so a missing price never counts as a narrow spread.
double GetShortToLongProcentNow(const QString& pair, const QString& birza);

// ------------------------------------------------------------------ sums

// Quote amount tied up in the open orders of the short (its first open take-profit sell and its open ladder buys),
// "0.########" into `text`.
void GetCountAllQuantityActivShort(const QString& pair, const QString& idShort, const QString& birza, QString& text);
// Quote amount of the open ladder buys; each row read adds 1 to OrderBuyAbortCount. For the add-deposit window: a
// failure restores the cursor and shows the box.
double GetShortOrdersBuyDepoNotFilled(const QString& idShort, const QString& pair, const QString& birza);
// Quote amount the short has spent (its base row and its filled ladder buys), "0.00000000" into `text`. A missing
// base row counts 0.
void GetOrderSellsShortDisableActiveLong(const QString& pair, const QString& idShort, const QString& birza,
                                         QString& text);
// The coins the short holds, from the same rows: its base row's quantity and every filled ladder buy's. None when a
// read failed.
std::optional<double> GetQuantityShortDisableActiveLong(const QString& pair, const QString& idShort,
                                                        const QString& birza);

// ------------------------------------------------------------------ lists of ids (empty after a failure)

QStringList GetOrdersShortBuy(const QString& pair, const QString& idShort, const QString& birza);
QStringList GetOrderIDBuyShortFilling(const QString& pair, const QString& idShort, const QString& birza);
// Short ids of the exchange's active shorts, of one pair when `pair` is not empty. A failure shows the box.
QStringList GetCurrentActiveAllShortID(const QString& pair, const QString& birza);
// The exchange's configured pairs in name order. A failure shows the box.
QStringList GetCurrentValPairBD(const QString& birza);

// ------------------------------------------------------------------ writes

// A failed delete logs its own line before the standard ones.
void DeleteOrderShortCurrent(const QString& idShort, const QString& pair, const QString& birza);
// The base row, then every order row of the short; the order rows go even when the base row's delete failed.
void DeleteShortTable(const QString& pair, const QString& idShort, const QString& birza);
// One order taken out of a short by hand.
void ManualOrderShortDel(const QString& idShort, const QString& orderId, const QString& pair, const QString& birza);
// Kind "sell" marks the order filled, "buy" open again (any short id); any other kind changes nothing.
void ChangeOrderShortSellState(const QString& orderId, const QString& pair, const QString& birza, const QString& kind);
// STOPLOSS and TRAILINGPRICE of the long rows with that sell order id.
void ShortDisableUpdateTrailingStopAndStopLoss(const QString& pair, const QString& birza, const QString& orderIdSell,
                                               const QString& stopLoss, const QString& trailingPrice);
