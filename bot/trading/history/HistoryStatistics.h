#pragma once
// The figures of an exchange's order history that the history window and the web status page show: the order count
// with its word form, the sold orders closed with and without profit, the effectiveness and the profit per quote
// currency. Each caller gets its own value, so the window thread and the web server's threads never share texts.
// Any thread: the reads run on QueryFormSelect under its transaction's lock.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

struct HistoryStatistic
{
    // The order count with its word form ("нет ордеров" for an empty history): the group box GBStat and panel 0.
    QString TableName;
    QString OrderCountPlus = QStringLiteral("Положительных: 0");
    QString OrderCountMinus = QStringLiteral("Отрицательных: 0");
    QString Effectivnost = QStringLiteral("Эффективность: 0 %");
    // The report lines, an empty line and the note; empty for an empty history.
    QStringList SLProfitRazrez;
    // Whether the button "Профит в разрезе валют" is enabled.
    bool profitButtonEnabled = false;
};

// A sold row of an exchange's history (SELLYES "Да") as stored: its pair, ORDERSELLS (the amount paid for the buy)
// and SUMM (the amount of the sale).
struct SoldHistoryRow
{
    QString pair, bought, received;
};

// The statistics of the active exchange for a caller that shows `count` history rows, from that exchange's sold
// rows. The one computation behind both callers: the history window passes the rows it has just loaded, the web page
// those that OrderBuyHistoryCountStatistic reads.
HistoryStatistic historyStatistic(int count, const QList<SoldHistoryRow>& sold);

// The statistics of `exchange` for a caller that shows `count` history rows, its sold rows read in one select. A
// failed read takes the database-error path with a message box and gives none: the caller leaves its texts as they
// were.
std::optional<HistoryStatistic> OrderBuyHistoryCountStatistic(int count, const QString& exchange);

// The summed profit of the exchange's sold orders per quote currency of SLPumpBalance, one line each, in that
// list's order; a zero sum gives no line. Empty when nothing is sold or a read failed.
QStringList GetProfitRazrez(const QString& exchange);

// The profit of one sold history row from R, the amount paid for the buy, and S, the amount of the sale: S - R, or
// S - (R - R*f/100) - (R*f/100 + S*f/100) with f the active exchange's fee percent KomissiyaBirza when [core]
// KomissiyaBirzaStopLossView is "true". The profit report and the profit chart count alike through it.
struct SoldRowProfit
{
    bool withFee = false;
    double fee = 0;

    // The rule as the settings and the active exchange's fee give it now.
    static SoldRowProfit current();
    double operator()(double bought, double sold) const;
};

// n followed by " ордер", " ордера" or " ордеров".
QString GetOrderCountWord(int n);

// The where part of a statement on ORDERBUY for the sold rows of an exchange (parameters :birza and :sellyes) of the
// kind of run the windows show: an emulated run's sales stay out of a real run's figures, and the other way round.
QString soldHistoryWhere();
