// The booking of market orders: the trade lookup and the fill per exchange, the market sale of a bought row with its
// reports and freezing, the market buy's row and BNB notices, the pump market orders and emulation.

#include <gtest/gtest.h>

#include "FakeExchange.h"
#include "LogAssert.h"
#include "OrderCreateFixture.h"
#include "exchanges/orders/OrderTableHooks.h"
#include "positions/Announcement.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/ordercreate/OrderCreate.h"

#include <QtCore/qregularexpression.h>

#include <algorithm>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;
using testsupport::FakePlacement;
using testsupport::S;
using Inputs = ordercreate::Inputs;

class OrderCreateMarket : public OrderCreateTest
{
protected:
    OrderCreateMarket()
    {
        OrderBookingHooks hooks;
        hooks.freezingValutnayaPara = [this](const QString& pair, const QString& birza) {
            m_frozen << pair + u'|' + birza;
        };
        hooks.getProfitOrderSell = [this](const QString& sellId, const QString& idNumber, const QString&,
                                          const QString&, const QString&) {
            m_profitAsked << sellId + u'|' + idNumber;
            return m_profit;
        };
        hooks.getProfitOrderSellProcent = [](const QString&, const QString&, const QString&, const QString&,
                                             const QString&) { return S(u"-12.50"); };
        hooks.getStopLossPriceOrder = [](const QString& type, const QString& price, const QString&, const QString&,
                                         bool, const QString&) { return S(u"sl:") + type + u':' + price; };
        hooks.getPumpStreamPrice = [this](const QString&, const QString&, const QString&) { return m_stream; };
        hooks.orderCreatePumpPotok = [this](const PumpOrderBooking& o) {
            m_pump << QStringList{o.threadName, o.orderIdOrBuyId, o.pair, o.idNumber, o.orderId, o.birza,
                                  o.amount,     o.type,           o.price, o.quantity}
                          .join(u'|');
        };
        hooks.recordEmulatedOrder = [this](fb::Query&, const EmulatedOrder& o) {
            m_emulated << QStringList{o.orderId, o.pair, o.birza, o.side, o.price, o.quantity,
                                      o.market ? S(u"market") : S(u"limit"), o.pump ? S(u"pump") : S(u"main")}
                              .join(u'|');
        };
        setOrderBookingHooks(hooks);
        setOpenOrdersDelHook([this](const QString& id, const QString& pair, const QString& birza) {
            m_deleted << id + u'|' + pair + u'|' + birza;
        });
        setAnnouncementSenders({[this](const QString& text) {
                                    m_vk << text;
                                    return S(u"ok");
                                },
                                [this](const QString& text) {
                                    m_telegram << text;
                                    return S(u"ok");
                                }});
        MarketOrderActive = true; // market orders go out at price "0"
        CountErrorAPI = 0;
        http::clearRecordedWaits();
    }
    ~OrderCreateMarket() override
    {
        setOrderBookingHooks({});
        setOpenOrdersDelHook({});
        setAnnouncementSenders({});
        priceBoard().clear();
        OrderCreateOK = false;
        CountOrderBuyOpen = 0;
        CountErrorAPI = 0;
        CountErrorAPIPump = 0;
        CountErrorAPIOrder = 0;
        RequestError = false;
        RequestErrorPump = false;
        HomeForm.MarketSellEnabled = false;
    }

    // The fake of the dialect with LTC/BTC on tick 4 and step 1 digits; the next placement fills at the ticker
    // (bid 0.0040, ask 0.0042).
    void onExchange(ExchangeDialect dialect)
    {
        startFake(dialect);
        LastNonce = 0;
        const QString birza = exchangeName(dialect);
        pairRows(birza);
        if (dialect != ExchangeDialect::Yobit)
            sql(S(u"update %1_LIMITS set TICKSIZE = '0.00010000', STEPSIZE = '0.10000000'").arg(birza));
        sql(S(u"update PRICEALLVALUTNAYAPARA set BUY = '0.0040', SELL = '0.0042'"));
        sql(S(u"update VALUTNAYAPARA set PROCENTSELL = '2.5', VKSTOPLOSS = 'да', TELSTOPLOSS = 'да', "
              "NOTBUYNOWAFTERSELL = 'нет', SHORTENABLE = 'нет'"));
        m_fake->edit([](testsupport::FakeState& s) {
            s.tickers["LTC/BTC"] = {"0.0040", "0.0042", "0.0041"};
            s.placements = {FakePlacement::Fill};
        });
        m_fake->clearRequests();
    }

