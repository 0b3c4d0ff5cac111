// The manual stop-loss dialog without its widgets: the pair's texts, the amount, the activation prices, the save's
// checks with a fake insert, and the buy-order search with its bound exchange and pair.

#include <gtest/gtest.h>

#include <functional>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/views/PriceBoard.h"
#include "trading/commands/ManualStopLossAdd.h"

namespace {

using testsupport::S;
namespace ms = manualstoploss;

// Each test starts with LTC/BTC stored on EXMO, its switches off and its stop figures at zero. The
// fake insert records what it was given and also writes the order to ORDERBUY, where a later save
// in the same test meets it. The hook, the price board and the exchange name are globals, so the
// destructor resets them.
class ManualStopLossAdd : public DatabaseTest
{
protected:
    ManualStopLossAdd()
    {
        ActiveBirzaName.set(S(u"EXMO"));
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, STOPLOSS, STOPLOSSPROCENT, STOPLOSSFIKS, "
                             u"TRAILINGSTOP, TRAILINGSTOPPOROG, PROCENTSELL, SHORTENABLE) values ('LTC/BTC', 'EXMO', "
                             u"'нет', '0', '0', 'нет', '0', '1,5', 'нет')"));
        // The hook captures this fixture, so the destructor must remove it before the object is
        // gone. Each insert becomes one line, its arguments in the order received.
        ms::setInsertHook([this](const QString& buy, const QString& sell, const QString& quantity,
                                 const QString& price, const QString& buyAmount, const QString& sellAmount,
                                 const QString& pair, const QString& birza) {
            inserted.append(QStringList{buy, sell, quantity, price, buyAmount, sellAmount, pair, birza}.join(u'|'));
            // The duplicate check needs this row: without it a second save of order 7 would not be
            // refused as already stored.
            database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, ORDERIDSELL, BIRZA) values "
                                 u"('%1', '%2', '%3', '%4')")
                                   .arg(buy, pair, sell, birza));
            return S(u"Успех");
        });
    }
    ~ManualStopLossAdd() override
    {
        ms::setInsertHook({});
        priceBoard().clear();
        ActiveBirzaName.set({});
    }

    // There is no where clause, so every row of the table changes, and the values stay until
    // another call overwrites them.
    void pairSettings(const QString& assignments)
    {
        database().execute(S(u"update VALUTNAYAPARA set ") + assignments);
    }
    // An input that passes the checks as it stands; tests change only the fields they are about.
    // The figures agree: 1.5 at 0,1 makes 0.15000000, and the quantity equals the maximum.
    ms::SaveInput input() const
    {
        return {.pair = S(u"LTC/BTC"),
                .base = S(u"LTC"),
                .orderIdSell = S(u"7"),
                .amountSells = S(u"0,15"),
                .maxQuantity = 1.5,
                .stopLossShown = S(u"5%"),
                .trailingStopShown = S(u"1%"),
                .orderIdBuy = S(u"3"),
                .quantity = S(u"1.5"),
                .price = S(u"0,1"),
                .summaAmount = S(u"0.15000000"),
                .birza = S(u"EXMO")};
    }
    ms::SaveEnd save(const ms::SaveInput& in)
    {
        return ms::save(in, [this] { ++refreshed; }).end;
    }

    QStringList inserted;
    int refreshed = 0;
};

