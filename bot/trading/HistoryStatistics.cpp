/*
 * Computes the sales figures of an exchange from the ORDERBUY rows marked as sold: how many ended
 * in plus or minus, the share of positive ones, and the profit summed per quote currency. Both
 * public statistics read their rows inside a database routine, commit there, and build the texts
 * after it has ended. The profit list runs as a routine of its own on the same query pair, so it
 * is started only once the counting routine has returned.
 */
#include "trading/HistoryStatistics.h"

#include "database/Accessor.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <QtCore/qlist.h>

namespace {

using Q = TDM::Q;

// Shared by the count and both row selects, so they see the same set of rows. Its two parameters
// are filled by bindSold; a condition added here needs its binding there.
const QString SoldWhere = QStringLiteral("where BIRZA=:birza AND SELLYES=:sellyes");

// NULL reads as "", and a single blank stands for a missing amount too.
bool missing(const QString& amount)
{
    return amount.isEmpty() || amount == u" ";
}

// Empty for a missing amount and for text that is no number. The callers choose what that means:
// skip the row or count zero.
std::optional<double> amountOf(const QString& text)
{
    if (missing(text))
        return std::nullopt;
    return numbers::tryParse(text);
}

void bindSold(fb::Query& q, const QString& exchange)
{
    q.setParam(u"birza", exchange);
    q.setParam(u"sellyes", QStringLiteral("Да"));
}

// The number of sold rows, read inside a routine that holds the pair.
int countSold(fb::Query& query, const QString& exchange)
{
    accessor::execLines(query, {QStringLiteral("select count(*) from ORDERBUY"), SoldWhere},
                        [&](fb::Query& q) { bindSold(q, exchange); });
    const int sold = query.eof() ? 0 : query.asInteger(0);
    // Closed before returning because the callers run their next select on this same query object.
    query.close();
    return sold;
}

void commit(fb::Transaction& transaction)
{
    // Reached on the early exit as well as after the rows are read; a transaction that is no
    // longer active is left alone.
    if (transaction.active())
        transaction.commit();
}

} // namespace

// Reads the setting and the fee together, so that every sale summed with this object is judged by
// the same values. A missing setting counts as "true".
SoldRowProfit SoldRowProfit::current()
{
    return {.withFee = GetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, u"true") == u"true",
            .fee = KomissiyaBirza.load()};
}

double SoldRowProfit::operator()(double bought, double sold) const
{
    if (!withFee)
        return sold - bought;
    // The fee is a percentage. With bought 100, sold 110 and fee 0.2 this is 110 - 99.8 - (0.2 +
    // 0.22) = 9.78, against 10 without the fee.
    return sold - (bought - bought * fee / 100) - (bought * fee / 100 + sold * fee / 100);
}

