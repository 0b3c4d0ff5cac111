// The status page's HTML from the models and a real database: the router, the head and status parts, and the bodies
// of the log, open orders, history, current prices and balances.

#include <gtest/gtest.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "RunKinds.h"
#include "TextLiteral.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/Colours.h"
#include "services/views/MainStatus.h"
#include "services/views/PriceBoard.h"
#include "ui/web/WebPage.h"
#include "ui/web/WebRouter.h"

#include "platform/Cp1251.h"

namespace {

using testsupport::S;

const QString Refresh = QStringLiteral("<meta http-equiv=\"refresh\" content=\"10\">");

TEST(WebRouter, PathSubstringsPickThePage)
{
    const struct
    {
        const char16_t* path;
        int page;
        bool startStop;
    } cases[] = {
        {u"/", 0, false},           {u"/x", 0, false},           {u"/log", 1, false},
        {u"/LOG", 0, false},        {u"/history/log", 4, false}, {u"/openorders", 3, false},
        {u"/history", 4, false},    {u"/trade", 5, false},       {u"/balance", 6, false},
        {u"/balance/trade", 6, false}, {u"/botstopstart", 0, true}, {u"/botstopstart/log", 0, true},
        {u"/botstopstart/trade", 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.path).toStdString());
        const web::Route route = web::routeOf(S(c.path));
        EXPECT_EQ(route.page, c.page);
        EXPECT_EQ(route.startStop, c.startStop);
    }
}

class WebPage : public DatabaseTest
{
protected:
    WebPage()
    {
        ActiveBirzaName.set(Ex);
        BotRunning = false;
        HomeForm.OpenOrdersSort.set({});
        HomeForm.OpenOrdersSortType = false;
        MainStatus.set({});
        priceBoard().clear();
        ViewBalanceStore.clear();
    }
    ~WebPage() override
    {
        BotRunning = false;
        ActiveBirzaName.set({});
        HomeForm.OpenOrdersSort.set({});
        HomeForm.OpenOrdersSortType = false;
        MainStatus.set({});
        priceBoard().clear();
        ViewBalanceStore.clear();
        SLValutnayaParaTrade.set({});
        ArrayCriptovaluta.set({});
        SLPumpBalance.set({});
    }

    static QString page(int number) { return GetWebServerGenerate(number, QStringLiteral("T0KEN")); }
    void openOrder(const char16_t* id, const char16_t* time, const char16_t* pair, const char16_t* type,
                   const char16_t* stopLoss)
    {
        database().execute(S(u"insert into OPENORDERS (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, "
                             u"AMOUNT, STOPLOSS, TRAILINGSTOP, BIRZA) values ('%1', '%2', '%3', '%4', '0.1', '1', "
                             u"'0.1', '%5', '---', 'EXMO')")
                               .arg(S(id), S(time), S(pair), S(type), S(stopLoss)));
    }
    void history(int id, const char16_t* sellYes, const char16_t* bought, const char16_t* received,
                 const char16_t* orderIdSell = u"S0")
    {
        database().execute(S(u"insert into ORDERBUY (IDNUMBER, ORDERID, ORDERIDSELL, VALUTNAYAPARA, BIRZA, SELLYES, "
                             u"ORDERSELLS, SUMM, DATETIMELOCAL) values (%1, 'B%1', '%5', 'LTC/USDT', 'EXMO', '%2', "
                             u"%3, %4, '2026-02-0%1 10:00:00')")
                               .arg(QString::number(id), S(sellYes), S(bought), S(received), S(orderIdSell)));
    }
    // The rows of the page's last data table that hold `text`.
    static QStringList rowsWith(const QString& html, const QString& text)
    {
        QStringList rows;
        for (const QString& line : html.split(QStringLiteral("\r\n")))
            if (line.startsWith(u"<tr>") && line.contains(text))
                rows << line;
        return rows;
    }

    const QString Ex = QStringLiteral("EXMO");
};

TEST_F(WebPage, HeadRefreshesOnlyTheLivePages)
{
    for (int number = 0; number <= 6; ++number) {
        SCOPED_TRACE(number);
        const QString html = page(number);
        EXPECT_TRUE(html.startsWith(S(u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"")));
        EXPECT_EQ(html.contains(Refresh), number == 3 || number == 5 || number == 6);
        EXPECT_TRUE(html.contains(S(u" | Web сервер</title>")));
        EXPECT_TRUE(html.contains(S(u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">")));
        EXPECT_TRUE(html.endsWith(S(u")</b></center></body></html>")));
    }
}

