#pragma once
// The running profit of an exchange's sold orders in one quote currency, as the profit chart draws it: the quote
// currencies that have sales, and the chart's points, axis titles, title and total for a period or the whole
// history. GUI thread (the chart window); the reads run on QueryFormSelect under its transaction's lock.

#include <QtCore/qlist.h>
#include <QtCore/qpoint.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

#include "core/DateTimeText.h"

// The quote currencies of the exchange's sold rows, sorted, without duplicates. Empty after a failed read
// ("функция: GetValutaChart" and the box "Ошибка").
QStringList GetValutaChart(const QString& exchange);

struct ProfitChartData
{
    QList<QPointF> points; // (0, 0), then (k, running total) for the k-th kept row counting from 0
    QString leftTitle;     // the currency
    QString bottomTitle;   // "Количество сделок: " + twice the kept rows (a buy and a sell each)
    QString title;         // two lines joined by "\r"
    QString Profit;        // the total with "." and eight decimals, a blank and the currency
};

// The chart of `currency` on `exchange`: the sold rows in booking order (IDNUMBER), within the period on exchange or
// local time unless `wholePeriod`; each row's profit carries at most eight decimals. None after a failed read
// ("процедура: ChartProfitGenerate" and the box "Ошибка").
std::optional<ProfitChartData> ChartProfitGenerate(const QString& currency, const QString& exchange, bool wholePeriod,
                                                   const core::DateTime& start, const core::DateTime& end,
                                                   bool localTime);
