// The hand-made sale of a history row against the fake exchange and a real database: the new prices, the price text
// as sent, the refusals, the sale booked on the row, an error answer, a request that failed, and a booking that
// failed after the order was placed.

#include "../exchanges/OrderTestFixture.h"

#include "FakeBuyOrders.h"
#include "LogAssert.h"
#include "SilentEcho.h"
#include "TextLiteral.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/InternetCheck.h"
#include "services/views/WindowCommand.h"
#include "trading/commands/ManualOrderSell.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;
using testsupport::S;
namespace ms = manualordersell;

TEST(ManualOrderSellPrices, PercentAndOwnPriceAndTheTextAsSent)
{
    // 0.0035 * 1.0065 = 0.00352275 and 200 * 1.0065 = 201.3, both written with eight decimals. The
    // percent may carry a % sign and use a decimal comma.
    EXPECT_EQ(ms::newPriceFromPercent(S(u"0.0035"), S(u"0.65%"), S(u"BTC")), S(u"0.00352275 BTC"));
    EXPECT_EQ(ms::newPriceFromPercent(S(u"200"), S(u"0,65"), S(u"USDT")), S(u"201.30000000 USDT"));
    // An own price gets its comma turned into a dot and the currency added, but no zeros. An empty
    // price stays empty, without a lone currency name.
    EXPECT_EQ(ms::newPriceFromOwn(S(u"1,25"), S(u"BTC")), S(u"1.25 BTC"));
    EXPECT_EQ(ms::newPriceFromOwn({}, S(u"BTC")), QString());
    // The text sent loses the currency and is filled up to eight decimals. Longer ones are not
    // cut: 0.123456789 keeps its nine.
    const struct
    {
        const char16_t* shown;
        const char16_t* sent;
    } cases[] = {
        {u"5 BTC", u"5.00000000"},
        {u"0.5 BTC", u"0.50000000"},
        {u"1,25 BTC", u"1.25000000"},
        {u"0.123456789 BTC", u"0.123456789"},
        {u"0.00352275 BTC", u"0.00352275"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.shown).toStdString());
        EXPECT_EQ(ms::sellPriceText(QString::fromUtf16(c.shown), S(u"BTC")), QString::fromUtf16(c.sent));
    }
}

// Sets up one unsold purchase, row 7 with 2 LTC at 0.0035 BTC, and a free balance of exactly 2
// LTC, so a sale of the whole row is just covered.
class ManualOrderSell : public OrderTest
{
protected:
    ManualOrderSell()
    {
        exchange(ExchangeDialect::Exmo);
        m_birza = name(ExchangeDialect::Exmo);
        ArrayCriptovaluta.set({S(u"LTC"), S(u"BTC")});
        ViewBalanceStore.set(S(u"LTC"), S(u"2"), S(u"0"));
        m_db.database().execute(S(u"insert into ORDERBUY (IDNUMBER, ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, "
                                  u"ORDERSELLS, SELL, BIRZA) values (7, 'B7', 'LTC/BTC', '2', '0.0035', '0.007', "
                                  u"'Нет', '%1')")
                                    .arg(m_birza));
    }
    ~ManualOrderSell() override
    {
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set({});
    }

    // A valid input but for the price, so a test that spoils one field knows which check refuses.
    // The shown price is derived by the code under test, as 1,25 becomes 1.25 BTC.
    ms::SellInput own(const QString& price) const
    {
        return {.percentTicked = false,
                .ownTicked = true,
                .ownPrice = price,
                .orderPrice = S(u"0.0035"),
                .quantity = S(u"2"),
                .shownNewPrice = ms::newPriceFromOwn(price, S(u"BTC")),
                .pair = S(u"LTC/BTC"),
                .idNumber = S(u"7"),
                .exchange = m_birza};
    }
    // The columns a sale changes, joined with bars. The tests compare this text before and after
    // to show that the row was left alone.
    QString bookedRow()
    {
        return testsupport::queryRows(m_db.database().admin(),
                                      S(u"select SELL, SELLYES, SUMM, ORDERIDSELL from ORDERBUY where IDNUMBER = 7"))
            .value(0);
    }

    QString m_birza;
};

