/*
 * Turns the sold ORDERBUY rows of one exchange into a sorted list of quote currencies and into a
 * running profit series. Both reads go through accessor::runRoutine on QueryFormSelect, use the
 * soldHistoryWhere() condition with the same two parameters, walk the cursor to its end, close it
 * and commit. The period is filtered in SQL, the currency in C++, because the quote has to be
 * taken out of VALUTNAYAPARA by quoteOf. The chart is built only after a successful read, so a
 * broken read never yields a partial curve.
 */
#include "trading/history/ProfitChart.h"

#include <algorithm>

#include "database/Accessor.h"
#include "positions/StopLossCommon.h"
#include "services/Numbers.h"
#include "trading/history/HistoryStatistics.h"

namespace {

using Q = TDM::Q;


// NULL reads as "", and a single blank stands for a missing amount too.
std::optional<double> amountOf(const QString& text)
{
    if (text.isEmpty() || text == u" ")
        return std::nullopt;
    // A text that does not parse gives none as well, so callers treat missing and unreadable
    // amounts alike.
    return numbers::tryParse(text);
}

QString dateTimeText(const core::DateTime& value)
{
    return QString::fromStdString(core::formatDateTime(value));
}

void commit(fb::Transaction& transaction)
{
    if (transaction.active())
        transaction.commit();
}

} // namespace

QStringList GetValutaChart(const QString& exchange)
{
    QStringList currencies;
    DbFailureSite site{.tag = functionTag(u"GetValutaChart"), .report = DbReport::MessageBox, .restoreCursor = true};
    const bool ok = accessor::runRoutine(Q::QueryFormSelect, site, [&](fb::Query& query, fb::Transaction& tx) {
        accessor::execLines(query, {QStringLiteral("select VALUTNAYAPARA from ORDERBUY"), soldHistoryWhere()},
                            [&](fb::Query& q) {
                                q.setParam(u"birza", exchange);
                                q.setParam(u"sellyes", QStringLiteral("Да"));
                            });
        while (!query.eof()) {
            // Every sold row adds an entry, so the list holds repeats until the sort and erase
            // below.
            currencies << positions::detail::quoteOf(query.asString(0));
            query.next();
        }
        query.close();
        commit(tx);
    });
    // A failure in mid-read may leave some currencies collected; they are dropped rather than
    // shown as a full list.
    if (!ok)
        return {};
    // std::unique only drops equal neighbours, so the sort must come first: USDT, BTC, USDT
    // becomes BTC, USDT, USDT and then BTC, USDT.
    std::sort(currencies.begin(), currencies.end());
    currencies.erase(std::unique(currencies.begin(), currencies.end()), currencies.end());
    return currencies;
}

std::optional<ProfitChartData> ChartProfitGenerate(const QString& currency, const QString& exchange, bool wholePeriod,
                                                   const core::DateTime& start, const core::DateTime& end,
                                                   bool localTime)
{
    QStringList lines{QStringLiteral("select VALUTNAYAPARA,ORDERSELLS,SUMM,ORDERIDSELL,IDNUMBER from ORDERBUY"),
                      soldHistoryWhere()};
    // Both bounds are inclusive. The two placeholders exist only in this case, so the binding
    // below tests the same flag.
    if (!wholePeriod)
        lines << (localTime ? QStringLiteral(" AND DATETIMELOCAL>=:nachalo AND DATETIMELOCAL<=:conec")
                            : QStringLiteral(" AND DATETIME>=:nachalo AND DATETIME<=:conec"));
    // A running total follows the order in which the sales were booked.
    lines << QStringLiteral("ORDER BY IDNUMBER");

    // Taken once before the read, so one profit rule applies to all rows of the chart.
    const SoldRowProfit rowProfit = SoldRowProfit::current();
    QList<double> profits;
    DbFailureSite site{
        .tag = procedureTag(u"ChartProfitGenerate"), .report = DbReport::MessageBox, .restoreCursor = true};
    const bool ok = accessor::runRoutine(Q::QueryFormSelect, site, [&](fb::Query& query, fb::Transaction& tx) {
        profits.clear();
        accessor::execLines(query, lines, [&](fb::Query& q) {
            q.setParam(u"birza", exchange);
            q.setParam(u"sellyes", QStringLiteral("Да"));
            if (!wholePeriod) {
                q.setParam(u"nachalo", dateTimeText(start));
                q.setParam(u"conec", dateTimeText(end));
            }
        });
        while (!query.eof()) {
            const std::optional<double> bought = amountOf(query.asString(1));
            // As in the profit report, a row without a readable buy amount has no profit to draw.
            if (positions::detail::quoteOf(query.asString(0)) == currency && bought) {
                // A missing sum counts as 0 and the row stays, unlike a missing buy amount.
                const double profit = rowProfit(*bought, amountOf(query.asString(2)).value_or(0.0));
                profits << numbers::parse(numbers::format(profit, u"0.########"));
            }
            query.next();
        }
        query.close();
        commit(tx);
    });
    if (!ok)
        return std::nullopt;

    ProfitChartData chart;
    chart.points << QPointF(0, 0);
    double total = 0;
    // Profits 1.5, -0.5 and 2 give (0, 0), (0, 1.5), (1, 1) and (2, 3): the first sale shares x =
    // 0 with the starting point.
    for (qsizetype k = 0; k < profits.size(); ++k) {
        total += profits[k];
        chart.points << QPointF(static_cast<double>(k), total);
    }
    chart.leftTitle = currency;
    chart.bottomTitle = QStringLiteral("Количество сделок: ") + QString::number(2 * profits.size());
    const QString totalText = numbers::format(total, u"0.00000000");
    const QString second = QStringLiteral("Профит ") + totalText + u' ' + currency;
    chart.title = wholePeriod ? QStringLiteral("Профит за весь период\r") + second
                              : QStringLiteral("Профит за период c ") + dateTimeText(start) + QStringLiteral(" по ") +
                                    dateTimeText(end) + u'\r' + second;
    chart.Profit = totalText + u' ' + currency;
    return chart;
}
