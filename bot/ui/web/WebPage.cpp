/*
 * Builds the status page as a list of text pieces that GetWebServerGenerate joins into one string:
 * the head, the status block with its buttons, at most one body chosen by page number, and the
 * footer. The add functions append to that shared list, so the order of calls is the order on the
 * page. Database bodies read through countRows and readRows, which bind the exchange and keep to
 * the kind of run shown. Field, caption and balance texts are escaped before they go between tags,
 * while log lines pass a filter that keeps the log's own markup.
 */
#include "ui/web/WebPage.h"

#include "core/Clock.h"
#include "core/Core.h"
#include "database/Accessor.h"
#include "exchanges/virtual/VirtualRequests.h"
#include "positions/StopLoss.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/LogText.h"
#include "services/views/Colours.h"
#include "services/views/MainStatus.h"
#include "services/views/PriceBoard.h"
#include "trading/history/HistoryStatistics.h"
#include "trading/openorders/BalanceView.h"
#include "trading/openorders/OpenOrdersGrid.h"

#include "platform/Cp1251.h"

#include <QtCore/qfile.h>
#include <QtCore/qlist.h>
#include <QtCore/qregularexpression.h>

#include <array>

namespace {

using Q = TDM::Q;
using Lines = QStringList;

// Leaves the table and its tbody open; rows follow directly, and TableEnd closes the two in
// reverse order.
const QString DataTable =
    QStringLiteral("<table align=\"center\" border=\"1\" cellpadding=\"1\" cellspacing=\"1\" height=\"53\" "
                   "style=\"width: 100%;\"><tbody>");
const QString TableEnd = QStringLiteral("</tbody></table>");
// The exchange is a bound parameter, so a quote in its name cannot change the statement. A
// statement using this text must set "birza", as countRows and readRows do.
const QString BirzaWhere = QStringLiteral("where BIRZA=:birza");
constexpr QStringView OwnName = u"GetWebServerGenerate";

QString core_(QStringView key, QStringView defaultValue)
{
    return GetConfValue(conf::section::core, key, defaultValue);
}

// Only the exact lower-case text "true" counts as on; "True" or "1" reads as off.
bool coreTrue(QStringView key, QStringView defaultValue)
{
    return core_(key, defaultValue) == u"true";
}

// The content is taken as markup, which lets whole forms and font tags sit in a cell; plain text
// must be escaped by the caller.
QString centred(const QString& content)
{
    return QStringLiteral("<td style=\"text-align: center;\">") + content + QStringLiteral("</td>");
}

QString header(const QString& title)
{
    return centred(QStringLiteral("<b>") + title + QStringLiteral("</b>"));
}

// `colour` is "#RRGGBB" or a colour word.
QString coloured(const QString& content, const QString& colour)
{
    return centred(QStringLiteral("<font color=\"") + colour + QStringLiteral("\">") + content +
                   QStringLiteral("</font>"));
}

QString htmlColour(QStringView setting)
{
    return u'#' + colours::colourHex(setting);
}

// Goes through the decimal text so that both overloads share one conversion: 0 becomes "0" and
// gives the same colour as the setting "0".
QString htmlColour(qint64 colour)
{
    return htmlColour(QString::number(colour));
}

// A colour setting as the number the board's cells hold.
qint64 colourSetting(QStringView key, QStringView defaultValue)
{
    return logtext::parseInteger(core_(key, defaultValue));
}

// The row is left open: the caller adds the closing tag. Titles are not escaped, so only fixed
// texts belong here.
QString headerRow(std::initializer_list<QStringView> titles)
{
    QString row = QStringLiteral("<tr>");
    for (QStringView title : titles)
        row += header(title.toString());
    return row;
}

// After a failed statement the callers go on with what their result variable holds, 0 or an empty
// list at the start, so the page is still built.
DbFailureSite failureSite()
{
    return {.tag = functionTag(OwnName), .report = DbReport::Log};
}

// The exchange's rows of `table` (a name from the code) of the kind of run the windows show: an emulated run's
// orders stay out of a real run's page, and the other way round.
QString runWhere(QStringView table)
{
    // Both the counts and the row lists take their condition from here, so they select by the same
    // rule. The table name is passed on because the run condition is made for that table.
    return BirzaWhere + QStringLiteral(" AND ") +
           virtualorders::runKindCondition(table, virtualorders::emulationShown());
}

// The number of the exchange's rows of `table` of the shown kind of run; 0 after a failure.
int countRows(QStringView table, const QString& exchange)
{
    int count = 0;
    // The first lambda binds the parameter, the second reads the result. Both capture locals by
    // reference, and the return below relies on runQuery having finished with them.
    accessor::runQuery(
        Q::QueryWebServer, failureSite(), {QStringLiteral("select count(*) from ") + table.toString(), runWhere(table)},
        [&](fb::Query& q) { q.setParam(u"birza", exchange); },
        [&](fb::Query& q) { count = q.eof() ? 0 : q.asInteger(0); });
    return count;
}

// The first `columns` fields of every row of a statement on the exchange.
QList<QStringList> readRows(const QStringList& lines, const QString& exchange, int columns)
{
    // Fields are taken by position, so `columns` must not exceed what the statement selects, and
    // callers index the rows in the order of its select list.
    QList<QStringList> rows;
    accessor::runQuery(
        Q::QueryWebServer, failureSite(), lines, [&](fb::Query& q) { q.setParam(u"birza", exchange); },
        [&](fb::Query& q) {
            while (!q.eof()) {
                QStringList row;
                for (int i = 0; i < columns; ++i)
                    row << q.asString(i);
                rows << row;
                q.next();
            }
        });
    return rows;
}

QString version()
{
    return QString::fromStdString(core::GetCurrentBotVersion());
}

void addHead(Lines& page, int page_)
{
    // The page announces windows-1251, so whoever sends the returned text must encode it in that
    // code page.
    page << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
                           "\"http://www.w3.org/TR/html4/strict.dtd\">")
         << QStringLiteral("<html>") << QStringLiteral("<head>")
         << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">");
    // Open orders, prices and balances reload every 10 seconds; the status, log, Start/Stop and
    // history pages stay as they are until asked for again.
    if (page_ == 3 || page_ == 5 || page_ == 6)
        page << QStringLiteral("<meta http-equiv=\"refresh\" content=\"10\">");
    // As the main window's caption: the run the page shows is an emulation.
    page << QStringLiteral("<title>Korvex v.") + version() + QStringLiteral(" | Web сервер") +
                (virtualorders::emulationShown() ? QStringLiteral(" - Эмуляция") : QString()) + QStringLiteral("</title>")
         << QStringLiteral("</head>") << QStringLiteral("<body>");
}