TEST_F(WebPage, StatusFollowsTheRunStateAndTheNewVersion)
{
    MainStatus.write([](MainStatusTexts& s) {
        s.panels[3] = S(u"Ping 42 ms");
        s.panels[7] = S(u"Время работы: 1 ч.");
        s.lblMyBalanceAll = S(u"Баланс: 12.5 USDT");
    });
    QString html = page(0);
    EXPECT_TRUE(html.contains(S(u"Web сервер | Пинг до API EXMO: Ping 42 ms")));
    EXPECT_TRUE(html.contains(S(u"<span style=\"color: #ff0000;\">Бот остановлен</span>")));
    EXPECT_TRUE(html.contains(S(u"value=\"  ЗАПУСТИТЬ БОТ  \"")));
    EXPECT_TRUE(html.contains(S(u"Баланс: 12.5 USDT")));
    EXPECT_FALSE(html.contains(S(u"Доступна новая версия")));

    BotRunning = true;
    RemoteVersion.set(S(u"2.0.1"));
    MainStatus.write([](MainStatusTexts& s) { s.lblNewVersionVisible = true; });
    html = page(0);
    EXPECT_TRUE(html.contains(S(u"<span style=\"color: #008000;\">Бот запущен   | Время работы: 1 ч.</span>")));
    EXPECT_TRUE(html.contains(S(u"value=\"  ОСТАНОВИТЬ БОТ  \"")));
    EXPECT_TRUE(html.contains(S(u"<br><span style=\"color: #0000CD;\">Доступна новая версия: 2.0.1</span>")));
    RemoteVersion.set({});
    for (const char16_t* caption : {u"  ЛОГ РАБОТЫ  ", u"  ОТКРЫТЫЕ ОРДЕРА  ", u"  ИСТОРИЯ ТОРГОВ  ",
                                    u"  ТЕКУЩИЕ ЦЕНЫ  ", u"  БАЛАНС  "})
        EXPECT_TRUE(html.contains(S(u"value=\"") + S(caption) + u'"')) << S(caption).toStdString();
    // Both Start/Stop forms carry the activation's token.
    EXPECT_EQ(html.count(S(u"<input type=\"hidden\" name=\"csrf\" value=\"T0KEN\">")), 1);
    EXPECT_EQ(page(2).count(S(u"name=\"csrf\" value=\"T0KEN\"")), 2);
    EXPECT_TRUE(page(2).contains(S(u"value=\"ОСТАНОВИТЬ\\ЗАПУСТИТЬ БОТ\"")));
}

TEST_F(WebPage, LogPageShowsTheNewestLinesUnderTheNotice)
{
    EXPECT_FALSE(page(1).contains(S(u"Ограниченый")));
    QDir().mkpath(QFileInfo(testsupport::dayLogPath()).absolutePath());
    // A long day in parts: the day file holds the newest lines, ".2" the ones before, ".1" the oldest.
    const struct
    {
        QString suffix;
        int newest;
        int oldest;
    } parts[] = {{QString(), 8000, 6001}, {S(u".2"), 6000, 3501}, {S(u".1"), 3500, 1}};
    for (const auto& part : parts) {
        QFile file(testsupport::dayLogPath() + part.suffix);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes;
        for (int i = part.newest; i >= part.oldest; --i) // newest first
            bytes += codec::toCp1251(S(u"строка ") + QString::number(i)) + "\r\n";
        file.write(bytes);
        file.close();
    }

    QString html = page(1);
    EXPECT_TRUE(html.contains(S(u"строка 1\r\n")));
    SetConfValue(conf::section::core, conf::key::WebLogCount, u"true");
    SetConfValue(conf::section::core, conf::key::WebLogCountValue, u"5000");
    html = page(1);
    const QString notice = S(u"<b>Ограниченый показ лога: 5000 строк</b><br>\r\n<small>(для снятия ограничений "
                             u"выключите параметр \"Ограниченное кол-во строк лога в Web сервере\")</small><br><br>\r\n"
                             u"строка 8000\r\n");
    EXPECT_TRUE(html.contains(notice));
    EXPECT_TRUE(html.contains(S(u"строка 3001\r\n")));
    EXPECT_FALSE(html.contains(S(u"строка 3000\r\n")));
    EXPECT_EQ(html.count(S(u"строка ")), 5000);
}

