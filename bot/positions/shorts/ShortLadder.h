#pragma once
// The arithmetic of a short's ladder: N buy levels whose amounts grow by the koefficient K and whose prices fall by
// d percent from level to level, and the one take-profit sell that sells the long quantity with every filled level
// at a price covering the money spent, the profit percent and the exchange fee (KomissiyaBirza).
//
// Number inputs are texts with "." or "," (one that is no number throws numbers::NumberFormatError); results are
// texts with ".". Figures are cut (never rounded) to the exchange's decimals on EXMO, BINANCE, HITBTC and KUNA, kept
// at 8 decimals on YOBIT; another exchange gives the empty result. A figure that would need a division by zero (no
// levels, K = 0, a zero price or quantity, a fee of 100 %) gives the empty result ("-1" from GetShortPriceSell).
// Keeps no state; any thread (database/Accessor.h).

#include <QtCore/qstring.h>

// One level of the ladder into `result`, by `type`: "кол-во фиата" its amount (with the uncut figure in brackets when
// `emulation`), "кол-во крипты" its quantity, "цена покупки" its price; any other type leaves `result` as passed.
// `countOrders` is the 0-based level, `countAllOrders` the number of levels. With a pair and a short id the prices
// restart from the short's last ladder buy. Each call leaves two "short" records in ORDERCREATE_HISTORY.
void GetShortSetkaOrderValue(int countOrders, int countAllOrders, const QString& shortKoefficient,
                             const QString& depoShort, const QString& depoLong, const QString& priceLong,
                             const QString& procentDown, const QString& procentProfit, const QString& pair,
                             const QString& idShort, const QString& type, const QString& birza, bool emulation,
                             QString& result);

// Quantity of the take-profit sell into `quantity`, "0.00000000": the long quantity and the filled ladder buys
// (every ladder buy with `allLevels`); "-1" without the short's base row.
void GetShortQuantitySell(const QString& pair, const QString& idShort, const QString& birza, QString& quantity,
                          bool allLevels);
// Price of the take-profit sell into `price`, "0.00000000": the amount spent (base row, filled ladder buys and
// `extraAmount` when given) with the profit, over the quantity less the fee; "-1" without the base row.
void GetShortPriceSell(const QString& pair, const QString& idShort, const QString& procentProfit,
                       const QString& quantity, const QString& birza, const QString& extraAmount, QString& price);

// The calculator's totals over all `countAllOrders` levels into `result`: kind 0 the total quantity (ladder and long),
// kind 1 the sell price without a fee term; any other kind leaves `result` as passed. Level prices are cut to the
// tick decimals and the running quantity to the step decimals; another exchange uses the figures uncut.
void GetShortEmulationTotal(int countAllOrders, const QString& shortKoefficient, const QString& depoShort,
                            const QString& depoLong, const QString& priceLong, const QString& procentDown,
                            const QString& procentProfit, const QString& pair, const QString& birza, int kind,
                            QString& result);
// The ladder table's sell price from the amounts and quantities it shows, cut to the tick decimals, into `price`.
void GetShortPriceSellEmulation(const QString& procentProfit, const QString& pair, const QString& birza,
                                double longAmount, double ladderAmount, double longQuantity, double ladderQuantity,
                                QString& price);
