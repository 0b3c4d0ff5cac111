/*
 * Computes the figures shown beside an exchange's order history: the order count in words, the
 * sold orders with and without profit, their share, and the profit per quote currency. The
 * database functions read the sold rows in one select and pass them to helpers that work on the
 * rows alone; historyStatistic offers the same calculation for rows that a caller already has. The
 * total count comes from the caller and is not checked against the sold rows.
 */
#include "trading/history/HistoryStatistics.h"

#include "database/Accessor.h"
#include "exchanges/virtual/VirtualRequests.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <QtCore/qhash.h>
#include <QtCore/qlist.h>

namespace {

using Q = TDM::Q;


// NULL reads as "", and a single blank stands for a missing amount too.
bool missing(const QString& amount)
{
    return amount.isEmpty() || amount == u" ";
}

// A missing or unreadable amount stays distinct from 0, so that each caller can decide whether to
// skip the row or count it as nothing.
std::optional<double> amountOf(const QString& text)
{
    if (missing(text))
        return std::nullopt;
    return numbers::tryParse(text);
}

// The sold rows of `exchange` in one select; none after a failed read, which `site` reports.
std::optional<QList<SoldHistoryRow>> readSold(const QString& exchange, DbFailureSite site)
{
    QList<SoldHistoryRow> rows;
    const bool ok = accessor::runQuery(
        Q::QueryFormSelect, std::move(site),
        {QStringLiteral("select VALUTNAYAPARA,ORDERSELLS,SUMM from ORDERBUY"), soldHistoryWhere()},
        [&](fb::Query& q) {
            q.setParam(u"birza", exchange);
            q.setParam(u"sellyes", QStringLiteral("Да"));
        },
        [&](fb::Query& q) {
            // The field indexes follow the select above: pair, buy amount, received amount.
            for (; !q.eof(); q.next())
                rows.append({q.asString(0), q.asString(1), q.asString(2)});
        });
    if (!ok)
        return std::nullopt;
    return rows;
}

// The report lines over the sold rows: each quote currency's sum is added up in the rows' order.
QStringList profitReport(const QList<SoldHistoryRow>& sold)
{
    // The fee settings are taken once, so all rows of one report are calculated alike.
    const SoldRowProfit profit = SoldRowProfit::current();
    QHash<QString, double> sums;
    for (const SoldHistoryRow& row : sold) {
        // A row without a readable buy amount has no profit to add.
        const std::optional<double> bought = amountOf(row.bought);
        if (!bought)
            continue;
        // "BTC/USDT" has its slash at index 3, so the text from index 4 on, "USDT", names the sum.
        // A missing received amount counts as 0 here: a row bought for 100 then lowers the sum by
        // 100.
        const qsizetype slash = row.pair.indexOf(u'/');
        sums[slash >= 0 ? row.pair.mid(slash + 1) : QString()] += profit(*bought, amountOf(row.received).value_or(0.0));
    }
    QStringList lines;
    // The currency list sets the order of the lines and also limits them: a sum in a currency
    // outside it is not printed. A currency without rows reads as 0 and is skipped like a balanced
    // one.
    for (const QString& currency : SLPumpBalance.get()) {
        const double sum = sums.value(currency);
        if (sum == 0)
            continue;
        const QString blanks = sum > 0 ? QStringLiteral("         ") : QStringLiteral("       ");
        lines << blanks + numbers::format(sum, u"0.00000000") + u' ' + currency;
    }
    return lines;
}

// Everything but the report: the count with its word form, the sold rows with and without profit, the
// effectiveness.
HistoryStatistic countsOf(int count, const QList<SoldHistoryRow>& sold)
{
    HistoryStatistic result;
    if (count == 0) {
        result.TableName = QStringLiteral("нет ордеров");
        return result;
    }
    int plus = 0;
    int minus = 0;
    for (const SoldHistoryRow& row : sold) {
        const std::optional<double> bought = amountOf(row.bought);
        const std::optional<double> received = amountOf(row.received);
        // Rows lacking either amount count on neither side, so the two numbers together can be
        // smaller than the sold rows.
        if (bought && received) {
            // A sale for exactly the buy amount earned nothing: it counts as negative.
            if (*received - *bought > 0)
                ++plus;
            else
                ++minus;
        }
    }
    result.TableName = GetOrderCountWord(count);
    result.OrderCountPlus = QStringLiteral("Положительных: ") + QString::number(plus);
    result.OrderCountMinus = QStringLiteral("Отрицательных: ") + QString::number(minus);
    // Testing plus first also covers the case where both are 0, which would otherwise divide by
    // zero. With 1 positive and 2 negative the last branch gives 33.33 %.
    if (plus == 0)
        result.Effectivnost = QStringLiteral("Эффективность: 0 %");
    else if (minus == 0)
        result.Effectivnost = QStringLiteral("Эффективность: 100 %");
    else
        result.Effectivnost = QStringLiteral("Эффективность: ") +
                              numbers::format(plus * 100.0 / (plus + minus), u"0.##") + QStringLiteral(" %");
    result.profitButtonEnabled = true;
    return result;
}

QStringList withNote(QStringList report)
{
    // The note is added to an empty report too, so the list then holds a blank line and the note.
    report << QString() << QStringLiteral("* Считаются только проданные ордера");
    return report;
}

} // namespace