TEST_F(WebPage, OpenOrdersWithoutRowsShowOnlyTheHeader)
{
    const QString html = page(3);
    EXPECT_TRUE(html.contains(S(u"<td style=\"text-align: center;\"><b>StopLoss + профит</b></td><td style=\"text-align: "
                                u"center;\"><b>TrailingStop</b></td>\r\n</tr></tbody></table>")));
    EXPECT_TRUE(rowsWith(html, S(u"<font")).isEmpty());
    SetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossViewEnabled, u"false");
    EXPECT_TRUE(page(3).contains(S(u"<b>StopLoss</b>")));
}

TEST_F(WebPage, OpenOrderRowsTakeBuySellShortAndGainColours)
{
    openOrder(u"1", u"01.02.2026 10:00:00", u"LTC/BTC", u"buy", u"---");
    openOrder(u"2", u"02.02.2026 10:00:00", u"LTC/BTC", u"sell", u"---");
    openOrder(u"3", u"03.02.2026 10:00:00", u"ETH/BTC", u"sell", u"---");
    openOrder(u"4", u"04.02.2026 10:00:00", u"LTC/BTC", u"sell", u"0.2 (+1.5%)");
    priceBoard().addRow(S(u"ETH/BTC"));
    priceBoard().setColour(S(u"lblETH_BTC"), 622839);
    const QString html = page(3);
    const struct
    {
        const char16_t* id;
        QString colour;
    } cases[] = {{u"1", u'#' + colours::colourHex(colours::exchangeColourDefault(Ex, colours::Side::Buy))},
                 {u"2", u'#' + colours::colourHex(colours::exchangeColourDefault(Ex, colours::Side::Sell))},
                 {u"3", u'#' + colours::colourHex(u"622839")},
                 {u"4", u'#' + colours::colourHex(u"2601756")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.id).toStdString());
        const QStringList rows = rowsWith(html, S(u"<font color=\"%1\">%2</font>").arg(c.colour, S(c.id)));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.front().count(S(u"<font color=\"") + c.colour), 9);
        EXPECT_TRUE(rows.front().endsWith(u"</tr>"));
    }
}

TEST_F(WebPage, OpenOrdersSortOnlyByAListedColumn)
{
    openOrder(u"1", u"01.02.2026 10:00:00", u"BBB/BTC", u"buy", u"---");
    openOrder(u"2", u"03.02.2026 10:00:00", u"AAA/BTC", u"buy", u"---");
    openOrder(u"3", u"02.02.2026 10:00:00", u"CCC/BTC", u"buy", u"---");
    const auto ids = [this] {
        QStringList order;
        for (const QString& row : rowsWith(page(3), S(u"<font")))
            order << row.section(u'>', 3, 3).section(u'<', 0, 0);
        return order;
    };
    const struct
    {
        const char16_t* sort;
        bool ascending;
        QStringList ids;
    } cases[] = {{u"", false, {S(u"2"), S(u"3"), S(u"1")}},
                 {u"VALUTNAYAPARA", true, {S(u"2"), S(u"1"), S(u"3")}},
                 {u"PRICE; delete from OPENORDERS", false, {S(u"2"), S(u"3"), S(u"1")}},
                 {u"BIRZA", true, {S(u"1"), S(u"3"), S(u"2")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.sort).toStdString());
        HomeForm.OpenOrdersSort.set(S(c.sort));
        HomeForm.OpenOrdersSortType = c.ascending;
        EXPECT_EQ(ids(), c.ids);
    }
    EXPECT_EQ(database().scalar(S(u"select count(*) from OPENORDERS")), S(u"3"));
}

