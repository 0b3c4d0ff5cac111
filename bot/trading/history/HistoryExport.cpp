/*
 * Turns the stored orders of one exchange into a workbook and opens it. exportHistory drives the
 * steps in order: the fee mode and the pair table, then the filtered rows as texts, then the
 * computed cells and the summary, then the file. The stages share the column order of the Column
 * enum: the select, the buffered row and the sheet cells all rely on it. A failed read comes back
 * as an empty optional, which ends the export, while an empty result is a valid one and still
 * gives a sheet.
 */
#include "trading/history/HistoryExport.h"

#include <QtCore/qset.h>

#include <cmath>

#include "database/Accessor.h"
#include "exchanges/Activation.h"
#include "exchanges/virtual/VirtualRequests.h"
#include "positions/BnbFees.h"
#include "positions/SoldOrders.h"
#include "positions/StopLossCommon.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/UrlOpener.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "trading/history/HistoryWorkbook.h"

namespace historyexport {

namespace {

using Q = TDM::Q;

const QString FormTag = QStringLiteral("форма: FormExcel");

// The window variant of the failure path: the detail line names the window, then the window's own box.
DbFailureSite formSite()
{
    // DetailOnly leaves the box to the caller, which can then tidy up its window before it shows
    // dataErrorBox.
    return {.tag = FormTag, .report = DbReport::DetailOnly};
}

void dataErrorBox()
{
    uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                          QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
}

void commit(fb::Transaction& transaction)
{
    // A transaction that is no longer active is left alone, so the routines can call this at their
    // end without tracking its state.
    if (transaction.active())
        transaction.commit();
}

// The gauge of step k of n: 100 * k / n - 1, rounded; the window shows values below 0 as 0.
int gauge(qsizetype k, qsizetype n)
{
    // An empty result has a total of 0; this return keeps the division below from running on it.
    if (n <= 0)
        return 0;
    // For 200 rows, step 1 gives 0.5 - 1 = -0.5, rounded to -1 and shown as 0; step 100 gives 49
    // and step 200 gives 99. The gauge therefore does not reach 100 while k stays within n.
    return static_cast<int>(std::lround(100.0 * static_cast<double>(k) / static_cast<double>(n) - 1));
}

// Numbers the export computes are written in the system's number format, with a decimal comma.
QString systemNumber(double value, QStringView pattern)
{
    // buildSheet reads some of these texts back through amountOf for the summary, so
    // numbers::tryParse has to accept the decimal comma written here.
    return numbers::format(value, pattern).replace(u'.', u',');
}

// A stored amount or a written cell read back as a number; a text that is no number counts as 0.
double amountOf(const QString& text)
{
    return numbers::tryParse(text).value_or(0.0);
}

// Closes the progress window however the export ends.
struct ProgressWindow
{
    ProgressWindow()
    {
        // An empty text and a zero gauge come first, so the window does not start with what an
        // earlier run left in it.
        uiBridge().showProgress({});
        uiBridge().setProgress(0);
    }
    ~ProgressWindow() { uiBridge().closeProgress(); }
    // A copy would close the progress window a second time, and too early, when it went out of
    // scope.
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;
};

// The filter lines after the select line, and their parameters. Values from outside are parameters only; the
// ticked pairs are applied to the rows read, so no pair text reaches a statement whatever their number.
struct Filter
{
    // The first line opens the WHERE clause and the later ones begin with AND, so the order of the
    // lines matters.
    QStringList lines;
    QList<std::pair<QString, QString>> params;
};

struct KindFilter
{
    // One entry ties a kind to its condition and to the value bound to :kind. The parameter name
    // can be shared because filterOf adds at most one of these lines.
    Kind kind;
    QStringView line;
    QStringView value;
};
// Kind::All has no entry here: the loop in filterOf then finds no match, and the orders stay
// unfiltered by kind.
constexpr KindFilter KindFilters[] = {
    {Kind::Long, u" AND TYPEPOSITION=:kind", u"long"},
    {Kind::Short, u" AND TYPEPOSITION=:kind", u"short"},
    {Kind::StopLoss, u" AND TYPEORDER=:kind", u"market_sell"},
    {Kind::Minimal, u" AND TYPEORDER=:kind", u"minimal"},
    {Kind::Pump, u" AND PUMP=:kind", u"Да"},
};

Filter filterOf(const Options& o)
{
    Filter f;
    f.lines << (o.manualOrders ? QStringLiteral("WHERE BIRZA=:birza")
                               : QStringLiteral("WHERE BIRZA=:birza AND TYPERECORDS=:typerecords"));
    f.params << std::pair{QStringLiteral("birza"), o.exchange};
    // A parameter is added under the same condition as the line that names it. The two must stay
    // in step, or a statement would have an unbound placeholder or a value without a place.
    if (!o.manualOrders)
        f.params << std::pair{QStringLiteral("typerecords"), QStringLiteral("ботом")};
    // The export holds what the history shows: the orders of the kind of run shown, emulated or real.
    f.lines << QStringLiteral(" AND ") + virtualorders::runKindCondition(u"ORDERBUY", virtualorders::emulationShown());
    if (o.onlySold) {
        f.lines << QStringLiteral(" AND SELLYES=:sellyes");
        f.params << std::pair{QStringLiteral("sellyes"), QStringLiteral("Да")};
    }
    for (const KindFilter& k : KindFilters) {
        if (k.kind == o.kind) {
            f.lines << k.line.toString();
            f.params << std::pair{QStringLiteral("kind"), k.value.toString()};
        }
    }
    if (!o.wholePeriod) {
        // Both ends of the period are inclusive. The column follows the same option as the sort
        // order in readHistoryRows, so the period and the order of the rows refer to the same
        // clock.
        f.lines << (o.localTime ? QStringLiteral(" AND DATETIMELOCAL>=:nachalo AND DATETIMELOCAL<=:conec")
                                : QStringLiteral(" AND DATETIME>=:nachalo AND DATETIME<=:conec"));
        f.params << std::pair{QStringLiteral("nachalo"), QString::fromStdString(core::formatDateTime(o.start))};
        f.params << std::pair{QStringLiteral("conec"), QString::fromStdString(core::formatDateTime(o.end))};
    }
    return f;
}

// The 17 fields stand in the order of the Column enum, because bufferedText reads them by index. A
// field added or moved here needs the same change in the enum.
const QString RowSelect = QStringLiteral(
    "SELECT IDNUMBER,BIRZA,ORDERID,DATETIME,DATETIMELOCAL,VALUTNAYAPARA,QUANTITY,PRICE,TYPEORDER,TYPEPOSITION,"
    "ORDERSELLS,PROCENTSELL,SUMMASELL,SELLYES,SUMM,ORDERIDSELL,KOMISSIYA FROM ORDERBUY");

// The buffered text of field `c`, with the replacements of NULL and blank values.
QString bufferedText(const fb::Query& q, int c)
{
    const bool null = q.isNull(c);
    const QString text = q.asString(c);
    // The replacements are also what buildSheet works with later: a missing sell id goes into its
    // lookups as "0", a missing buy id as "null", and a missing sum reads as 0 and so gives no
    // profit.
    switch (c) {
    case C_OrderId:
        return null ? QStringLiteral("null") : text;
    case N_SellYes:
        return null || text.isEmpty() || text == u" " ? QStringLiteral("Нет") : text;
    case O_Summ:
        return null || text == u" " ? QStringLiteral("0") : text;
    case P_OrderIdSell:
        return null ? QStringLiteral("0") : text;
    default:
        return text;
    }
}

} // namespace

// The 21 texts cover the sheet with fees. A row without fees has 18 cells, which match the first
// 18 texts; the last three name the fee, its currency cell and the net profit.
const QStringList& headerTexts()
{
    static const QStringList texts{
        QStringLiteral("ID по БД"),
        QStringLiteral("Биржа"),
        QStringLiteral("Ордер ID покупки"),
        QStringLiteral("Дата\\Время     биржи"),
        QStringLiteral("Дата\\Время локальное"),
        QStringLiteral("Валютная пара"),
        QStringLiteral("Количество"),
        QStringLiteral("Цена"),
        QStringLiteral("Тип ордера"),
        QStringLiteral("Позиция"),
        QStringLiteral("Куплено\\Продано"),
        QStringLiteral("% на продажу"),
        QStringLiteral("Минимальная сумма для продажи"),
        QStringLiteral("Продан"),
        QStringLiteral("Вырученная сумма с продажи"),
        QStringLiteral("Order ID продажи"),
        QStringLiteral("Профит"),
        QStringLiteral("Профит (%)"),
        QStringLiteral("Комиссия биржи"),
        QStringLiteral("Комиссия биржи %"),
        QStringLiteral("Итоговый профит с учетом комиссии биржи"),
    };
    return texts;
}

// One width per header text, in the same order, so a new column needs an entry in both lists.
const QList<double>& columnWidths()
{
    static const QList<double> widths{6.71, 16.43, 9.86, 15.29, 15.29, 10.57, 12.29, 16.43, 12.29, 7.29, 16.29,
                                      8.43, 19.29, 7.71, 16,    11,    12,    12,    15,    8.57,  14};
    return widths;
}

std::optional<QStringList> FormExcel_LoadValPairList(const QString& exchange)
{
    QStringList pairs;
    const bool ok = accessor::runRoutine(Q::QueryFormSelect, formSite(), [&](fb::Query& query, fb::Transaction& tx) {
        accessor::execLines(query,
                            {QStringLiteral("SELECT COUNT (DISTINCT VALUTNAYAPARA) FROM ORDERBUY"),
                             QStringLiteral("WHERE BIRZA=:birza")},
                            [&](fb::Query& q) { q.setParam(u"birza", exchange); });
        const int n = query.eof() ? 0 : query.asInteger(0);
        // One query object serves both statements, so the cursor of the count is closed before the
        // list is selected.
        query.close();
        accessor::execLines(
            query,
            {QStringLiteral("SELECT DISTINCT VALUTNAYAPARA FROM ORDERBUY"), QStringLiteral("WHERE BIRZA=:birza")},
            [&](fb::Query& q) { q.setParam(u"birza", exchange); });
        // The loop ends at the count or at the end of the data, whichever comes first, so a count
        // that no longer fits the data cannot make it read past the last row.
        for (int i = 0; i < n && !query.eof(); ++i) {
            pairs << query.asString(0);
            query.next();
        }
        query.close();
        commit(tx);
    });
    if (!ok) {
        // The list's hourglass must not stay over the box.
        uiBridge().restoreCursor();
        dataErrorBox();
        return std::nullopt;
    }
    return pairs;
}

// The active exchange's pairs are already in memory and need no read. For another exchange the
// table name is looked up first, and an empty name ends the call before any statement runs.
std::optional<QStringList> exchangePairTable(const QString& exchange)
{
    if (exchange == ActiveBirzaName.get())
        return ArrayValutnayaPara.get();
    const DbFailureSite site{.tag = functionTag(u"BIRZATypeValutnayaPara")};
    const QString table = accessor::exchangeTable(exchange, u"_TYPEVALUTNAYAPARA", site);
    if (table.isEmpty())
        return std::nullopt;
    QStringList pairs;
    const bool ok = accessor::runRoutine(Q::QueryFormSelect, site, [&](fb::Query& query, fb::Transaction& tx) {
        // A table name cannot be a bound parameter in SQL, so it is joined into the text; it comes
        // from accessor::exchangeTable and not straight from the caller.
        accessor::execLines(query, {QStringLiteral("select VALUTNAYAPARA from ") + table});
        while (!query.eof()) {
            pairs << query.asString(0);
            query.next();
        }
        query.close();
        commit(tx);
    });
    if (!ok)
        return std::nullopt;
    return pairs;
}

bool bnbFeeMode(const QString& exchange)
{
    // The setting is compared as text: "0" switches the mode on, while "0.0" or "0,1" leaves it
    // off.
    return exchange == u"BINANCE" && activation::feeSetting(exchange) == u"0";
}

std::optional<QList<Row>> readHistoryRows(const Options& options)
{
    const Filter filter = filterOf(options);
    // The count and the reading carry the same filter lines, so one binder serves both and their
    // conditions cannot drift apart.
    const auto bind = [&](fb::Query& q) {
        for (const auto& [name, value] : filter.params)
            q.setParam(name, value);
    };
    const QSet<QString> ticked(options.pairs.begin(), options.pairs.end());
    QList<Row> rows;
    const bool ok = accessor::runRoutine(Q::QueryFormSelect, formSite(), [&](fb::Query& query, fb::Transaction& tx) {
        // The body fills a list that lives outside it; emptying it here means that a repeated run
        // would not double the rows.
        rows.clear();
        // The count drives the gauge; it runs in the reading's transaction, and the reading ends at the end of the
        // data, so rows that the trading threads write meanwhile are neither lost nor invented.
        accessor::execLines(query, QStringList{QStringLiteral("SELECT COUNT (*) FROM ORDERBUY")} + filter.lines, bind);
        const int total = query.eof() ? 0 : query.asInteger(0);
        query.close();
        accessor::execLines(query,
                            QStringList{RowSelect} + filter.lines +
                                QStringList{options.localTime ? QStringLiteral("ORDER BY DATETIMELOCAL DESC")
                                                              : QStringLiteral("ORDER BY DATETIME DESC")},
                            bind);
        uiBridge().showProgress(QStringLiteral("Выгрузка данных"));
        // Empty until the first step, so the first comparison differs whatever the percentage is
        // and the gauge is set at least once when there are rows.
        std::optional<int> shown;
        for (int k = 0; !query.eof(); ++k) {
            // The window repaints only when the gauge moves: each repaint runs the window's events while this
            // routine holds the window pair.
            if (const int percent = gauge(k, total); percent != shown) {
                uiBridge().setProgress(percent);
                shown = percent;
            }
            // The total includes rows of pairs that are not ticked. They are skipped only here,
            // after the gauge has moved, so the gauge follows the rows read and not the rows kept.
            if (ticked.contains(query.asString(F_Pair))) {
                Row row;
                row.reserve(ColumnCount);
                for (int c = 0; c < ColumnCount; ++c)
                    row << bufferedText(query, c);
                rows << row;
            }
            query.next();
        }
        query.close();
        commit(tx);
    });
    if (!ok) {
        dataErrorBox();
        return std::nullopt;
    }
    return rows;
}

// Adds the computed cells to the 16 texts A to P of each row: profit and percentage, and with fees
// also the fee, its currency and the net profit. Rows with fees are collected per pair on the way
// and summed up at the end. The order of the buffered rows is kept, and rows and loss grow
// together, so the same index belongs to one row in both.
Sheet buildSheet(const Options& options, const QList<Row>& rows, const QStringList& pairTable, bool bnbMode)
{
    struct Entry
    {
        // The amounts are kept as the formatted texts, so the summary adds up the rounded figures
        // that the rows show.
        QString profit;
        QString fee;
        QString net;
        QString percent;
    };
    // Parallel to pairTable: entries[i] holds the rows of pairTable[i].
    QList<QList<Entry>> entries(pairTable.size());

    Sheet sheet;
    sheet.withFees = options.withFees;
    // Read once before the loop, so a change of the fee during the export cannot give the rows
    // different rates.
    const double f = KomissiyaBirza.load();
    const qsizetype n = rows.size();
    for (qsizetype k = 1; k <= n; ++k) {
        const Row& row = rows[k - 1];
        uiBridge().showProgress(QStringLiteral("Формируется таблица. Строка ") + QString::number(k) + u'/' +
                                QString::number(n));
        uiBridge().setProgress(gauge(k, n));
        QStringList cells = row.mid(0, Komissiya);
        const double cost = amountOf(row[K_Bought]);
        const double proceeds = amountOf(row[O_Summ]);
        double buyFee = 0;
        double sellFee = 0;
        double profit = 0;
        // An order without a cost or without proceeds, such as an unsold one, keeps profit and
        // fees at 0.
        if (cost != 0 && proceeds != 0) {
            buyFee = cost * f / 100;
            sellFee = proceeds * f / 100;
            // With cost 100, proceeds 110 and a fee of 0.1 %, the fees are 0.1 and 0.11 and the
            // profit is 110 - 99.9 = 10.1. A "minimal" row gives its proceeds less the sell fee
            // instead, 109.89.
            profit = row[I_TypeOrder] == u"minimal" ? proceeds - sellFee : proceeds - (cost - buyFee);
        }
        const QString pair = row[F_Pair];
        const QString percent =
            positions::GetProfitOrderSellProcentForm(row[P_OrderIdSell], row[A_Id], pair, row[B_Birza]);
        cells << systemNumber(profit, u"0.00000000") << percent;
        if (!options.withFees) {
            sheet.rows << cells;
            // A profit of exactly 0 counts as a loss too, so unsold orders get the red cell.
            sheet.loss << (profit <= 0);
            continue;
        }
        if (bnbMode) {
            // The buy and the sell fee are looked up by their own order ids. When both come back
            // as 0 the cell says that there is no data, and one nonzero fee is enough to show a
            // sum.
            const double buyBnb = GetBNBKomissiyaOrder(row[C_OrderId], pair);
            const double sellBnb = GetBNBKomissiyaOrder(row[P_OrderIdSell], pair);
            cells << (buyBnb != 0 || sellBnb != 0 ? systemNumber(buyBnb + sellBnb, u"0.00000000")
                                                  : QStringLiteral("нет данных"));
            // Fees in BNB are not amounts in the pair's quote currency, so they are shown in their
            // cell but not subtracted from the profit.
            buyFee = 0;
            sellFee = 0;
        } else {
            cells << systemNumber(buyFee + sellFee, u"0.00000000");
        }
        // Outside the BNB mode the example above gives 10.1 - 0.21 = 9.89: the buy fee cancels
        // out, leaving proceeds less cost less the sell fee.
        const double net = profit - (buyFee + sellFee);
        cells << (bnbMode ? QStringLiteral("BNB") : row[Komissiya]) << systemNumber(net, u"0.00000000");
        sheet.rows << cells;
        sheet.loss << (net <= 0);
        // A pair that is not in the table has no slot: its row stays in the sheet but does not
        // enter the summary.
        const qsizetype slot = pairTable.indexOf(pair);
        if (slot >= 0)
            entries[slot] << Entry{systemNumber(profit, u"0.00000000"), systemNumber(buyFee + sellFee, u"0.00000000"),
                                   systemNumber(net, u"0.00000000"), percent};
    }
    if (!options.withFees)
        return sheet;

    sheet.summaryTitle = options.wholePeriod
                             ? QStringLiteral("Сводный отчет за весь период")
                             : QStringLiteral("Сводный отчет за период c ") +
                                   QString::fromStdString(core::formatDate(options.start)) + QStringLiteral(" по ") +
                                   QString::fromStdString(core::formatDate(options.end));
    for (qsizetype i = 0; i < pairTable.size(); ++i) {
        // Pairs without a row in this export get no summary line; the others follow the order of
        // pairTable.
        if (entries[i].isEmpty())
            continue;
        double profit = 0;
        double fee = 0;
        double net = 0;
        double percent = 0;
        for (const Entry& e : entries[i]) {
            profit += amountOf(e.profit);
            fee += amountOf(e.fee);
            net += amountOf(e.net);
            // The percentages are added up, not averaged: rows of 1.5 and 2 give 3.5.
            percent += amountOf(e.percent);
        }
        // The second cell is twice the number of rows: 3 rows give "6".
        sheet.summary << Sheet::PairSummary{{pairTable[i], QString::number(2 * entries[i].size()),
                                             systemNumber(profit, u"0.00000000"), systemNumber(fee, u"0.00000000"),
                                             numbers::format(net, u"0.00000000"), numbers::format(percent, u"0.00"),
                                             positions::detail::quoteOf(pairTable[i])},
                                            profit - fee <= 0};
    }
    return sheet;
}

QString exportHistory(const Options& options, bool* opened)
{
    // Checked before any read, so an empty choice costs no database work and shows no progress
    // window.
    if (options.pairs.isEmpty()) {
        uiBridge().messageBox(QStringLiteral("Не выбрана валютная пара для выгрузки\r\nВыберите валютную пару"),
                              QStringLiteral("Ошибка выгрузки"), UiBridge::Icon::Error);
        return {};
    }
    const bool bnbMode = bnbFeeMode(options.exchange);
    const std::optional<QStringList> pairTable = exchangePairTable(options.exchange);
    if (!pairTable)
        return {};

    QString file;
    {
        // The inner block ends the progress window's life before the file is opened, and each
        // early return inside it closes the window as well.
        const ProgressWindow progress;
        const std::optional<QList<Row>> rows = readHistoryRows(options);
        if (!rows)
            return {};
        const Sheet sheet = buildSheet(options, *rows, *pairTable, bnbMode);
        const WorkbookFile written = writeWorkbookFile(sheet, options.target);
        if (!written.error.isEmpty()) {
            AddLog(QStringLiteral("ОШИБКА! Не удалось записать выгрузку истории: %1"), {written.error});
            uiBridge().messageBox(QStringLiteral("Не удалось записать файл выгрузки"),
                                  QStringLiteral("Ошибка выгрузки"), UiBridge::Icon::Error);
            return {};
        }
        file = written.path;
    }
    const bool viewed = openLocalFile(file);
    // Set only when a file was written. The early returns leave the caller's variable untouched,
    // so the caller has to initialise it.
    if (opened)
        *opened = viewed;
    return file;
}

} // namespace historyexport