    // A bought row of the bot whose sell order 888 stands; its IDNUMBER.
    QString boughtRow(const QString& birza)
    {
        sql(S(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, ORDERSELLS, "
              "PROCENTSELL, SUMMASELL, SELL, SUMM, ORDERIDSELL, TYPERECORDS, TYPEPOSITION, DATETIMELOCAL, BIRZA, "
              "KOMISSIYA, STOPLOSS, TRAILINGPRICE, SELLYES, PUMP) values ('777', '18.02.2021 10:00:00', 'LTC/BTC', '0.5', '0.0050', "
              "'buy', '0.0025', '2,5', '0,00512500', 'Да', ' ', '888', 'ботом', 'long', '18.02.2021 13:00:00', '%1', '0,2', '0.0045', "
              "'0', 'Нет', 'Нет')")
                .arg(birza));
        return database().scalar(S(u"select max(IDNUMBER) from ORDERBUY"));
    }

    Inputs market(ExchangeDialect dialect, const QString& type, const QString& row = {}) const
    {
        Inputs in = order(type, S(u"0.5"), S(u"0"));
        in.InNameBirza = exchangeName(dialect);
        in.InOrderIDBuy = row;
        return in;
    }

    // The columns of the ORDERBUY rows that match `where`, Null as "<null>", joined by "|".
    QStringList rows(const QString& columns, const QString& where = S(u"1=1"))
    {
        QStringList out;
        const QStringList names = columns.split(u',');
        QStringList parts;
        for (const QString& name : names)
            parts << S(u"coalesce(%1, '<null>')").arg(name.trimmed());
        const QStringList ids = column(S(u"select IDNUMBER from ORDERBUY where %1 order by IDNUMBER").arg(where));
        for (const QString& id : ids)
            out << database().scalar(
                S(u"select %1 from ORDERBUY where IDNUMBER = %2").arg(parts.join(S(u" || '|' || ")), id));
        return out;
    }

    int waitsOf(http::Wait kind) const
    {
        const auto waits = http::recordedWaits();
        return int(std::count_if(waits.begin(), waits.end(), [kind](const http::RecordedWait& w) {
            return w.kind == kind;
        }));
    }

    // The next Binance status requests (GET of the order address) answer with this body; placements go on.
    void statusAnswers(const std::string& body, int times)
    {
        m_fake->failNextOf("GET", "/api/v3/order", times, {FakeFault::Kind::Status, 200, body, {}});
    }

    QString lastOrderId() const { return QString::number(m_fake->state().nextOrderId - 1); }

    QStringList m_frozen;
    QStringList m_profitAsked;
    QStringList m_pump;
    QStringList m_emulated;
    QStringList m_deleted;
    QStringList m_vk;
    QStringList m_telegram;
    double m_profit = -0.0005;
    QString m_stream;
};