TEST_F(ManualStopLossAdd, ThePairsTextsWithTheFixedPriceWinningWhenBothAreSet)
{
    struct Case
    {
        const char16_t* settings;
        const char16_t* stopLoss;
        const char16_t* trailing;
    };
    // Each case sets all three columns, because the row keeps what the case before it wrote. Zero
    // reads as "null".
    const Case cases[] = {
        {u"STOPLOSSPROCENT='0', STOPLOSSFIKS='0', TRAILINGSTOPPOROG='0'", u"null", u"null"},
        {u"STOPLOSSPROCENT='5', STOPLOSSFIKS='0', TRAILINGSTOPPOROG='1.25'", u"5%", u"1.25%"},
        {u"STOPLOSSPROCENT='0', STOPLOSSFIKS='0.09', TRAILINGSTOPPOROG='0'", u"0.09 LTC", u"null"},
        {u"STOPLOSSPROCENT='5', STOPLOSSFIKS='0.09', TRAILINGSTOPPOROG='0'", u"0.09 LTC", u"null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.settings).toStdString());
        pairSettings(S(c.settings));
        const ms::PairTexts texts = ms::readPairTexts(S(u"LTC/BTC"), S(u"EXMO"), S(u"LTC"));
        EXPECT_EQ(texts.stopLoss, S(c.stopLoss));
        EXPECT_EQ(texts.trailingStop, S(c.trailing));
        EXPECT_EQ(texts.profit, S(u"1.5"));
        EXPECT_FALSE(texts.shortEnabled);
    }
}

TEST(ManualStopLossAddFigures, AmountAndActivationPrices)
{
    struct AmountCase
    {
        const char16_t* quantity;
        const char16_t* price;
        const char16_t* amount;
    };
    // 1,5 times 2 gives 3.00000000, so a comma is read as a decimal point and the result has eight
    // decimals. An empty or unreadable quantity gives an empty text, not zero.
    const AmountCase amounts[] = {
        {u"1", u"0.5", u"0.50000000"}, {u"1,5", u"2", u"3.00000000"}, {u"", u"1", u""}, {u"x", u"1", u""}};
    for (const AmountCase& c : amounts) {
        SCOPED_TRACE(S(c.quantity).toStdString());
        EXPECT_EQ(ms::ManualStopLossAddAmount(S(c.quantity), S(c.price)), S(c.amount));
    }

    struct Case
    {
        const char16_t* stopLoss;
        const char16_t* trailingStop;
        const char16_t* price;
        const char16_t* expectedTrailing;
        const char16_t* expectedStop;
    };
    // The first case in numbers: 100 + 2 % = 102, less 5 % = 96.9; trailing is 100 + (2 × 0.1 + 1)
    // % = 101.2. Without a stop loss the trailing price is "null" as well, although its step is
    // set.
    const Case cases[] = {
        // sell price 102; stop 5 % below it; trailing at twice the fee plus the step above the price
        {u"5%", u"1%", u"100", u"101.20000000 LTC", u"96.90000000 LTC"},
        {u"95 LTC", u"1%", u"100", u"101.20000000 LTC", u"95 LTC"}, // a fixed price, its currency written once
        {u"null", u"1%", u"100", u"null", u"null"},
        {u"5%", u"1%", u"", u"null", u"null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.stopLoss).toStdString());
        const ms::Activation a = ms::ManualStopLossAddActivationInfo({.quantity = S(u"1"),
                                                                      .price = S(c.price),
                                                                      .stopLoss = S(c.stopLoss),
                                                                      .trailingStop = S(c.trailingStop),
                                                                      .profit = S(u"2"),
                                                                      .fee = 0.1,
                                                                      .base = S(u"LTC")});
        EXPECT_EQ(a.trailingStop, S(c.expectedTrailing));
        EXPECT_EQ(a.stopLoss, S(c.expectedStop));
        EXPECT_EQ(a.shortInfo, S(u"null"));
    }
}

TEST_F(ManualStopLossAdd, WithoutStopLossAndTrailingOnlyAShortOrderSavesAndTakesTheSellId)
{
    ms::SaveInput in = input();
    in.stopLossShown = S(u"null");
    in.trailingStopShown = S(u"null");
    EXPECT_EQ(save(in), ms::SaveEnd::Refused);
    EXPECT_EQ(m_ui.calls().last(),
              S(u"messageBox|Ошибка|В настройке валютной пары не установлены параметры StopLoss или TrailingStop"));
    // The short tick lifts the need for a stop loss or trailing stop. An empty buy id would be
    // refused by itself; with noOrderId set, the sell id 7 is used for both.
    in.shortTicked = true;
    in.noOrderId = true;
    in.orderIdBuy.clear();
    EXPECT_EQ(save(in), ms::SaveEnd::Saved);
    // One line only, so the refused save never reached the insert. The price 0,1 arrives as 0.1,
    // while the sell amount 0,15 keeps its comma.
    EXPECT_EQ(inserted, QStringList{S(u"7|7|1.5|0.1|0.15000000|0,15|LTC/BTC|EXMO")});
    EXPECT_EQ(refreshed, 1) << "the bot is stopped";
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Успех|Ордер 7 отредактирован"));
}

TEST_F(ManualStopLossAdd, TheRoundedMaximumPassesAndOneUnitMoreIsRefused)
{
    ms::SaveInput in = input();
    in.maxQuantity = 1.500000004; // rounds to 1.50000000
    // At eight decimals this is one unit above the rounded maximum. The box names that maximum
    // without its trailing zeros.
    in.quantity = S(u"1.50000001");
    EXPECT_EQ(save(in), ms::SaveEnd::Refused);
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка|Количество не может быть больше чем 1.5 LTC"));
    in.quantity = S(u"1.50000000");
    EXPECT_EQ(save(in), ms::SaveEnd::Saved);
}

TEST_F(ManualStopLossAdd, TheOtherRefusalsInTheirOrder)
{
    struct Case
    {
        const char* kind;
        std::function<void(ms::SaveInput&)> change;
        const char16_t* box;
    };
    const Case cases[] = {
        {"no price", [](ms::SaveInput& in) { in.price.clear(); },
         u"Не заполнено поле \"Количество\" или \"Цена\""},
        {"no buy id", [](ms::SaveInput& in) { in.orderIdBuy.clear(); }, u"Не заполнено поле \"Ордер ID покупки\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ms::SaveInput in = input();
        c.change(in);
        EXPECT_EQ(save(in), ms::SaveEnd::Refused);
        EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка|") + S(c.box));
    }
    // The first save leaves order 7 in ORDERBUY through the hook; the same input then fails on it.
    EXPECT_EQ(save(input()), ms::SaveEnd::Saved);
    EXPECT_EQ(save(input()), ms::SaveEnd::Refused);
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка|В БД уже существует ордер 7"));

    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) values (1, 'LTC/BTC', 'EXMO')"));
    ms::SaveInput other = input();
    // Order 8 is not stored yet, so the refusal comes from the short row and not from the
    // duplicate check.
    other.orderIdSell = S(u"8");
    EXPECT_EQ(save(other), ms::SaveEnd::Refused);
    EXPECT_EQ(m_ui.calls().last(),
              S(u"messageBox|Ошибка|На валютной паре LTC/BTC активирован short, редактирование не возможно"));
    EXPECT_EQ(inserted.size(), 1);
}

TEST_F(ManualStopLossAdd, TheStopLossAboveThePriceIsConfirmedOnlyWithBothSwitchesOn)
{
    // The fixed stop of 0.2 lies above the 0.15 on the board, which is what the question is about.
    pairSettings(S(u"STOPLOSSFIKS='0.2'"));
    priceBoard().addRow(S(u"LTC/BTC"));
    priceBoard().setCaption(S(u"lblLTC_BTCbuy"), S(u"0.15↑"));
    struct Case
    {
        const char16_t* switches;
        bool asked;
    };
    // The two cases differ in TRAILINGSTOP alone: with it off the order is saved unasked, with it
    // on the question comes. No answer is queued, and the save ends as Declined.
    const Case cases[] = {{u"STOPLOSS='да', TRAILINGSTOP='нет'", false}, {u"STOPLOSS='да', TRAILINGSTOP='да'", true}};
    int sell = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.switches).toStdString());
        pairSettings(S(c.switches));
        m_ui.clear();
        ms::SaveInput in = input();
        // Each case needs its own sell id, since the first one is saved and its order stays in
        // ORDERBUY.
        in.orderIdSell = QString::number(++sell);
        EXPECT_EQ(save(in), c.asked ? ms::SaveEnd::Declined : ms::SaveEnd::Saved);
        EXPECT_EQ(m_ui.count(S(u"askYesNo")), c.asked ? 1 : 0);
    }
    // Without a board row the stored price is the current one; none stored ("0") asks as well.
    priceBoard().clear();
    m_ui.clear();
    // The settings of the last case still hold: both switches on and the stop at 0.2. The queued
    // yes lets the save go through after the question.
    m_ui.queueAnswer(true);
    ms::SaveInput in = input();
    in.orderIdSell = S(u"20");
    EXPECT_EQ(save(in), ms::SaveEnd::Saved);
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 1);
}

