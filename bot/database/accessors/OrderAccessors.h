#pragma once
// One column of the bot's own order rows in ORDERBUY: the stop-loss and trailing price, the booked fee and the
// buy price of a long position, and the quantity of a row found by its sell order id.
//
// Every member is thread-dependent: the empty thread name reads through the plain pair, a pump thread's name
// through its band pair, any other name runs nothing and gives the empty result. Any thread (see Accessor.h).

#include <QtCore/qstring.h>

#include <cstdint>

// Rows with TYPERECORDS "ботом" and TYPEPOSITION "long" only; Null or no row 0.
double GetStopLossCurrentBuy(const QString& orderIdSell, const QString& pair, const QString& birza,
                             const QString& threadName = {});
double GetTrailingStopCurrentBuy(const QString& orderIdSell, const QString& pair, const QString& birza,
                                 const QString& threadName = {});
double GetKomissiyaOrderSell(const QString& orderIdSell, const QString& pair, const QString& birza,
                             const QString& threadName = {});
// Any row of the pair with this sell order id, whoever placed it.
double GetQuantitySell(const QString& pair, const QString& orderIdSell, const QString& birza,
                       const QString& threadName = {});

// The buy price of the bot's long row, "," read as "."; the key is by kind 0 the buy order id, 1 the row number,
// 2 the sell order id. Null or no row "0"; the empty stored text "0" on the plain pair and "" on a band pair.
// Another kind runs nothing and gives "".
QString GetOrderBuyPrice(const QString& pair, const QString& key, const QString& birza, std::uint16_t kind,
                         const QString& threadName = {});
