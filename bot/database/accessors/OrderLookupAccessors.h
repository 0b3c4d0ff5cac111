#pragma once
// Lookups between the three ids of a booked order (buy order id, sell order id, row number) and single values of
// its row, on ORDERBUY, the open-order mirror OPENORDERS, TRASH_ORDERS and ORDERID_STRING. None writes.
//
// Members with a thread name are thread-dependent (Accessor.h): the empty name reads through the plain pair, a
// pump thread's name through its band pair, any other name runs nothing and gives the empty result.
// Any thread (see Accessor.h).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// FIRSTSELL of the row with this sell order id is "да".
bool GetFirstSellOrder(const QString& pair, const QString& birza, const QString& orderIdSell);

// IDNUMBER of the bot's long row bought with this order id and quantity text; "0" when none.
// Without the pump flag the quantity is tried in up to eight written forms ("0.5", "0.50" .. "0.50000000";
// "2", "2.0" .. "2.0000000") on QuerySelect2; after a failure the result is "" when the first attempt failed and
// "0" when a later one did. With the pump flag the quantity is tried once on the band pair of the thread name
// (the empty name runs nothing and gives "").
QString GetIDNumberBuy(const QString& pair, const QString& orderId, const QString& quantity, const QString& birza,
                       bool pump, const QString& threadName = {});
// IDNUMBER of the open-order row; "0" when none. Every failure goes to the pump log, detail line alone.
QString GetIDNumberOpenOrders(const QString& pair, const QString& orderId, const QString& birza,
                              const QString& threadName = {});
// The buy order id of a sell order; "0" when none.
QString GetIDBuy(const QString& pair, const QString& orderIdSell, const QString& birza, const QString& threadName = {});
// IDNUMBER of the row with this sell order id and position kind; "_" in the pair reads as "/". The window flag
// reads through QueryFormSelect whatever the thread name.
QString GetNumberIDBDOfOrderSell(const QString& pair, const QString& orderIdSell, const QString& typePosition,
                                 const QString& birza, const QString& threadName = {}, bool window = false);
// IDNUMBER of the unsold bot-placed long row with exactly this quantity and price text; "_" in the pair reads as "/".
QString GetIDNumberBuyDouble(const QString& pair, const QString& orderId, const QString& quantity, const QString& price,
                             const QString& birza);
double GetProcentSellNumberID(const QString& idNumber, const QString& pair, const QString& birza);
// SUMMASELL, the price of the row's sell order; "0" when none.
QString GetOrderMinSellPrice(const QString& idNumber, const QString& pair, const QString& typePosition,
                             const QString& birza, const QString& threadName = {});
// ORDERSELLS of the row whose buy or sell order id is `orderId`.
double GetDepoAmount(const QString& orderId, const QString& pair, const QString& birza);
// ORDERSELLS by the buy order id when the kind is exactly "buy", else by the sell order id.
double GetOrderSells(const QString& pair, const QString& orderId, const QString& birza, const QString& orderKind,
                     const QString& threadName = {});
// 0 without a statement for the empty id and "0".
double GetStartBuyPriceOrder(const QString& pair, const QString& orderId, const QString& birza);
// By the row number on QueryFormSelect when the flag is set, else by the buy order id on QuerySelect.
double GetQuantityBuy(const QString& pair, const QString& id, const QString& birza, bool byIdNumber);
// TYPEORDER of the open order; "null" when none.
QString GetOpenOrdersType(const QString& orderId, const QString& pair, const QString& birza);
QString GetOrderIDSell(const QString& idNumber, const QString& pair, const QString& birza);
// The order id is listed for the pair and not marked executed.
bool GetExistTrashOrder(const QString& pair, const QString& birza, const QString& orderId);
// A row carries this sell order id (window pair, message box on a failure).
bool GetOrderSellExistManual(const QString& orderIdSell, const QString& pair, const QString& birza);
// The highest row number of the whole table; 0 when it is empty.
int GetLastOrderBuyID();
// PROCENTSELL of the row, read through the order-edit window's pair; "0" when none. A failure writes the detail
// line, rolls back and then shows the box.
QString GetOrderProcentSellManual(const QString& orderId, const QString& pair, const QString& birza);
// The pair's open sell order ids, ascending without regard to case, each once.
QStringList GetCurrentBirzaOrderSellOpenOrders(const QString& pair, const QString& birza);
// The exchange's text id of an order kept under a number; "null" when none.
QString GetOrderIDSTRING(const QString& pair, const QString& orderId, const QString& birza);

// Whether a row of the exchange books the order id for any strategy: ORDERBUY or ORDERBUYPUMP (as buy or sell),
// ORDERBUYSHORT, ORDERSSHORTCURRENT, MINIMAL or TRASH_ORDERS. A failed read counts as held, so that an order of
// unknown owner is never taken as one's own.
bool GetExistOrderIdBooked(const QString& birza, const QString& orderId);