// The form carries what the page showed (start or stop), which the press means when it runs.
QString startStopForm(const QString& caption, const QString& csrf, bool running)
{
    // The press value is fixed when the page is built: a page made while the bot runs sends
    // "stop", whatever has happened since. The token and caption go into attributes unescaped, so
    // they must hold no quotes.
    return QStringLiteral("<form method=\"post\" action=\"/botstopstart\"><div>"
                          "<input type=\"hidden\" name=\"csrf\" value=\"") +
           csrf + QStringLiteral("\"><input type=\"hidden\" name=\"press\" value=\"") +
           (running ? QStringLiteral("stop") : QStringLiteral("start")) +
           QStringLiteral("\"><input type=\"submit\" value=\"") + caption + QStringLiteral("\"></div></form>");
}

// These buttons only open pages, so no token goes along with them.
QString pageForm(QStringView action, QStringView caption)
{
    return QStringLiteral("<form method=\"post\" action=\"") + action.toString() +
           QStringLiteral("\"><div><input type=\"submit\" value=\"") + caption.toString() + QStringLiteral("\"></div></form>");
}

void addStatus(Lines& page, const QString& csrf)
{
    const MainStatusTexts status = MainStatus.get();
    // Read once, so the status line, the button's caption and its press value agree even if the
    // bot starts or stops while the block is built.
    const bool running = BotRunning.load();
    // Panels are picked by position: 3 follows the ping label, and 7 appears only while the bot
    // runs. A change in the order of the panels must be followed here.
    page << QStringLiteral("<table border=\"0\">")
         << QStringLiteral("<tr><td>Web сервер | Пинг до API ") + ActiveBirzaName.get().toHtmlEscaped() +
                QStringLiteral(": ") + status.panels[3].toHtmlEscaped() + QStringLiteral("</td></tr>");
    if (running)
        page << QStringLiteral("<tr><td><span style=\"color: #008000;\">Бот запущен   | ") +
                    status.panels[7].toHtmlEscaped() + QStringLiteral("</span></td></tr>");
    else
        page << QStringLiteral("<tr><td><span style=\"color: #ff0000;\">Бот остановлен</span></td></tr>");
    if (virtualorders::emulationShown())
        page << QStringLiteral("<tr><td><span style=\"color: #0000CD;\">Эмуляция: покупка\\продажа ордеров "
                               "виртуальная</span></td></tr>");
    page << QStringLiteral("<tr><td>") + status.lblMyBalanceAll.toHtmlEscaped() + QStringLiteral("</td></tr>")
         << QStringLiteral("</table>");
    if (status.lblNewVersionVisible)
        page << QStringLiteral("<br><span style=\"color: #0000CD;\">Доступна новая версия: ") +
                    RemoteVersion.get().toHtmlEscaped() + QStringLiteral("</span>");

    page << QStringLiteral("<br>") << QStringLiteral("<table border=\"0\"><tr>")
         << centred(startStopForm(running ? QStringLiteral("  ОСТАНОВИТЬ БОТ  ") : QStringLiteral("  ЗАПУСТИТЬ БОТ  "),
                                  csrf, running));
    // Each path must contain a word that routeOf looks for. A new page needs an entry here, a
    // branch there and a case in GetWebServerGenerate.
    constexpr std::array<std::array<QStringView, 2>, 5> Buttons = {{
        {u"/log", u"  ЛОГ РАБОТЫ  "},
        {u"/openorders", u"  ОТКРЫТЫЕ ОРДЕРА  "},
        {u"/history", u"  ИСТОРИЯ ТОРГОВ  "},
        {u"/trade", u"  ТЕКУЩИЕ ЦЕНЫ  "},
        {u"/balance", u"  БАЛАНС  "},
    }};
    for (const auto& [action, caption] : Buttons)
        page << centred(pageForm(action, caption));
    page << QStringLiteral("</tr></table>") << QStringLiteral("<br><br>");
}