TEST_F(WebPage, HistoryColoursSoldRowsByProfitAndOpenRowsByTheirGain)
{
    SLPumpBalance.set({S(u"USDT")});
    history(1, u"Да", u"'10'", u"'10'");
    history(2, u"Да", u"'10'", u"'10.5'");
    history(3, u"Да", u"'10'", u"NULL");
    history(4, u"Нет", u"'10'", u"NULL", u"S4");
    history(5, u"Нет", u"'10'", u"NULL", u"S5");
    openOrder(u"S4", u"01.02.2026 10:00:00", u"LTC/USDT", u"sell", u"0.2 (+1.5%)");
    const QString html = page(4);

    // The report counts a sale without its amount as received 0.
    EXPECT_TRUE(html.contains(S(u"<center><b>5 ордеров</b> | <select><option label=\"Профит\" value=\"1\" "
                                u"selected>==Профит==</option> <option>       -9.50000000 USDT</option></select>"
                                u"</center>")));
    EXPECT_TRUE(html.contains(S(u"<tr><td style=\"text-align: center;\"><font color=\"green\">Положительных: 1</font>"
                                u"</td><td style=\"text-align: center;\"><font color=\"red\">Отрицательных: 1</font>"
                                u"</td><td style=\"text-align: center;\">Эффективность: 50 %</td></tr>")));
    const auto row = [&](const char16_t* orderId) {
        const QStringList rows = rowsWith(html, S(u">%1<").arg(S(orderId)));
        EXPECT_EQ(rows.size(), 1) << S(orderId).toStdString();
        return rows.value(0);
    };
    EXPECT_EQ(row(u"B1").count(S(u"<font color=\"red\">")), 17);
    EXPECT_TRUE(row(u"B1").contains(S(u"<font color=\"red\">0.00000000</font>")));
    EXPECT_EQ(row(u"B2").count(S(u"<font color=\"green\">")), 17);
    EXPECT_TRUE(row(u"B2").contains(S(u">0.50000000<")));
    EXPECT_TRUE(rowsWith(html, S(u">B3<")).isEmpty()) << "a sold row without its amount is left out";
    const QString gain = u'#' + colours::colourHex(u"2601756");
    EXPECT_EQ(row(u"B4").count(S(u"<font color=\"") + gain + u'"'), 17);
    EXPECT_EQ(row(u"B5").count(S(u"<font color=\"#000000\">")), 17);
    EXPECT_TRUE(row(u"B5").contains(S(u"<font color=\"#000000\"> </font>")));
    // Newest first.
    EXPECT_LT(html.indexOf(S(u">B5<")), html.indexOf(S(u">B1<")));
}

// A real order and an emulated one (its order in the virtual book) in the open orders and in the history: the page
// of each kind of run lists and counts only that run's.
TEST_F(WebPage, EachKindOfRunShowsOnlyItsOwnOrders)
{
    SLPumpBalance.set({S(u"USDT")});
    openOrder(u"R1", u"01.02.2026 10:00:00", u"LTC/BTC", u"buy", u"---");
    openOrder(u"v1", u"02.02.2026 10:00:00", u"LTC/BTC", u"buy", u"---");
    history(1, u"Да", u"'10'", u"'11'");
    history(2, u"Да", u"'10'", u"'9'");
    for (const char16_t* id : {u"v1", u"B2"})
        database().execute(S(u"insert into VIRTUALORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, KIND, PRICE, "
                             u"QUANTITY, STATE, PUMP, PLACED) values ('%1', 'LTC/BTC', 'EXMO', 'buy', 'limit', '0.1', "
                             u"'1', 'open', 'false', '18.02.2021 10:00:00')")
                               .arg(S(id)));
    for (const testsupport::RunKind& c : testsupport::RunKinds) {
        SCOPED_TRACE(c.what);
        testsupport::showRunKind(c);
        const QString orders = page(3);
        EXPECT_EQ(rowsWith(orders, S(u">R1<")).size(), c.emulation ? 0 : 1);
        EXPECT_EQ(rowsWith(orders, S(u">v1<")).size(), c.emulation ? 1 : 0);
        const QString history = page(4);
        EXPECT_EQ(rowsWith(history, S(u">B1<")).size(), c.emulation ? 0 : 1);
        EXPECT_EQ(rowsWith(history, S(u">B2<")).size(), c.emulation ? 1 : 0);
        EXPECT_TRUE(history.contains(S(u"<center><b>1 ордер</b>"))) << "the count is the run's own";
        EXPECT_TRUE(history.contains(c.emulation ? S(u"Отрицательных: 1") : S(u"Положительных: 1")));
    }
    testsupport::endRunKinds();
}

// Every page says that the run it shows is an emulation, as the main window's caption does.
TEST_F(WebPage, EveryPageSaysWhenTheRunIsAnEmulation)
{
    for (const testsupport::RunKind& c : testsupport::RunKinds) {
        SCOPED_TRACE(c.what);
        testsupport::showRunKind(c);
        for (int number = 0; number <= 6; ++number) {
            SCOPED_TRACE(number);
            const QString html = page(number);
            EXPECT_EQ(html.contains(S(u"Эмуляция: покупка\\продажа ордеров виртуальная")), c.emulation);
            EXPECT_EQ(html.contains(S(u" | Web сервер - Эмуляция</title>")), c.emulation);
        }
    }
    testsupport::endRunKinds();
}