TEST_F(OrderCreateMarket, ASaleReadsEachExchangesFillAndClosesTheBoughtRow)
{
    const struct
    {
        ExchangeDialect dialect;
        const char* price;
        const char* summ;
    } cases[] = {
        {ExchangeDialect::Exmo, "0.0040", "0,00200000"},
        {ExchangeDialect::Binance, "0.00400000", "0,00200000"},
        {ExchangeDialect::Hitbtc, "0.0040", "0,002"},
        {ExchangeDialect::Kuna, "0.0040", "0,002"},
    };
    for (const auto& c : cases) {
        const QString birza = exchangeName(c.dialect);
        SCOPED_TRACE(birza.toStdString());
        onExchange(c.dialect);
        const QString row = boughtRow(birza);
        m_frozen.clear();
        m_deleted.clear();
        m_vk.clear();
        const QStringList before = logLines();

        place(market(c.dialect, S(u"market_sell"), row));

        const QString id = lastOrderId();
        EXPECT_TRUE(OrderCreateOK);
        EXPECT_EQ(rows(S(u"ORDERID,QUANTITY,PRICE,TYPEORDER,ORDERSELLS,PROCENTSELL,SUMMASELL,SELL,SUMM,ORDERIDSELL,"
                         "TYPERECORDS,BIRZA,STOPLOSS,SELLYES,PUMP"),
                       S(u"IDNUMBER = %1").arg(row)),
                  QStringList{S(u"777|0.5|0.0050|market_sell|0.0025|2,5|0,00512500|Да|%1|%2|ботом|%3|0.0045|Да|Нет")
                                  .arg(QString::fromLatin1(c.summ), id, birza)});
        const QString line = S(u"STOP LOSS! Продан ордер 777 (0.5 LTC по цене %1 BTC на сумму 0.00200000 BTC) Профит "
                               "-0.00050000 BTC | -12.50 %")
                                 .arg(QString::fromLatin1(c.price));
        const QStringList lines = logLines().mid(before.size());
        EXPECT_TRUE(lines.contains(line)) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.contains(S(u"STOP LOSS! продажа ордера принесла убыток, замораживаем валютную пару LTC/BTC")));
        EXPECT_EQ(m_frozen, QStringList{S(u"LTC/BTC|") + birza});
        EXPECT_EQ(m_deleted, QStringList{id + S(u"|LTC/BTC|") + birza});
        QString message = line;
        message.replace(S(u") Профит "), S(u")\n\nПрофит "));
        EXPECT_EQ(m_vk, QStringList{message});
        EXPECT_EQ(m_telegram.last(), message);
        EXPECT_EQ(m_profitAsked.last(), id + u'|' + row);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from VALUTNAYAPARA"));
        sql(S(u"delete from PRICEALLVALUTNAYAPARA"));
        sql(S(u"delete from %1_LIMITS").arg(birza));
    }
    // A sale's lookup waits PauseAPI twice before it asks.
    EXPECT_GE(waitsOf(http::Wait::PauseApi), 8);
}