// The text contains the placeholders :birza and :sellyes; whoever uses it has to bind both, as
// readSold does.
QString soldHistoryWhere()
{
    return QStringLiteral("where BIRZA=:birza AND SELLYES=:sellyes AND ") +
           virtualorders::runKindCondition(u"ORDERBUY", virtualorders::emulationShown());
}

SoldRowProfit SoldRowProfit::current()
{
    // Only the exact text "true" switches the fee on, and that is also the value assumed when the
    // setting is absent.
    return {.withFee = GetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, u"true") == u"true",
            .fee = KomissiyaBirza.load()};
}

double SoldRowProfit::operator()(double bought, double sold) const
{
    if (!withFee)
        return sold - bought;
    // For 100 bought, 110 sold and a fee of 0.1 this is 110 - 99.9 - 0.21 = 9.89. The buy fee
    // cancels out, so the result is the difference less the sell fee.
    return sold - (bought - bought * fee / 100) - (bought * fee / 100 + sold * fee / 100);
}

// Russian picks the word form by the last digit, except for 11 to 14: 1 and 21 take "ордер", 2 and
// 22 "ордера", while 5, 11, 12 and 111 take "ордеров".
QString GetOrderCountWord(int n)
{
    const int d = n % 10;
    const int t = n % 100;
    QString word;
    if (d == 1)
        word = t == 11 ? QStringLiteral(" ордеров") : QStringLiteral(" ордер");
    else if (d >= 2 && d <= 4)
        word = t >= 12 && t <= 14 ? QStringLiteral(" ордеров") : QStringLiteral(" ордера");
    else
        word = QStringLiteral(" ордеров");
    return QString::number(n) + word;
}

QStringList GetProfitRazrez(const QString& exchange)
{
    const std::optional<QList<SoldHistoryRow>> sold =
        readSold(exchange, DbFailureSite{.tag = functionTag(u"GetProfitRazrez"), .report = DbReport::MessageBox});
    // After a failed read the list is empty, just as it is when there is no profit to show; the
    // box from the read tells the two apart.
    return sold ? profitReport(*sold) : QStringList();
}

HistoryStatistic historyStatistic(int count, const QList<SoldHistoryRow>& sold)
{
    HistoryStatistic result = countsOf(count, sold);
    if (count != 0)
        result.SLProfitRazrez = withNote(profitReport(sold));
    return result;
}

// The sold rows are read even for a count of 0, so a failed read gives none in that case too.
std::optional<HistoryStatistic> OrderBuyHistoryCountStatistic(int count, const QString& exchange)
{
    const std::optional<QList<SoldHistoryRow>> sold = readSold(
        exchange, DbFailureSite{.tag = procedureTag(u"OrderBuyHistoryCountStatistic"), .report = DbReport::MessageBox});
    if (!sold)
        return std::nullopt;
    if (exchange == ActiveBirzaName.get())
        return historyStatistic(count, *sold);
    // The report is the active exchange's whatever exchange the counts are for.
    HistoryStatistic result = countsOf(count, *sold);
    // This is a second read, for the active exchange. If it fails, the counts are still returned
    // and the report holds just the note.
    if (count != 0)
        result.SLProfitRazrez = withNote(GetProfitRazrez(ActiveBirzaName.get()));
    return result;
}