// A day-log line with only the markup the log writer makes kept as markup: its font tags, the text style tags, line
// breaks and rules, and links to web or mail addresses. Every other "<" and ">" (a pair name or other outside text
// that a routine wrote into its own text) is escaped, so the line can carry no element or attribute of its own.
QString withLogMarkupOnly(const QString& line)
{
    // Compiled once per thread and reused for each line. The match is strict in case and attribute
    // order: "<b>" and "</i>" pass, "<B>" or a "<b>" with an attribute does not, nor does a link
    // with another scheme. Attribute values exclude quotes and angle brackets, so a match cannot
    // run beyond its own tag.
    thread_local const QRegularExpression Allowed(
        QStringLiteral(R"re(<(?:font color="#?[0-9A-Fa-f]{0,6}" size="[0-9]{1,3}" face="[^"<>=]{0,64}"|/font|/?[biu])re"
                       R"re(|br|hr|a href="(?:https?://|mailto:)[^"<>]*"(?: target="_blank")?|/a)>)re"));
    QString result;
    result.reserve(line.size() + 16);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'<') {
            // The match must start exactly at this "<". An unanchored search could find a later
            // tag, and the jump below would then drop the text in between.
            const QRegularExpressionMatch tag = Allowed.match(QStringView(line), i, QRegularExpression::NormalMatch,
                                                              QRegularExpression::AnchorAtOffsetMatchOption);
            if (tag.hasMatch()) {
                result += tag.capturedView();
                // One less than the end, because the loop's increment follows: for "<b>x" the tag
                // ends at 3, i becomes 2, and the next round reads "x".
                i = tag.capturedEnd() - 1;
                continue;
            }
            result += u"&lt;";
        } else if (c == u'>') {
            result += u"&gt;";
        } else {
            // An "&" passes unchanged, so entities already in the line stay entities; they can
            // display a bracket but not open a tag.
            result += c;
        }
    }
    return result;
}

void addLog(Lines& page)
{
    // Before the first line of the day there is no file: the page shows no lines.
    const std::optional<QByteArray> day = logtext::readDayLog(logtext::mainLogPath(core::clock::localNow()));
    if (!day)
        return;
    // Splitting at "\n" leaves the "\r" of a CRLF ending on each line. It is removed because the
    // page is joined with CRLF again at the end.
    QStringList lines = codec::fromCp1251(*day).split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // A file ending in a line break yields one empty last piece: "a\r\nb\r\n" splits into "a", "b"
    // and "". Dropping it keeps it out of the line limit, while blank lines inside the log stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Filtered line by line, so a tag broken across two lines is not recognised and its brackets
    // are escaped.
    for (QString& line : lines)
        line = withLogMarkupOnly(line);
    if (coreTrue(conf::key::WebLogCount, u"false")) {
        const QString value = core_(conf::key::WebLogCountValue, u"5000");
        // With 7000 lines and a limit of 5000, the first 5000 stay. A limit of 0 empties the list,
        // and a negative one leaves it whole.
        const int limit = logtext::parseInteger(value);
        // The file holds the newest line first: the oldest go.
        if (limit >= 0 && lines.size() > limit)
            lines.resize(limit);
        // The note depends on the setting alone: it also appears when the log was short enough to
        // be shown in full.
        page << QStringLiteral("<b>Ограниченый показ лога: ") + value + QStringLiteral(" строк</b><br>")
             << QStringLiteral("<small>(для снятия ограничений выключите параметр \"Ограниченное кол-во строк лога в "
                               "Web сервере\")</small><br><br>");
    }
    page << lines;
}

void addOpenOrders(Lines& page)
{
    // Read once, so the count, the rows and the colour settings below all concern the same
    // exchange even if the user switches meanwhile.
    const QString exchange = ActiveBirzaName.get();
    const int count = countRows(u"OPENORDERS", exchange);
    // The setting changes only this heading; the cell shows the stored text either way.
    const QString stopLossTitle = coreTrue(conf::key::KomissiyaBirzaStopLossViewEnabled, u"true")
                                      ? QStringLiteral("StopLoss + профит")
                                      : QStringLiteral("StopLoss");
    page << DataTable
         << headerRow({u"Ордер ID", u"Дата/Время", u"Пара", u"Операция", u"Цена", u"Количество", u"Сумма",
                       stopLossTitle, u"TrailingStop"});
    // With no rows, or after a failed count, the header row and the table are closed here and the
    // second statement is not run.
    if (count == 0) {
        page << QStringLiteral("</tr></tbody></table>");
        return;
    }
    page << QStringLiteral("</tr>");

    // Only a column of the grid's sort list reaches the statement; anything else sorts by DATETIME.
    const QStringView column =
        openordersgrid::SortList[openordersgrid::sortIndexOf(HomeForm.OpenOrdersSort.get())].column;
    // A sort column cannot be a bound parameter, so it is joined into the text; that is why it
    // must come from the fixed list.
    QString orderBy = QStringLiteral("order by ") + column.toString();
    if (!HomeForm.OpenOrdersSortType.load())
        orderBy += QStringLiteral(" DESC");
    // With "select *" the table's own column order decides: the first nine fields must match the
    // nine headings above and the indexes 2 (pair), 3 (operation) and 7 (stop-loss) used below.
    const QList<QStringList> rows =
        readRows({QStringLiteral("select * from OPENORDERS"), runWhere(u"OPENORDERS"), orderBy}, exchange, 9);

    // Buy and sell colours are kept per exchange: the key is the common name with the exchange's
    // name appended.
    const QString buy = core_(conf::key::LogColorBuy.toString() + exchange,
                              colours::exchangeColourDefault(exchange, colours::Side::Buy));
    const QString sell = core_(conf::key::LogColorSell.toString() + exchange,
                               colours::exchangeColourDefault(exchange, colours::Side::Sell));
    const QString shortColour = core_(conf::key::LogColorOrderSellShort, u"622839");
    // Needed twice: as text to paint a row, and as a number to compare with the colour of a board
    // label.
    const qint64 shortNumber = logtext::parseInteger(shortColour);
    const bool trailingOn = coreTrue(conf::key::TrailingStopPlusColorEnable, u"true");
    const QString trailing = core_(conf::key::LogColorTrailingStopPlus, u"2601756");
    const PriceBoard& board = priceBoard();
    for (const QStringList& row : rows) {
        // Later choices override earlier ones. A sell row whose pair label wears the short colour
        // and whose stop-loss field holds a "+" goes from sell to short to trailing, if the
        // trailing colour is on. Any operation other than "buy" starts with the sell colour.
        QString colour = row.at(3) == u"buy" ? buy : sell;
        const QString label = PriceBoard::rowName(row.at(2));
        if (board.contains(label) && board.colour(label) == shortNumber && row.at(3) == u"sell")
            colour = shortColour;
        if (row.at(7).contains(u'+') && trailingOn)
            colour = trailing;
        const QString html = htmlColour(colour);
        QString line = QStringLiteral("<tr>");
        for (const QString& field : row)
            line += coloured(field.toHtmlEscaped(), html);
        page << line + QStringLiteral("</tr>");
    }
    page << TableEnd;
}

void addHistory(Lines& page)
{
    const QString exchange = ActiveBirzaName.get();
    const int count = countRows(u"ORDERBUY", exchange);
    // Without a statistic an empty one stands in, so its report has no entries and the "no sold
    // orders" line is shown.
    const HistoryStatistic stats = OrderBuyHistoryCountStatistic(count, exchange).value_or(HistoryStatistic{});
    const QStringList& report = stats.SLProfitRazrez;
    // The last two entries of the report are not listed, so it needs at least three to show
    // anything: with five entries, 0 to 2 become options.
    if (report.size() > 2) {
        QString line =
            QStringLiteral("<center><b>") + stats.TableName.toHtmlEscaped() +
            QStringLiteral("</b> | <select><option label=\"Профит\" value=\"1\" selected>==Профит==</option>");
        for (qsizetype i = 0; i < report.size() - 2; ++i)
            line += QStringLiteral(" <option>") + report.at(i).toHtmlEscaped() + QStringLiteral("</option>");
        page << line + QStringLiteral("</select></center>");
    } else {
        page << QStringLiteral("<center><b>") + stats.TableName.toHtmlEscaped() +
                    QStringLiteral("</b> | Нет проданных ордеров </center>");
    }
    page << DataTable
         << QStringLiteral("<tr>") + coloured(stats.OrderCountPlus.toHtmlEscaped(), QStringLiteral("green")) +
                coloured(stats.OrderCountMinus.toHtmlEscaped(), QStringLiteral("red")) +
                centred(stats.Effectivnost.toHtmlEscaped()) + QStringLiteral("</tr>");
    page << DataTable
         << headerRow({u"ID по БД", u"Запись добавлена", u"Ордер ID покупки", u"Дата\\Время биржи",
                       u"Дата\\Время локальное", u"Валютная пара", u"Количество", u"Цена", u"Тип ордера", u"Позиция",
                       u"Куплено\\Продано", u"% на продажу", u"Минимальная сумма продажи", u"Продан",
                       u"Вырученная сумма", u"Ордер ID продажи", u"Профит"}) +
                QStringLiteral("</tr>");
    if (count > 0) {
        // The names follow the select list below one for one, and Columns, being last, equals the
        // 16 fields to read. Adding a field means changing the enum, the statement and the
        // headings together; the 17th heading is the computed profit.
        enum { IdNumber, TypeRecords, OrderId, DateTime, DateTimeLocal, Pair, Quantity, Price, TypeOrder, Position,
               OrderSells, ProcentSell, SummaSell, SellYes, Summ, OrderIdSell, Columns };
        const QList<QStringList> rows = readRows(
            {QStringLiteral("select IDNUMBER,TYPERECORDS,ORDERID,DATETIME,DATETIMELOCAL,VALUTNAYAPARA,QUANTITY,PRICE,"
                            "TYPEORDER,TYPEPOSITION,ORDERSELLS,PROCENTSELL,SUMMASELL,SELLYES,SUMM,ORDERIDSELL from "
                            "ORDERBUY"),
             runWhere(u"ORDERBUY"), QStringLiteral("ORDER BY DATETIMELOCAL DESC")},
            exchange, Columns);
        const bool trailingOn = coreTrue(conf::key::TrailingStopPlusColorEnable, u"true");
        const QString trailing = htmlColour(core_(conf::key::LogColorTrailingStopPlus, u"2601756"));
        for (const QStringList& row : rows) {
            QString colour;
            QString profit;
            // "Да" in this field marks a sold row; any other value is treated as unsold.
            if (row.at(SellYes) == u"Да") {
                // An empty field counts as a missing amount before any parsing is tried.
                const std::optional<double> bought =
                    row.at(OrderSells).isEmpty() ? std::nullopt : numbers::tryParse(row.at(OrderSells));
                const std::optional<double> received =
                    row.at(Summ).isEmpty() ? std::nullopt : numbers::tryParse(row.at(Summ));
                // A sold row without both amounts has no profit to show.
                if (!bought || !received)
                    continue;
                // Bought for 100 and sold for 103.5 gives 3.5, in green, written with eight
                // decimals. A result of exactly 0 is red, as only values above 0 are green.
                const double value = *received - *bought;
                profit = numbers::format(value, u"0.00000000");
                colour = value > 0 ? QStringLiteral("green") : QStringLiteral("red");
            } else {
                // The setting is tested first, so the position lookup, made for each unsold row,
                // is skipped when the trailing colour is off.
                const bool gain =
                    trailingOn &&
                    positions::GetWebServerGenereateTrailingStopExist(row.at(OrderIdSell), row.at(Pair), exchange);
                colour = gain ? trailing : htmlColour(u"0");
                // A blank keeps the profit cell in place, so unsold rows have as many cells as the
                // headings.
                profit = QStringLiteral(" ");
            }
            QString line = QStringLiteral("<tr>");
            for (const QString& field : row)
                line += coloured(field.toHtmlEscaped(), colour);
            page << line + coloured(profit.toHtmlEscaped(), colour) + QStringLiteral("</tr>");
        }
    }
    page << TableEnd;
}

// A board caption as page text: escaped, then its arrows as the page's entities.
QString arrows(const QString& text)
{
    // Escaping must come first, or the "&" of the arrow entities would itself be escaped. Entities
    // are needed because windows-1251 has no arrow characters.
    QString caption = text.toHtmlEscaped();
    return caption.replace(u'↑', QStringLiteral("&#8593 ")).replace(u'↓', QStringLiteral("&#8595 "));
}

void addPrices(Lines& page)
{
    const PriceBoard& board = priceBoard();
    // The row's colour is the first of these that the pair's own label wears.
    const std::array<qint64, 4> marks = {
        colourSetting(conf::key::LogColorFreez, u"13669470"),
        colourSetting(conf::key::LogColorOrderSellShort, u"622839"),
        colourSetting(conf::key::LogColorBuyHight, u"10814861"),
        colourSetting(conf::key::LogColorTrailingStopPlus, u"2601756"),
    };
    page << DataTable
         << headerRow({u"Валютная пара", u"Покупка", u"Продажа", u"Заморозка", u"Разморозка", u"Активация short",
                       u"Short в Long", u"TrailingStop", u"Профит"}) +
                QStringLiteral("</tr>");
    for (const QString& pair : SLValutnayaParaTrade.get()) {
        const QString name = PriceBoard::rowName(pair);
        const qint64 own = board.colour(name);
        QString rowColour = QStringLiteral("black");
        // With the default settings a label coloured 622839 fails the first mark and stops at the
        // second. A label wearing none of the four leaves the pair's name black.
        for (qint64 mark : marks) {
            if (own == mark) {
                rowColour = htmlColour(mark);
                break;
            }
        }
        // A cell's key is the row name with the column's suffix directly after it, the same row
        // name that addOpenOrders looks up.
        const auto cell = [&](QStringView suffix) { return board.cell(name + suffix.toString()); };
        const PriceBoard::Cell buy = cell(u"buy");
        const PriceBoard::Cell sell = cell(u"sell");
        const PriceBoard::Cell trailing = cell(u"trailingstop");
        const PriceBoard::Cell profit = cell(u"profit");
        // The cells follow the order of the headings. Both freeze columns have no colour of their
        // own, and the two short columns borrow the buy and sell colours.
        page << QStringLiteral("<tr>") + coloured(pair.toHtmlEscaped(), rowColour) +
                    coloured(arrows(buy.caption), htmlColour(buy.colour)) +
                    coloured(arrows(sell.caption), htmlColour(sell.colour)) + centred(arrows(cell(u"freez").caption)) +
                    centred(arrows(cell(u"freezoff").caption)) +
                    coloured(arrows(cell(u"short").caption), htmlColour(buy.colour)) +
                    coloured(arrows(cell(u"shorttolong").caption), htmlColour(sell.colour)) +
                    coloured(arrows(trailing.caption), htmlColour(trailing.colour)) +
                    coloured(arrows(profit.caption), htmlColour(profit.colour));
    }
    page << TableEnd;
}

void addBalances(Lines& page)
{
    const bool onlyShown = coreTrue(conf::key::NoVisibleNullBalance, u"false");
    page << DataTable << headerRow({u"Валюта", u"Баланс", u"В ордерах"}) + QStringLiteral("</tr>");
    // While the setting is off every currency is listed; when it is on, balanceRowVisible decides.
    for (const QString& currency : ArrayCriptovaluta.get()) {
        if (onlyShown && !balanceRowVisible(currency))
            continue;
        // A currency without a stored balance still gets its row, filled from a default entry.
        const BalanceStore::Entry entry = ViewBalanceStore.find(currency).value_or(BalanceStore::Entry{});
        page << QStringLiteral("<tr>") + centred(currency.toHtmlEscaped()) + centred(entry.balance.toHtmlEscaped()) +
                    centred(entry.order.toHtmlEscaped());
    }
    page << QStringLiteral("</tr></tbody></table>");
}

} // namespace

QString GetWebServerGenerate(int page, const QString& csrf)
{
    Lines lines;
    addHead(lines, page);
    addStatus(lines, csrf);
    // Page 0 and any unknown number add no body, leaving the head, the status block and the
    // footer.
    switch (page) {
    case 1:
        addLog(lines);
        break;
    case 2:
        // This form comes in addition to the one in the status block. Its caption names both
        // actions, so only the hidden press value tells which one is meant.
        lines << startStopForm(QStringLiteral("ОСТАНОВИТЬ\\ЗАПУСТИТЬ БОТ"), csrf, BotRunning.load())
              << QStringLiteral("<br>");
        break;
    case 3:
        addOpenOrders(lines);
        break;
    case 4:
        addHistory(lines);
        break;
    case 5:
        addPrices(lines);
        break;
    case 6:
        addBalances(lines);
        break;
    default:
        break;
    }
    // Closes the body and html tags that addHead opened, so it must stay the last piece.
    lines << QStringLiteral("<br><hr><center><b>Korvex ") + version() + QStringLiteral(" (") +
                 QString::fromStdString(core::GetCurrentBotBild()) + QStringLiteral(")</b></center></body></html>");
    return lines.join(QStringLiteral("\r\n"));
}