QString GetOrderCountWord(int n)
{
    // Russian plural forms follow the last digit, except that 11 to 14 take the form of the large
    // numbers: 21 gives "21 ордер", 23 "23 ордера", but 11, 12 and 111 end in "ордеров". The last
    // two digits are therefore checked too.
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
    struct Sale
    {
        QString quote;
        double bought = 0;
        double sold = 0;
    };
    QList<Sale> sales;
    DbFailureSite site{.tag = functionTag(u"GetProfitRazrez"), .report = DbReport::MessageBox};
    const bool ok = accessor::runRoutine(Q::QueryFormSelect, site, [&](fb::Query& query, fb::Transaction& tx) {
        if (countSold(query, exchange) == 0) {
            commit(tx);
            return;
        }
        accessor::execLines(query, {QStringLiteral("select VALUTNAYAPARA,ORDERSELLS,SUMM from ORDERBUY"), SoldWhere},
                            [&](fb::Query& q) { bindSold(q, exchange); });
        while (!query.eof()) {
            const QString pair = query.asString(0);
            const std::optional<double> bought = amountOf(query.asString(1));
            // A row without a readable buy amount has no profit to add.
            if (bought) {
                const int slash = pair.indexOf(u'/');
                // A pair without "/" gets an empty quote. An unreadable sale amount counts as 0
                // here, so the row enters the sum as a loss of its whole buy amount.
                sales.append({slash >= 0 ? pair.mid(slash + 1) : QString(), *bought,
                              amountOf(query.asString(2)).value_or(0.0)});
            }
            query.next();
        }
        query.close();
        commit(tx);
    });
    if (!ok)
        return {};

    const SoldRowProfit profit = SoldRowProfit::current();
    QStringList lines;
    // The list follows the order of SLPumpBalance, and sales in a quote currency it does not hold
    // appear in no line.
    for (const QString& currency : SLPumpBalance.get()) {
        double sum = 0;
        for (const Sale& sale : sales) {
            if (sale.quote != currency)
                continue;
            sum += profit(sale.bought, sale.sold);
        }
        // Leaves out currencies without sales as well as those whose sales cancel out exactly.
        if (sum == 0)
            continue;
        const QString blanks = sum > 0 ? QStringLiteral("         ") : QStringLiteral("       ");
        lines << blanks + numbers::format(sum, u"0.00000000") + u' ' + currency;
    }
    return lines;
}

std::optional<HistoryStatistic> OrderBuyHistoryCountStatistic(int count, const QString& exchange)
{
    HistoryStatistic result;
    int plus = 0;
    int minus = 0;
    DbFailureSite site{.tag = procedureTag(u"OrderBuyHistoryCountStatistic"), .report = DbReport::MessageBox};
    const bool ok = accessor::runRoutine(Q::QueryFormSelect, site, [&](fb::Query& query, fb::Transaction& tx) {
        const int sold = countSold(query, exchange);
        if (sold > 0) {
            accessor::execLines(query, {QStringLiteral("select ORDERSELLS,SUMM from ORDERBUY"), SoldWhere},
                                [&](fb::Query& q) { bindSold(q, exchange); });
            for (int i = 0; i < sold && !query.eof(); ++i) {
                const std::optional<double> bought = amountOf(query.asString(0));
                const std::optional<double> received = amountOf(query.asString(1));
                // Rows with either amount unreadable are counted on neither side, so plus and
                // minus together can be fewer than the sold rows.
                if (bought && received) {
                    // A sale for exactly the buy amount earned nothing: it counts as negative.
                    if (*received - *bought > 0)
                        ++plus;
                    else
                        ++minus;
                }
                query.next();
            }
            query.close();
        }
        commit(tx);
    });
    if (!ok)
        return std::nullopt;

    // The caller's count, not the number of sold rows read above, decides this. With 0 only the
    // caption is filled and the profit button is not enabled.
    if (count == 0) {
        result.TableName = QStringLiteral("нет ордеров");
        return result;
    }
    result.TableName = GetOrderCountWord(count);
    result.OrderCountPlus = QStringLiteral("Положительных: ") + QString::number(plus);
    result.OrderCountMinus = QStringLiteral("Отрицательных: ") + QString::number(minus);
    // Testing plus first also covers the case of no counted rows, which would otherwise divide by
    // zero below. With 3 positive and 1 negative the last branch gives 75 %.
    if (plus == 0)
        result.Effectivnost = QStringLiteral("Эффективность: 0 %");
    else if (minus == 0)
        result.Effectivnost = QStringLiteral("Эффективность: 100 %");
    else
        result.Effectivnost = QStringLiteral("Эффективность: ") +
                              numbers::format(plus * 100.0 / (plus + minus), u"0.##") + QStringLiteral(" %");
    result.profitButtonEnabled = true;
    result.SLProfitRazrez = GetProfitRazrez(ActiveBirzaName.get());
    result.SLProfitRazrez << QString() << QStringLiteral("* Считаются только проданные ордера");
    return result;
}
