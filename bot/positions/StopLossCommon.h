#pragma once
// Small pieces the stop-loss, trailing and sold-order routines share: reading amounts that may be empty, comparing
// them in whole units of the eighth decimal, the quote currency, and one line to the main or the pump log.
// No state: any thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

namespace positions::detail {

// The stored text as a number; empty or unreadable counts as 0.
double amount(const QString& text);
// "0.00000000" and "0.00" with ".".
QString price8(double value);
QString percent2(double value);
// The value rounded to whole units of 0.00000001 for comparisons: doubles miss their boundaries (0.1 + 0.0002 +
// 0.001 is 0.10120000000000001). Beyond the unit range the comparison falls back to the double.
struct Units
{
    std::optional<qint64> units;
    double value = 0;
};
Units units(double value);
bool less(double a, double b);
bool greater(double a, double b);
bool isZero(double value);

// The pair text after "/".
QString quoteOf(const QString& pair);

// One line of a routine that runs in both modes: the main log, or the pump log behind the thread name and
// `separator` (". " or " ").
void stepLog(bool pump, const QString& threadName, const QString& text, const QStringList& outside = {},
             QStringView separator = u". ");

// The bot's long row of a sell order, read once: every figure of the trailing step comes from it. Empty or
// unreadable amounts count as 0 (an empty TRAILINGPRICE is "not active"); no row gives all zero.
struct SellRow
{
    double trailing = 0;
    double buy = 0;
    double fee = 0;
    double stop = 0;
    double placed = 0; // SUMMASELL, the price of the placed sell order
    QString idNumber;
    QString quantity; // with "."
    QString orderIdBuy;
};
SellRow readSellRow(const QString& pair, const QString& orderIdSell, const QString& birza, const QString& threadName);
// The same row of bought coins that no sell order holds, by its IDNUMBER.
SellRow readHeldRow(const QString& pair, const QString& idNumber, const QString& birza, const QString& threadName);

// The open-order grid reload after a change, its failure logged.
void reloadOpenOrdersGrid(const QString& birza);

} // namespace positions::detail