TEST_F(OrderCreateMarket, ASaleMarksTheBoardAndFreezesByTheSettings)
{
    onExchange(ExchangeDialect::Exmo);
    const QString row = boughtRow(S(u"EXMO"));
    PriceBoard& board = priceBoard();
    const QString cell = PriceBoard::rowName(Pair);
    board.addRow(Pair);
    board.addCell(cell + S(u"trailingstop"));
    board.addCell(cell + S(u"profit"));
    board.setColour(cell, 777);

    const struct
    {
        const char* name;
        double profit;
        const char* freezeAll;
        const char* minusProfit;
        const char* notBuyAfterSell;
        QStringList freezeLines;
    } cases[] = {
        {"profit exactly 0 freezes", 0.0, "false", "true", "нет",
         {S(u"STOP LOSS! продажа ордера принесла убыток, замораживаем валютную пару LTC/BTC")}},
        {"a loss with the loss rule off", -1.0, "false", "false", "нет", {}},
        {"a gain", 0.001, "false", "true", "нет", {}},
        {"always, without the loss test", 0.001, "true", "true", "нет",
         {S(u"STOP LOSS! в настройке бота установлен параметр \"Всегда замораживать валютную пару после срабатывания "
             "StopLoss\", замораживаем валютную пару LTC/BTC")}},
        {"after every sale, again after the loss", -1.0, "false", "true", "да",
         {S(u"STOP LOSS! продажа ордера принесла убыток, замораживаем валютную пару LTC/BTC"),
          S(u"В настройке бота установлен параметр \"Заморозка валютной пары после продажи\", замораживаем валютную "
            "пару LTC/BTC")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_profit = c.profit;
        conf(conf::section::core, conf::key::StopLossFreezAll, QString::fromLatin1(c.freezeAll));
        conf(conf::section::core, conf::key::StopLossMinusProfit, QString::fromLatin1(c.minusProfit));
        sql(S(u"update VALUTNAYAPARA set NOTBUYNOWAFTERSELL = '%1'").arg(QString::fromUtf8(c.notBuyAfterSell)));
        sql(S(u"update ORDERBUY set TYPEORDER = 'buy', SELLYES = 'Нет'"));
        m_fake->edit([](testsupport::FakeState& s) { s.placements = {FakePlacement::Fill}; });
        m_frozen.clear();
        const QStringList before = logLines();

        place(market(ExchangeDialect::Exmo, S(u"market_sell"), row));

        EXPECT_TRUE(OrderCreateOK);
        QStringList freezes;
        for (const QString& l : logLines().mid(before.size()))
            if (l.contains(S(u"замораживаем")))
                freezes << l;
        EXPECT_EQ(freezes, c.freezeLines);
        EXPECT_EQ(m_frozen.size(), c.freezeLines.size());
    }
    EXPECT_EQ(board.colour(cell), 0);
    EXPECT_EQ(board.caption(cell + S(u"trailingstop")), S(u"---"));
    EXPECT_EQ(board.caption(cell + S(u"profit")), S(u"---"));
    EXPECT_EQ(board.colour(cell + S(u"profit")), 255);
}

TEST_F(OrderCreateMarket, BinanceAsksAgainAfterAnAnswerWithCodeUpToTheRepeatCount)
{
    onExchange(ExchangeDialect::Binance);
    const QString row = boughtRow(S(u"BINANCE"));
    const std::string notYet = R"({"code":-2013,"msg":"Order does not exist."})";

    // First answer and two rechecks hold "code"; the third recheck gives the order.
    statusAnswers(notYet, 3);
    place(market(ExchangeDialect::Binance, S(u"market_sell"), row));
    EXPECT_TRUE(OrderCreateOK);
    EXPECT_EQ(waitsOf(http::Wait::FiveSeconds), 3);
    EXPECT_EQ(rows(S(u"SUMM,SELLYES")), QStringList{S(u"0,00200000|Да")});
    EXPECT_EQ(CountErrorAPI.load(), 0);
    const QStringList lines = logLines();
    EXPECT_EQ(lines.filter(S(u"ОШИБКА API! Отправка повторного запроса")).size(), 2);
    // The answers go to the log file only, never to the screen.
    EXPECT_EQ(lines.filter(S(u"ServerOtvetDebug = ")).size(), 1);
    EXPECT_EQ(lines.filter(S(u"HystoryOrder = ")).size(), 1);
}

TEST_F(OrderCreateMarket, AnUnreadableFillBooksAnEmptyAmountAndCountsAsALoss)
{
    onExchange(ExchangeDialect::Binance);
    const QString row = boughtRow(S(u"BINANCE"));
    m_profit = 5; // never asked: the amount is unknown
    statusAnswers(R"({"code":-2013,"msg":"Order does not exist."})", 50);

    place(market(ExchangeDialect::Binance, S(u"market_sell"), row));

    EXPECT_TRUE(OrderCreateOK);
    EXPECT_FALSE(RequestError.load()); // the sale happened: no caller may send it again
    EXPECT_EQ(rows(S(u"TYPEORDER,SELL,SUMM,ORDERIDSELL,SELLYES")),
              QStringList{S(u"market_sell|Да||%1|Да").arg(lastOrderId())});
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(S(u"ОШИБКА! Не удалось узнать цену и сумму исполнения ордера %1 по рынку (LTC/BTC, "
                                 "0.5 LTC): сумма в БД не записана")
                                   .arg(lastOrderId())));
    EXPECT_TRUE(lines.contains(
        S(u"STOP LOSS! Продан ордер 777 (0.5 LTC по цене  BTC на сумму  BTC) Профит 0.00000000 BTC | 0.00 %")));
    EXPECT_TRUE(m_profitAsked.isEmpty());
    EXPECT_EQ(m_frozen.size(), 1);
}

TEST_F(OrderCreateMarket, StopOrAManualActionDuringTheLookupStillBooksTheSale)
{
    onExchange(ExchangeDialect::Exmo);
    const QString row = boughtRow(S(u"EXMO"));
    // The sale stands on the exchange once accepted: the bot stopped and a manual sale holding the thread must not
    // end its lookup, even after a failed pass.
    BotRunning = false;
    HomeForm.MarketSellEnabled = true;
    m_fake->failNext("/v1/order_trades", 1, {FakeFault::Kind::Status, 502, "bad gateway", {}});

    place(market(ExchangeDialect::Exmo, S(u"market_sell"), row));

    EXPECT_EQ(m_fake->requestsTo("/v1/order_trades").size(), 2u);
    EXPECT_EQ(rows(S(u"SELLYES,SUMM")), QStringList{S(u"Да|0,00200000")});
    EXPECT_EQ(logLines().filter(S(u"ОШИБКА API! Отправка повторного запроса. Ответ сервера: ")).size(), 1)
        << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(OrderCreateOK);
}

TEST_F(OrderCreateMarket, ABuyInsertsItsRowWithTheFillAndTheBnbNoticesOnlyWhenOn)
{
    onExchange(ExchangeDialect::Binance);
    KomissiyaBirza = 0.075;
    conf(conf::section::autobuyBNB, conf::key::NotificationVK, u"true");
    conf(conf::section::autobuyBNB, conf::key::NotificationTel, u"true");
    // No SMS account is set: the sender's refusal shows that the SMS was tried, and its answer is logged again.
    conf(conf::section::autobuyBNB, conf::key::NotificationSMS, u"true");
    const QString noSms = S(u"ОШИБКА отправки SMS! Не заполнен API_ID или номер телефона");
    for (const char* enable : {"false", "true"}) {
        SCOPED_TRACE(enable);
        conf(conf::section::autobuyBNB, conf::key::Enable, QString::fromLatin1(enable));
        m_fake->edit([](testsupport::FakeState& s) { s.placements = {FakePlacement::Fill}; });
        m_vk.clear();
        m_telegram.clear();
        sql(S(u"delete from ORDERBUY"));
        const qsizetype linesBefore = logLines().size();

        place(market(ExchangeDialect::Binance, S(u"market_buy")));

        EXPECT_TRUE(OrderCreateOK);
        const QString id = lastOrderId();
        const QStringList row =
            rows(S(u"ORDERID,DATETIME,VALUTNAYAPARA,QUANTITY,PRICE,TYPEORDER,ORDERSELLS,PROCENTSELL,SUMMASELL,SELL,"
                   "SUMM,ORDERIDSELL,TYPERECORDS,TYPEPOSITION,DATETIMELOCAL,BIRZA,KOMISSIYA,STOPLOSS,TRAILINGPRICE,"
                   "SELLYES,PUMP,STARTORDERBUYPRICE,TYPEPUMP,FIRSTSELL"));
        ASSERT_EQ(row.size(), 1);
        const QStringList columns = row.front().split(u'|');
        ASSERT_EQ(columns.size(), 24);
        // The ask 0.0042 filled 0.5: 0.0021 paid; the planned sell 2.5 % above.
        const QStringList expected{id,
                                   columns.at(1),
                                   S(u"LTC/BTC"),
                                   S(u"0.5"),
                                   S(u"0.00420000"),
                                   S(u"market_buy"),
                                   S(u"0.00210000"),
                                   S(u"2,5"),
                                   S(u"0,00430500"),
                                   S(u"Нет"),
                                   S(u" "),
                                   S(u"<null>"),
                                   S(u"ботом"),
                                   S(u"long"),
                                   columns.at(14),
                                   S(u"BINANCE"),
                                   S(u"0,075"),
                                   S(u"sl:market_buy:0.00420000"),
                                   S(u"0"),
                                   QString(),
                                   S(u"Нет"),
                                   S(u"0.0040"),
                                   S(u"<null>"),
                                   S(u"<null>")};
        EXPECT_EQ(columns, expected);
        // The time columns are timestamps: the exchange's time and the local booking time.
        EXPECT_EQ(database().scalar(S(u"select count(*) from ORDERBUY where DATETIME = '%1'").arg(TimeBirza.get())),
                  S(u"1"));
        EXPECT_TRUE(QRegularExpression(S(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")).match(columns.at(14)).hasMatch())
            << columns.at(14).toStdString();
        const QString tail = S(u"%1 (0.5 LTC по цене 0.00420000 BTC на сумму 0.00210000 BTC по позиции long)").arg(id);
        EXPECT_TRUE(logLines().contains(S(u"Куплен ордер по рынку ") + tail));
        const QStringList notices =
            QString::fromLatin1(enable) == u"true" ? QStringList{S(u"Автопокупка BNB. Куплен ордер по рынку ") + tail}
                                                  : QStringList{};
        EXPECT_EQ(m_vk, notices);
        EXPECT_EQ(m_telegram, notices);
        EXPECT_EQ(logLines().mid(linesBefore).filter(noSms).size(), notices.isEmpty() ? 0 : 2);
    }
    KomissiyaBirza = 0;
}

// A market buy that took the book in several trades: its price is their quantity-weighted average and its amount
// what they cost together, never the first trade's price. EXMO's order_trades and Kuna's trades as documented.
TEST_F(OrderCreateMarket, ABuyFilledInSeveralTradesIsBookedAtTheirAveragePrice)
{
    const struct Case
    {
        ExchangeDialect dialect;
        std::string path;
        const char* answer; // %1: the order's id
    } cases[] = {
        {ExchangeDialect::Exmo, "/v1/order_trades",
         R"({"type":"buy","in_currency":"LTC","in_amount":"0.5","out_currency":"BTC","out_amount":"0.00215",)"
         R"("trades":[{"trade_id":1,"date":1613663000,"type":"buy","pair":"LTC_BTC","order_id":%1,)"
         R"("quantity":0.2,"price":0.004,"amount":0.0008},{"trade_id":2,"date":1613663000,"type":"buy",)"
         R"("pair":"LTC_BTC","order_id":%1,"quantity":0.3,"price":0.0045,"amount":0.00135}]})"},
        {ExchangeDialect::Kuna, "/api/v2/trades/my",
         R"([{"id":41,"price":"0.004","volume":"0.2","funds":"0.0008","market":"ltcbtc",)"
         R"("created_at":"2021-02-18T15:51:58+00:00","side":"bid","order_id":%1},)"
         R"({"id":42,"price":"0.0045","volume":"0.3","funds":"0.00135","market":"ltcbtc",)"
         R"("created_at":"2021-02-18T15:51:58+00:00","side":"bid","order_id":%1}])"},
    };
    for (const Case& c : cases) {
        const QString birza = exchangeName(c.dialect);
        SCOPED_TRACE(birza.toStdString());
        onExchange(c.dialect);
        const QString id = QString::number(m_fake->state().nextOrderId);
        m_fake->failNext(c.path, 1,
                         {FakeFault::Kind::Status, 200, QString::fromLatin1(c.answer).arg(id).toStdString(), {}});

        place(market(c.dialect, S(u"market_buy")));

        EXPECT_TRUE(OrderCreateOK);
        EXPECT_EQ(lastOrderId(), id);
        EXPECT_EQ(rows(S(u"ORDERID,PRICE,ORDERSELLS")), QStringList{id + S(u"|0.0043|0.00215000")});
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from VALUTNAYAPARA"));
        sql(S(u"delete from PRICEALLVALUTNAYAPARA"));
        sql(S(u"delete from %1_LIMITS").arg(birza));
    }
}

TEST_F(OrderCreateMarket, PumpOrdersGoToThePumpBookingAndABuyPlacesItsSellAboveTheFill)
{
    onExchange(ExchangeDialect::Binance);
    m_fake->edit([](testsupport::FakeState& s) { s.tickers["LTC/BTC"] = {"99", "100", "99.5"}; });
    sql(S(u"update PRICEALLVALUTNAYAPARA set MAX_PRICE = '1000000'"));
    const auto pump = [this](const QString& type, const QString& row = {}) {
        Inputs in = market(ExchangeDialect::Binance, type, row);
        in.InPumpOrder = true;
        in.InTypePumpPotok = S(u"Pump0_100");
        return in;
    };

    // The first trade answer fails: the pump's own counter and log take the resend.
    m_fake->failNextOf("GET", "/api/v3/order", 1, {FakeFault::Kind::Status, 502, "bad gateway", {}});
    const qsizetype mainBefore = logLines().size();
    place(pump(S(u"market_buy")));

    EXPECT_EQ(pumpLines().filter(S(u"Pump0_100. ОШИБКА API! Отправка повторного запроса. Ответ сервера: ")).size(), 1);
    EXPECT_TRUE(logLines().mid(mainBefore).filter(S(u"ОШИБКА API! Отправка повторного запроса")).isEmpty());
    EXPECT_EQ(CountErrorAPIPump.load(), 0);
    const QString buyId = QString::number(m_fake->state().nextOrderId - 2);
    EXPECT_TRUE(OrderCreateOK);
    EXPECT_TRUE(rows(S(u"ORDERID")).isEmpty());
    // The buy and its follow-up sell, 0.85 % above the fill, both booked by the pump booking.
    ASSERT_EQ(m_pump.size(), 2);
    EXPECT_EQ(m_pump.front(), S(u"Pump0_100|%1|LTC/BTC|||BINANCE|50.00000000|market_buy|100.00000000|0.5").arg(buyId));
    EXPECT_TRUE(m_pump.at(1).contains(S(u"|sell|100.85"))) << m_pump.at(1).toStdString();
    const QStringList history =
        column(S(u"select HISTORY from ORDERCREATE_HISTORY where TYPEORDER = 'sell'"));
    ASSERT_EQ(history.size(), 1);
    EXPECT_TRUE(history.front().contains(S(u"InPrice=100.85000000\rInType=sell\rInOrderIDBuy=") + buyId))
        << history.front().toStdString();
    EXPECT_TRUE(history.front().contains(S(u"InPumpOrder=True")));

    // A pump sale: no row of the bot is touched, no stop-loss message here.
    const QString row = boughtRow(S(u"BINANCE"));
    m_pump.clear();
    m_fake->edit([](testsupport::FakeState& s) { s.placements = {FakePlacement::Fill}; });
    place(pump(S(u"market_sell"), row));
    const QString saleId = lastOrderId();
    EXPECT_EQ(m_pump, QStringList{S(u"Pump0_100|%1|LTC/BTC|%2|%1|BINANCE|49,50000000|market_sell|99.00000000|0.5")
                                      .arg(saleId, row)});
    EXPECT_EQ(rows(S(u"TYPEORDER,SELLYES")), QStringList{S(u"buy|Нет")});
    EXPECT_TRUE(m_vk.isEmpty());
    EXPECT_TRUE(m_deleted.isEmpty());
}

TEST_F(OrderCreateMarket, EmulatedOrdersFillAtTheStoredPricesWithoutAnyRequest)
{
    onExchange(ExchangeDialect::Exmo);
    const QString row = boughtRow(S(u"EXMO"));
    EmulationMode = true;

    place(market(ExchangeDialect::Exmo, S(u"market_sell"), row));
    place(market(ExchangeDialect::Exmo, S(u"market_buy")));

    EXPECT_TRUE(m_fake->requests().empty());
    const QStringList ids = column(S(u"select ORDERIDSELL from ORDERBUY where IDNUMBER = %1").arg(row)) +
                            column(S(u"select ORDERID from ORDERBUY where TYPEORDER = 'market_buy'"));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_TRUE(ids.at(0).startsWith(u's'));
    EXPECT_TRUE(ids.at(1).startsWith(u'b'));
    EXPECT_EQ(rows(S(u"TYPEORDER,SUMM,SELLYES,PRICE,ORDERSELLS")),
              (QStringList{S(u"market_sell|0,00200000|Да|0.0050|0.0025"),
                           S(u"market_buy| ||0.0042|0.00210000")}));
    EXPECT_EQ(m_emulated, (QStringList{ids.at(0) + S(u"|LTC/BTC|EXMO|sell|0.0040|0.5|market|main"),
                                       ids.at(1) + S(u"|LTC/BTC|EXMO|buy|0.0042|0.5|market|main")}));
    EXPECT_TRUE(logLines().contains(
        S(u"STOP LOSS! Продан ордер 777 (0.5 LTC по цене 0.0040 BTC на сумму 0.00200000 BTC) Профит -0.00050000 BTC "
          "| -12.50 %")));

    // A pump buy takes its stream's price; without one the pump ends.
    EmulationMode = false;
    PumpEmulationMode = true;
    Inputs pump = market(ExchangeDialect::Exmo, S(u"market_buy"));
    pump.InPumpOrder = true;
    pump.InTypePumpPotok = S(u"Pump0_100");
    const qsizetype pumpBefore = pumpLines().size();
    place(pump);
    EXPECT_FALSE(OrderCreateOK);
    EXPECT_TRUE(m_pump.isEmpty());
    EXPECT_TRUE(pumpLines().mid(pumpBefore).contains(
        S(u"Pump0_100. (ЭМУЛЯТОР) ОШИБКА! не удалось найти цену покупки для LTC/BTC")));
    m_stream = S(u"0.0041");
    place(pump);
    ASSERT_EQ(m_pump.size(), 2); // the buy and its follow-up sell
    EXPECT_TRUE(m_pump.front().endsWith(S(u"|0.00205000|market_buy|0.0041|0.5"))) << m_pump.front().toStdString();
    EXPECT_EQ(m_emulated.filter(S(u"|buy|0.0041|0.5|market|pump")).size(), 1);
    EXPECT_TRUE(m_fake->requests().empty());
}

TEST_F(OrderCreateMarket, ABookingThatFailsOrFindsNoRowEndsWithoutItsReports)
{
    onExchange(ExchangeDialect::Exmo);
    conf(conf::section::autobuyBNB, conf::key::Enable, u"true");
    conf(conf::section::autobuyBNB, conf::key::NotificationVK, u"true");

    // The sold row is not there (a wrong number): nothing is marked, nothing reported.
    place(market(ExchangeDialect::Exmo, S(u"market_sell"), S(u"999")));
    EXPECT_FALSE(OrderCreateOK);
    EXPECT_TRUE(m_vk.isEmpty());
    EXPECT_TRUE(m_frozen.isEmpty());
    EXPECT_TRUE(m_deleted.isEmpty());
    EXPECT_TRUE(logLines().filter(S(u"STOP LOSS!")).isEmpty());

    // The insert of a buy fails.
    sql(S(u"alter table ORDERBUY drop FIRSTSELL"));
    m_fake->edit([](testsupport::FakeState& s) { s.placements = {FakePlacement::Fill}; });
    OrderCreateOK = true;
    place(market(ExchangeDialect::Exmo, S(u"market_buy")));
    EXPECT_FALSE(OrderCreateOK);
    EXPECT_TRUE(m_vk.isEmpty());
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(S(u"ОШИБКА! Не удалось добавить запись в БД о покупке по рынку %1 (0.5 LTC по цене "
                                 "0.0042 BTC на сумму 0.00210000 BTC по позиции long)")
                                   .arg(lastOrderId())))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(S(u"Куплен ордер по рынку")).isEmpty());
}

} // namespace
