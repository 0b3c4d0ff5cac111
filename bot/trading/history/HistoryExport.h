#pragma once
// The export of an exchange's order history to a spreadsheet: the pairs that have history, the exchange's own pair
// table, the row buffer read from ORDERBUY, the computed cells and the per-pair summary, then a workbook written to
// a new private file that the desktop opens. The window TFormExcel only collects the choices.
// GUI thread (the export window); the reads run on QueryFormSelect under its transaction's lock.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

#include "core/DateTimeText.h"

namespace historyexport {

// The kind filter of the radio group " Тип ордера  ", in its item order.
enum class Kind { Long, Short, StopLoss, Minimal, Pump, All };

struct Options
{
    QString exchange;
    QStringList pairs;         // the ticked pairs, in list order
    bool withFees = true;      // "Отображать комиссию биржи и детальный отчет"
    bool manualOrders = false; // rows placed by hand too
    bool onlySold = true;      // "Отображать только проданные ордера"
    Kind kind = Kind::All;
    bool wholePeriod = false; // "весь период"
    bool localTime = false;   // period and order on DATETIMELOCAL
    core::DateTime start;
    core::DateTime end;
    QString target; // the file to write, chosen by the user; empty: a new file in the temporary folder
};

// The buffered texts of one history row: sheet columns A to P, then KOMISSIYA.
enum Column {
    A_Id,
    B_Birza,
    C_OrderId,
    D_DateTime,
    E_DateTimeLocal,
    F_Pair,
    G_Quantity,
    H_Price,
    I_TypeOrder,
    J_Position,
    K_Bought,
    L_PercentSell,
    M_SummaSell,
    N_SellYes,
    O_Summ,
    P_OrderIdSell,
    Komissiya,
    ColumnCount
};
using Row = QStringList;

// The pairs with history rows of `exchange`, in the database's order; none after a failed read (the window variant
// of the failure path with the box "Ошибка данных", the cursor restored first).
std::optional<QStringList> FormExcel_LoadValPairList(const QString& exchange);

// The exchange's pair table: the active exchange's pair list, another one's read from its own table. None after a
// failed read ("функция: BIRZATypeValutnayaPara", no box).
std::optional<QStringList> exchangePairTable(const QString& exchange);

// Whether the export counts the exchange's fees as paid in BNB: Binance with [core] Fee_BINANCE exactly "0".
bool bnbFeeMode(const QString& exchange);

// The buffered rows of the ticked pairs under the filters, newest first; the count and the reading run in one
// transaction, and the progress window shows "Выгрузка данных" while reading. None after a failed read (the window
// variant of the failure path with the box "Ошибка данных").
std::optional<QList<Row>> readHistoryRows(const Options& options);

// The sheet as texts: the data rows (18 or 21 cells) with the colour of their profit cell, and with fees the
// summary per pair of `pairTable`.
struct Sheet
{
    bool withFees = true;
    QList<QStringList> rows;
    QList<bool> loss; // the coloured cell of the row (Q, or U with fees) is red; green otherwise
    QString summaryTitle;
    struct PairSummary
    {
        QStringList cells; // columns B to H
        bool loss = false; // F red
    };
    QList<PairSummary> summary;
};

// Computes the cells of every buffered row, the progress window showing "Формируется таблица. Строка k/N".
Sheet buildSheet(const Options& options, const QList<Row>& rows, const QStringList& pairTable, bool bnbMode);

// The header texts of row 1 and the column widths (Excel's character units), columns A to U.
const QStringList& headerTexts();
const QList<double>& columnWidths();

// The whole export behind "Выгрузить в Excel". Ends early after a box (no ticked pair, a failed read); otherwise the
// workbook is written to the options' target (see writeWorkbookFile) and handed to the desktop's program, and
// `opened`, when given, says whether one took it. The progress window is closed on every way out. The file written,
// empty when none was.
QString exportHistory(const Options& options, bool* opened = nullptr);

} // namespace historyexport