TEST_F(ManualStopLossAdd, TheSearchFindsThePairsBuysAndBindsItsTexts)
{
    // Of the three orders only the first fits: order 4 is a sale of the right pair, order 5 a buy
    // of another pair.
    database().execute(S(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, BIRZA) values "
                         u"('3', '01.02.2026 10:00:00', 'LTC/BTC', 'buy', '0.1', 'EXMO')"));
    database().execute(S(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, BIRZA) values "
                         u"('4', '02.02.2026 10:00:00', 'LTC/BTC', 'market_sell', '0.1', 'EXMO')"));
    database().execute(S(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, BIRZA) values "
                         u"('5', '03.02.2026 10:00:00', 'ETH/BTC', 'buy', '0.1', 'EXMO')"));
    const ms::FoundOrders found = ms::ManualStopLossAddFindOrderBuy(S(u"LTC/BTC"), S(u"EXMO"));
    ASSERT_EQ(found.rows.size(), 1);
    // Values stand in the order of columns, so the place is looked up by name; a missing column
    // would give -1, no valid index.
    const qsizetype id = found.columns.indexOf(S(u"ORDERID"));
    ASSERT_GE(id, 0);
    EXPECT_EQ(found.rows.first().at(id), S(u"3"));
    // Written into the statement, either text would make its condition true for stored orders;
    // bound as values, they match no pair and no exchange.
    EXPECT_TRUE(ms::ManualStopLossAddFindOrderBuy(S(u"X' OR '1'='1"), S(u"EXMO")).rows.isEmpty());
    EXPECT_TRUE(ms::ManualStopLossAddFindOrderBuy(S(u"LTC/BTC"), S(u"EXMO' OR '1'='1")).rows.isEmpty());
}

} // namespace
