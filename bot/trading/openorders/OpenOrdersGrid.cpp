/*
 * Reads one exchange's open orders from the database as rows of text and decides how each row is
 * drawn. A stored column name becomes a sort index, the index picks the column to order by, and
 * the rows read are then coloured one by one against a single snapshot of the settings. The row
 * colours depend on the stop-loss text that the answer parsing wrote, where a plus sign marks a
 * profit. The header built here also serves that parsing as its default header for the work grid.
 */
#include "trading/openorders/OpenOrdersGrid.h"

#include "database/Accessor.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/UiBridge.h"
#include "trading/openorders/OpenOrdersParsing.h"

#include <QtCore/qdatetime.h>

#include <algorithm>
#include <cmath>

namespace openordersgrid {

namespace {

using namespace Qt::StringLiterals;

constexpr QStringView OrderSellShortColorEnable = u"OrderSellShortColorEnable";
constexpr QStringView LogStyleOrderSellShort = u"LogStyleOrderSellShort";
constexpr QStringView LogFontOrderSellShort = u"LogFontOrderSellShort";
constexpr QStringView TrailingStopPlusColorEnable = u"TrailingStopPlusColorEnable";
constexpr QStringView LogColorTrailingStopPlus = u"LogColorTrailingStopPlus";
constexpr QStringView LogStyleTrailingStopPlus = u"LogStyleTrailingStopPlus";
constexpr QStringView LogFontTrailingStopPlus = u"LogFontTrailingStopPlus";
constexpr QStringView TimesNewRoman = u"Times New Roman";

// Matched to Column by position alone: a new or moved enumerator needs the same change here, or
// values land under the wrong column.
constexpr std::array<QStringView, ColumnCount> FieldNames = {
    u"ORDERID",  u"DATETIME", u"VALUTNAYAPARA", u"TYPEORDER",    u"PRICE",
    u"QUANTITY", u"AMOUNT",   u"STOPLOSS",      u"TRAILINGSTOP", u"IDNUMBER",
};

QString core(QStringView key, QStringView defaultValue)
{
    return GetConfValue(conf::section::core, key, defaultValue);
}

// A colour setting; one that is no whole number draws in its default.
unsigned colourSetting(const QString& key, QStringView defaultValue)
{
    // Only the configured text is guarded. The default is parsed outside the try, so a default
    // that is no number would throw to the caller.
    try {
        return colours::colourRgb(GetConfValue(conf::section::core.toString(), key, defaultValue.toString()));
    } catch (const numbers::NumberFormatError&) {
        return colours::colourRgb(defaultValue);
    }
}

RowLook styledLook(QStringView colourKey, QStringView colourDefault, QStringView styleKey, QStringView fontKey)
{
    RowLook look;
    look.rgb = colourSetting(colourKey.toString(), colourDefault);
    look.style = colours::fontStyleOfCode(core(styleKey, u"0"));
    look.face = core(fontKey, TimesNewRoman);
    return look;
}

// Expects an executed query and leaves it open; closing it and ending the transaction stay with
// the caller.
QList<Row> readRows(fb::Query& query)
{
    QList<Row> rows;
    std::array<int, ColumnCount> fields{};
    for (int c = 0; c < ColumnCount; ++c)
        fields[c] = query.fieldIndex(FieldNames[c]);
    for (; !query.eof(); query.next()) {
        Row row;
        for (int c = 0; c < ColumnCount; ++c)
            row[c] = fields[c] < 0 ? QString() : query.asString(fields[c]);
        // A time such as "05.03.2024 7:08:09" becomes "05.03.24 07:08:09"; text of another form is
        // kept as it stands. The database has sorted by then, so the shorter text can't disturb
        // the order.
        const QDateTime when = QDateTime::fromString(row[DateTime], u"dd.MM.yyyy H:mm:ss"_s);
        if (when.isValid())
            row[DateTime] = when.toString(u"dd.MM.yy hh:mm:ss"_s);
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace

int sortIndexOf(QStringView column)
{
    // The match is exact: "AMOUNT" gives 5, while "amount" falls back to 1.
    for (std::size_t i = 0; i < SortList.size(); ++i) {
        if (SortList[i].column == column)
            return static_cast<int>(i);
    }
    return DefaultSortIndex;
}

int initialSortIndex(QStringView saveRazmer, QStringView storedColumn)
{
    return saveRazmer == u"true" ? sortIndexOf(storedColumn) : DefaultSortIndex;
}

QList<Row> readOpenOrders(TDM& dm, const QString& exchange, int sortIndex, bool ascending)
{
    const std::size_t index =
        sortIndex >= 0 && static_cast<std::size_t>(sortIndex) < SortList.size() ? sortIndex : DefaultSortIndex;
    // The exchange is a parameter and the column comes from the list only: no outside text reaches the statement.
    const QStringList lines{u"select * from OPENORDERS"_s, u"where BIRZA=:birza"_s,
                            u"order by "_s + SortList[index].column.toString() + (ascending ? u""_s : u" DESC"_s)};
    TDM::Pair pair = dm.use(TDM::Q::QueryOpenOrders);
    fb::Query& query = pair.query();
    fb::Transaction& transaction = pair.transaction();
    const auto closeAll = [&] {
        query.close();
        if (transaction.active())
            transaction.rollback();
    };
    // Rows are gathered afresh in each attempt, so a read that broke halfway adds nothing to the
    // second. A failed commit counts as a failed read too.
    for (int attempt = 0;; ++attempt) {
        try {
            accessor::execLines(query, lines, [&](fb::Query& q) { q.setParam(u"birza", exchange); });
            QList<Row> rows = readRows(query);
            query.close();
            if (transaction.active())
                transaction.commit();
            return rows;
        } catch (...) {
            // An error of the clean-up is swallowed so that the rethrow below still carries the
            // read's own error.
            try {
                closeAll();
            } catch (...) {
            }
            if (attempt > 0)
                throw;
        }
    }
}

LookSettings LookSettings::read(const QString& exchange)
{
    LookSettings s;
    s.exchange = exchange;
    s.shortSellIds = HomeForm.SLOrderActiveShort.get();
    // The exchange name is appended to the key, giving each exchange its own buy and sell colours;
    // the short and trailing looks are shared by all exchanges.
    s.buyRgb = colourSetting(conf::key::LogColorBuy.toString() + exchange,
                             colours::exchangeColourDefault(exchange, colours::Side::Buy));
    s.sellRgb = colourSetting(conf::key::LogColorSell.toString() + exchange,
                              colours::exchangeColourDefault(exchange, colours::Side::Sell));
    s.shortColourOn = core(OrderSellShortColorEnable, u"true") == u"true";
    s.shortLook =
        styledLook(conf::key::LogColorOrderSellShort, u"622839", LogStyleOrderSellShort, LogFontOrderSellShort);
    s.trailingColourOn = core(TrailingStopPlusColorEnable, u"true") == u"true";
    s.trailingLook =
        styledLook(LogColorTrailingStopPlus, u"2601756", LogStyleTrailingStopPlus, LogFontTrailingStopPlus);
    return s;
}

bool isShortLadderSell(const QStringList& shortSellIds, const QString& orderId)
{
    // Without the empty check, a row lacking an id would match an empty entry in the list.
    return !orderId.isEmpty() && shortSellIds.contains(orderId);
}

RowLook rowLook(const Row& row, const LookSettings& settings)
{
    RowLook look;
    if (row[TypeOrder].contains(u"sell")) {
        if (settings.shortColourOn && isShortLadderSell(settings.shortSellIds, row[OrderId]))
            look = settings.shortLook;
        else
            look.rgb = settings.sellRgb;
    } else {
        look.rgb = settings.buyRgb;
    }
    // Comes last because it outranks the others: a short-ladder sell in profit gets the whole
    // trailing look, font included. With the profit view off, the parsing writes no sign and this
    // look doesn't appear.
    if (row[StopLoss].contains(u'+') && settings.trailingColourOn)
        look = settings.trailingLook;
    return look;
}

OpenOrdersWorkTable::Row gridHeaderRow()
{
    return {
        u"Ордер ID"_s,
        u"Дата/Время"_s,
        u"Пара"_s,
        u"Операция"_s,
        u"Цена"_s,
        u"Количество"_s,
        u"Сумма"_s,
        core(conf::key::KomissiyaBirzaStopLossViewEnabled, u"true") == u"true" ? u"StopLoss + профит"_s : u"StopLoss"_s,
        u"TrailingStop"_s,
    };
}

void OpenOrdersGridHeader()
{
    // The blank second row isn't counted as an order: storeAcceptedOrder steps back over rows
    // without an id and inserts in front of it, at index 1.
    HomeForm.SG.setRows({gridHeaderRow(), OpenOrdersWorkTable::Row{}});
}

QList<int> columnWidths(int width, std::span<const double> percents)
{
    // Truncation can leave pixels over but, for percents totalling 100, never overshoots: the main
    // grid at width 1005 gets columns adding up to 1000.
    QList<int> widths;
    widths.reserve(static_cast<qsizetype>(percents.size()));
    for (const double p : percents)
        widths.append(static_cast<int>(std::trunc(width * p / 100.0)));
    return widths;
}

} // namespace openordersgrid