TEST_F(ManualOrderSell, RefusalsSendNothing)
{
    const QString unsold = bookedRow();
    ms::SellInput none = own(S(u"0.004"));
    none.ownTicked = false; // "своя цена" unticked after typing
    ms::SellInput empty = own({});
    // A text with two dots is no number and gets the same box as an empty price.
    ms::SellInput notANumber = own(S(u"0.0.4"));
    // The price paid is itself refused, so an own price has to be strictly higher.
    ms::SellInput equal = own(S(u"0.0035"));
    // The input is valid; the case's free balance of 1.9 against a quantity of 2 makes the missing
    // 0.1 LTC of the message.
    ms::SellInput lowBalance = own(S(u"0.004"));
    const struct
    {
        const char* what;
        ms::SellInput input;
        double free;
        const char16_t* box;
    } cases[] = {
        {"no option", none, 2, u"Не выбран параметр продажи"},
        {"empty own price", empty, 2, u"Не указана своя цена"},
        {"own price no number", notANumber, 2, u"Не указана своя цена"},
        {"own price equal", equal, 2, u"Своя цена не может быть ниже 0.0035 BTC"},
        {"short of the quantity", lowBalance, 1.9,
         u"На балансе недостаточно средств LTC для выставления ордера на продажу.\r\rНе хватает 0.1 LTC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewBalanceStore.set(S(u"LTC"), QString::number(c.free), S(u"0"));
        m_ui.clear();
        m_fake->clearRequests();
        EXPECT_EQ(ms::sell(c.input).end, ms::SellEnd::Refused);
        EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|") + QString::fromUtf16(c.box)});
        // The refusal has to come before anything goes to the exchange, since a placed order could
        // not be undone by a box.
        EXPECT_TRUE(m_fake->requests().empty());
        EXPECT_EQ(bookedRow(), unsold);
    }
}

TEST_F(ManualOrderSell, APriceJustAboveWithTheWholeBalanceIsSoldAndBooked)
{
    // The smallest step above the price paid, with a balance equal to the quantity: both limits
    // are met exactly.
    const ms::SellResult result = ms::sell(own(S(u"0.00350001")));

    ASSERT_EQ(result.end, ms::SellEnd::Sold);
    EXPECT_FALSE(result.orderId.isEmpty());
    // SUMM is price times quantity, 0.00350001 * 2 = 0.00700002, stored with a decimal comma. The
    // exchange's order id is written to the row as well.
    EXPECT_EQ(bookedRow(), S(u"Да|Нет|0,00700002|") + result.orderId);
    EXPECT_TRUE(m_ui.calls().isEmpty());
}

TEST_F(ManualOrderSell, ErrorAnswerOrFailedRequestIsShownAndNothingIsWritten)
{
    const QString unsold = bookedRow();
    // An error answer of the exchange, shown as the sender gives it.
    m_fake->failNext("/v1/order_create", 1, {FakeFault::Kind::ExchangeError, 0, "Insufficient funds", {}});
    EXPECT_EQ(ms::sell(own(S(u"0.004"))).end, ms::SellEnd::NotPlaced);
    // One box per failed sale: the error must not be shown again on its way up to the caller.
    ASSERT_EQ(m_ui.calls().size(), 1);
    EXPECT_TRUE(m_ui.calls().at(0).startsWith(S(u"messageBox|Ошибка|ОШИБКА"))) << m_ui.calls().at(0).toStdString();
    EXPECT_EQ(bookedRow(), unsold);

    // A request without an answer whose order the look-up could not settle.
    m_ui.clear();
    // The connection drops with no answer and no order is found afterwards, so the sale ends as
    // not placed. The text then names ManualSellError instead of an exchange's answer.
    m_fake->failNext("/v1/order_create", 1, {FakeFault::Kind::Drop, 0, {}, {}});
    EXPECT_EQ(ms::sell(own(S(u"0.004"))).end, ms::SellEnd::NotPlaced);
    ASSERT_EQ(m_ui.calls().size(), 1);
    EXPECT_TRUE(m_ui.calls().at(0).startsWith(S(u"messageBox|Ошибка|ОШИБКА! ManualSellError ")))
        << m_ui.calls().at(0).toStdString();
    EXPECT_EQ(bookedRow(), unsold);
}

TEST_F(ManualOrderSell, FailedBookingLogsTheOrderAndTheRow)
{
    // Refuses the update of row 7 alone, which happens after the order has been placed.
    testsupport::refuseRows(m_db.database(), S(u"update"), S(u"ORDERBUY"), S(u"old.IDNUMBER = 7"));

    const ms::SellResult result = ms::sell(own(S(u"0.004")));

    // Kept apart from NotPlaced because the order exists on the exchange. Its id is still returned
    // and logged with the row number, so the row can be matched to it by hand.
    ASSERT_EQ(result.end, ms::SellEnd::NotBooked);
    EXPECT_EQ(m_ui.calls().value(0), S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    const QStringList lines = testsupport::dayLogTexts();
    EXPECT_TRUE(lines.contains(S(u"ОШИБКА! Ордер на продажу %1 выставлен, но не записан в строку истории 7")
                                   .arg(result.orderId)))
        << lines.join(u'\n').toStdString();
}

TEST_F(ManualOrderSell, OfflineTheSaleEndsAfterTheBoundedChecks)
{
    SetConfValue(S(u"core"), S(u"checkinternet"), S(u"true"));
    // The factory holds a reference to this counter, so the factory is taken out again before the
    // test ends and the counter goes.
    std::atomic<int> sends{0};
    http::setEchoFactory([&sends](const QString&) { return std::make_unique<testsupport::SilentEcho>(sends); });
    const QString unsold = bookedRow();
    // The exchange is out of reach: every placement loses its connection.
    m_fake->failNext("/v1/order_create", 1000, {FakeFault::Kind::Drop, 0, {}, {}});
    ms::SellResult result;
    {
        // As the dialog runs it: a window command.
        const services::WindowCommandScope scope(CountRepeatAPI);
        result = ms::sell(own(S(u"0.004")));
    }
    http::setEchoFactory({});
    SetConfValue(S(u"core"), S(u"checkinternet"), S(u"false"));

    EXPECT_EQ(result.end, ms::SellEnd::NotPlaced);
    // Shows that the internet check really ran; otherwise the sale could have ended without
    // reaching the checks this test is about.
    EXPECT_GT(sends.load(), 0);
    EXPECT_EQ(bookedRow(), unsold);
}

} // namespace