TEST_F(WebPage, HistoryWithoutSalesSaysSo)
{
    const QString html = page(4);
    EXPECT_TRUE(html.contains(S(u"<center><b>нет ордеров</b> | Нет проданных ордеров </center>")));
    EXPECT_FALSE(html.contains(Refresh));
}

TEST_F(WebPage, PricesFromTheBoard)
{
    SLValutnayaParaTrade.set({S(u"LTC/BTC"), S(u"ETH/BTC")});
    PriceBoard& board = priceBoard();
    board.addRow(S(u"LTC/BTC"));
    board.addRow(S(u"ETH/BTC"));
    board.setColour(S(u"lblLTC_BTC"), 13669470);
    board.setCaption(S(u"lblLTC_BTCbuy"), S(u"↑0.0035"));
    board.setColour(S(u"lblLTC_BTCbuy"), 255);
    board.setCaption(S(u"lblLTC_BTCsell"), S(u"↓0.0036"));
    board.setColour(S(u"lblLTC_BTCsell"), 65280);
    board.setCaption(S(u"lblLTC_BTCfreez"), S(u"0.001"));
    board.setCaption(S(u"lblLTC_BTCshort"), S(u"0.002"));
    board.setCaption(S(u"lblLTC_BTCprofit"), S(u"1.5%"));
    const QString html = page(5);
    const QString c = S(u"<td style=\"text-align: center;\">");
    const QString ltc = S(u"<tr>") + c + S(u"<font color=\"#%1\">LTC/BTC</font></td>").arg(colours::colourHex(u"13669470")) +
                        c + S(u"<font color=\"#FF0000\">&#8593 0.0035</font></td>") + c +
                        S(u"<font color=\"#00FF00\">&#8595 0.0036</font></td>") + c + S(u"0.001</td>") + c +
                        S(u"</td>") + c + S(u"<font color=\"#FF0000\">0.002</font></td>") + c +
                        S(u"<font color=\"#00FF00\"></font></td>") + c + S(u"<font color=\"#000000\"></font></td>") +
                        c + S(u"<font color=\"#000000\">1.5%</font></td>\r\n");
    EXPECT_TRUE(html.contains(ltc)) << html.toStdString();
    EXPECT_TRUE(html.contains(S(u"<font color=\"black\">ETH/BTC</font>")));
    EXPECT_TRUE(html.contains(S(u"<b>Профит</b></td></tr>")));
}

// Texts from the exchange and the database are page text, never markup: a script in one would run with the
// page's own authority (its Start/Stop token).
TEST_F(WebPage, TextsFromOutsideAreEscaped)
{
    openOrder(u"<script>alert(1)</script>", u"01.02.2026 10:00:00", u"LTC/BTC", u"buy", u"---");
    const QString orders = page(3);
    EXPECT_FALSE(orders.contains(S(u"<script>")));
    EXPECT_TRUE(orders.contains(S(u"&lt;script&gt;alert(1)&lt;/script&gt;")));

    SLValutnayaParaTrade.set({S(u"LTC/BTC")});
    priceBoard().addRow(S(u"LTC/BTC"));
    priceBoard().setCaption(S(u"lblLTC_BTCbuy"), S(u"↑<img src=x>"));
    const QString prices = page(5);
    EXPECT_FALSE(prices.contains(S(u"<img")));
    EXPECT_TRUE(prices.contains(S(u"&#8593 &lt;img src=x&gt;")));

    // The newest version the service database names and the status texts.
    RemoteVersion.set(S(u"2.0<script>alert(1)</script>"));
    MainStatus.write([](MainStatusTexts& s) {
        s.lblNewVersionVisible = true;
        s.panels[3] = S(u"<i>ping</i>");
        s.lblMyBalanceAll = S(u"<b onclick=x>1</b>");
    });
    const QString status = page(0);
    RemoteVersion.set({});
    EXPECT_FALSE(status.contains(S(u"<script>")));
    EXPECT_TRUE(status.contains(S(u"Доступна новая версия: 2.0&lt;script&gt;alert(1)&lt;/script&gt;</span>")));
    EXPECT_TRUE(status.contains(S(u"Пинг до API EXMO: &lt;i&gt;ping&lt;/i&gt;</td>")));
    EXPECT_TRUE(status.contains(S(u"<tr><td>&lt;b onclick=x&gt;1&lt;/b&gt;</td></tr>")));
}

// A day-log line keeps the markup the log writer makes; whatever else a routine wrote into its own text (a pair name
// from an exchange or a settings file) is shown as text.
TEST_F(WebPage, LogLinesKeepOnlyTheLogsOwnMarkup)
{
    const struct
    {
        const char16_t* line;
        const char16_t* shown;
    } cases[] = {
        {u"<font color=\"#000000\" size=\"3\" face=\"Times New Roman\"><b><i>12:00 ОШИБКА</i></b></font><br>",
         u"<font color=\"#000000\" size=\"3\" face=\"Times New Roman\"><b><i>12:00 ОШИБКА</i></b></font><br>"},
        {u"<font color=\"000000\" size=\"3\" face=\"Arial\"><hr></font>",
         u"<font color=\"000000\" size=\"3\" face=\"Arial\"><hr></font>"},
        {u"<font color=\"#000000\" size=\"3\" face=\"Arial\">12:00 По валютной паре <svg/onload=alert()> в "
         u"ордерах</font><br>",
         u"<font color=\"#000000\" size=\"3\" face=\"Arial\">12:00 По валютной паре &lt;svg/onload=alert()&gt; в "
         u"ордерах</font><br>"},
        {u"Справка: <a href=\"https://help.example/x?a=1\" target=\"_blank\">https://help.example</a> <a "
         u"href=\"mailto:a@b.c\">a@b.c</a>",
         u"Справка: <a href=\"https://help.example/x?a=1\" target=\"_blank\">https://help.example</a> <a "
         u"href=\"mailto:a@b.c\">a@b.c</a>"},
        {u"<a href=\"javascript:alert(1)\">x</a>", u"&lt;a href=\"javascript:alert(1)\"&gt;x</a>"},
        {u"<b onmouseover=alert(1)>x</b> <font color=\"#000000\" size=\"3\" face=\"A\" onload=x>",
         u"&lt;b onmouseover=alert(1)&gt;x</b> &lt;font color=\"#000000\" size=\"3\" face=\"A\" onload=x&gt;"},
        {u"a > b &amp; <br/> <script>", u"a &gt; b &amp; &lt;br/&gt; &lt;script&gt;"},
    };
    QDir().mkpath(QFileInfo(testsupport::dayLogPath()).absolutePath());
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.line).toStdString());
        QFile file(testsupport::dayLogPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(codec::toCp1251(S(c.line)) + "\r\n");
        file.close();
        EXPECT_TRUE(page(1).contains(S(u"\r\n") + S(c.shown) + S(u"\r\n"))) << page(1).toStdString();
    }
}

TEST_F(WebPage, BalancesHonourTheHiddenRows)
{
    ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC")});
    ViewBalanceStore.set(S(u"BTC"), S(u"0.5"), S(u"0.1"));
    ViewBalanceStore.set(S(u"LTC"), S(u"0"), S(u"0"));
    const QString btc = S(u"<tr><td style=\"text-align: center;\">BTC</td><td style=\"text-align: center;\">0.5</td>"
                          u"<td style=\"text-align: center;\">0.1</td>\r\n");
    QString html = page(6);
    EXPECT_TRUE(html.contains(btc));
    EXPECT_TRUE(html.contains(S(u">LTC<")));
    EXPECT_TRUE(html.contains(S(u"</tr></tbody></table>")));
    // With the setting on, the balance window's row visibility decides: no row was laid out as shown.
    SetConfValue(conf::section::core, conf::key::NoVisibleNullBalance, u"true");
    html = page(6);
    EXPECT_FALSE(html.contains(S(u">LTC<")));
    EXPECT_FALSE(html.contains(S(u">BTC<")));
}

TEST_F(WebPage, FailedCountLogsAndBuildsWithoutRows)
{
    database().execute(S(u"drop table OPENORDERS"));
    const QString html = page(3);
    EXPECT_TRUE(html.contains(S(u"</tr></tbody></table>")));
    bool tagged = false;
    for (const QString& line : testsupport::dayLogTexts())
        tagged = tagged || line.contains(S(u"функция: GetWebServerGenerate"));
    EXPECT_TRUE(tagged);
}

} // namespace
