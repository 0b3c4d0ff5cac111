// The current-price board's row of a pair after a new price: arrows against the old captions, prices cut to the
// pair's tick digits, the short activation price with its closeness, and the highlight of an active short.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/views/PriceBoard.h"
#include "trading/prices/CurrentPriceRow.h"

#include <functional>
#include <utility>

namespace {

using testsupport::S;

const QString Pair = QStringLiteral("LTC/BTC");
const QString Row = QStringLiteral("lblLTC_BTC");

class CurrentPriceRow : public DatabaseTest
{
protected:
    CurrentPriceRow()
    {
        priceBoard().addRow(Pair);
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY, SHORTENABLE, SHORTPROCENTDOWNKURS) "
                             u"values ('LTC/BTC', 'BINANCE', 'нет', 'да', '1')"));
        database().execute(S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) values ('LTC/BTC', '0.00001000')"));
    }
    ~CurrentPriceRow() override
    {
        priceBoard().clear();
        SLValutnayaParaTrade.set({});
        setCheckDepoShortActivationHook({});
    }

    // Refreshes with these prices; returns the texts as cut for the history row.
    QStringList refresh(const char16_t* buy, const char16_t* sell, const QString& exchange = S(u"BINANCE"),
                        const char16_t* currentBuy = u"0")
    {
        QString b = S(buy);
        QString s = S(sell);
        refreshCurrentPriceRow(Pair, exchange, b, s, S(currentBuy));
        return {b, s};
    }
    QString caption(const char16_t* column) { return priceBoard().caption(Row + S(column)); }

    void longWithSell(const char16_t* price)
    {
        database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, TYPERECORDS, TYPEPOSITION, SELL, "
                             u"SELLYES, PRICE, ORDERPARTS, DATETIME) values ('1', 'LTC/BTC', 'BINANCE', 'ботом', "
                             u"'long', 'Да', 'Нет', '%1', false, '13.12.2026 10:00:00')")
                               .arg(S(price)));
    }
};

TEST_F(CurrentPriceRow, ArrowsAndPriceDigits)
{
    struct Case
    {
        const char16_t* buy;
        const char16_t* sell;
        const char16_t* exchange;
        const char16_t* shownBuy;
        const char16_t* shownSell;
    };
    const Case cases[] = {
        {u"0.00350123", u"0.00351999", u"BINANCE", u"↑0.00350", u"↑0.00351"},     // first refresh: "" counts as 0
        {u"0.00350", u"0.00351", u"BINANCE", u"↓0.00350", u"↓0.00351"},           // unchanged
        {u"0.0036", u"0.0035", u"BINANCE", u"↑0.0036", u"↓0.0035"},               // fewer decimals: as received
        {u"1", u"2.1234567", u"BINANCE", u"↑1", u"↑2.1234567"},                   // one without a point: neither cut
        {u"0.50000001", u"0.60000001", u"YOBIT", u"↓0.50000001", u"↓0.60000001"}, // YoBit: never cut
        {u"0.50000001", u"0.60000001", u"YOBIT", u"↓0.50000001", u"↓0.60000001"}, // the same again
        {u"0.00360123", u"0.00361999", u"BINANCE", u"↓0.00360", u"↓0.00361"},
        {u"0.00360123", u"0.00361999", u"BINANCE", u"↑0.00360", u"↑0.00361"}, // the same: above its cut caption
        {u"0.00360123", u"0.00361999", u"BINANCE", u"↑0.00360", u"↑0.00361"},
        {u"0.00350", u"0.00351", u"BINANCE", u"↓0.00350", u"↓0.00351"},
        {u"0.00350", u"0.00351", u"BINANCE", u"↓0.00350", u"↓0.00351"}, // the same again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.buy).toStdString());
        const QStringList cut = refresh(c.buy, c.sell, S(c.exchange));
        EXPECT_EQ(caption(u"buy"), S(c.shownBuy));
        EXPECT_EQ(caption(u"sell"), S(c.shownSell));
        EXPECT_EQ(cut, (QStringList{S(c.shownBuy).mid(1), S(c.shownSell).mid(1)}));
    }
}

// Prices that stand still leave their captions as they are, unless the pair's digits or the captions changed since.
TEST_F(CurrentPriceRow, TheSamePricesWriteAgainWhatChangedAroundThem)
{
    for (int i = 0; i < 2; ++i)
        refresh(u"0.00350", u"0.00351");
    ASSERT_EQ(caption(u"buy"), S(u"↓0.00350"));

    database().execute(S(u"update BINANCE_LIMITS set TICKSIZE = '0.00010000'"));
    EXPECT_EQ(refresh(u"0.00350", u"0.00351"), (QStringList{S(u"0.0035"), S(u"0.0035")}));
    EXPECT_EQ(caption(u"buy"), S(u"↓0.0035"));
    EXPECT_EQ(caption(u"sell"), S(u"↓0.0035"));

    priceBoard().setCaption(Row + S(u"buy"), S(u"↓9"));
    EXPECT_EQ(refresh(u"0.00350", u"0.00351"), (QStringList{S(u"0.0035"), S(u"0.0035")}));
    EXPECT_EQ(caption(u"buy"), S(u"↓0.0035"));
}

// A pair the board has no row for cuts its prices as ever, also when the same prices come again; a row added since
// takes its captions at the next refresh, prices standing still or not.
TEST_F(CurrentPriceRow, APairWithoutARowCutsItsPricesAndARowAddedLaterGetsThem)
{
    priceBoard().clear();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(refresh(u"0.00350123", u"0.00351999"), (QStringList{S(u"0.00350"), S(u"0.00351")}));
        EXPECT_FALSE(priceBoard().contains(Row + S(u"buy")));
    }
    database().execute(S(u"update BINANCE_LIMITS set TICKSIZE = '0.00010000'"));
    EXPECT_EQ(refresh(u"0.00350123", u"0.00351999"), (QStringList{S(u"0.0035"), S(u"0.0035")}));

    const auto addRow = [] { priceBoard().addRow(Pair); };
    const auto setRows = [] { priceBoard().setRows({PriceBoard::Row{Pair, {}, {}}}); };
    const auto addCell = [] { priceBoard().addCell(Row + S(u"buy")); };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"its own row", addRow}, {"a new row set", setRows}, {"the one cell", addCell}};
    for (const auto& [name, add] : cases) {
        SCOPED_TRACE(name);
        priceBoard().clear();
        refresh(u"0.00350123", u"0.00351999");
        add();
        EXPECT_EQ(refresh(u"0.00350123", u"0.00351999"), (QStringList{S(u"0.0035"), S(u"0.0035")}));
        EXPECT_EQ(caption(u"buy"), S(u"↑0.0035"));
    }
}

TEST_F(CurrentPriceRow, ShortActivationPriceAndCloseness)
{
    longWithSell(u"100.123456");
    struct Case
    {
        const char16_t* currentBuy;
        const char16_t* shown;
    };
    // A = 100.123456 - 1 % = 99.12222144, cut to 5 digits.
    const Case cases[] = {
        {u"99.12222144", u"99.12222(100%)"}, // at the activation price
        {u"90", u"99.12222(100%)"},          // below it
        {u"100.12345", u"99.12222(0%)"},     // 1 % above
        {u"99.5", u"99.12222(62,03%)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.currentBuy).toStdString());
        refresh(u"99.5", u"99.6", S(u"BINANCE"), c.currentBuy);
        EXPECT_EQ(caption(u"short"), S(c.shown));
        EXPECT_EQ(caption(u"shorttolong"), S(u"---"));
    }
}

TEST_F(CurrentPriceRow, ShortColumnsStayWhenFrozenOrWithoutAnActivation)
{
    longWithSell(u"100");
    priceBoard().setCaption(Row + S(u"short"), S(u"old"));
    database().execute(S(u"update VALUTNAYAPARA set NOTBUY = 'да'"));
    refresh(u"99.5", u"99.6", S(u"BINANCE"), u"99.5");
    EXPECT_EQ(caption(u"short"), S(u"old"));

    database().execute(S(u"update VALUTNAYAPARA set NOTBUY = 'нет'"));
    refresh(u"99.5", u"99.6", S(u"BINANCE"), u"0"); // no stored current price
    EXPECT_EQ(caption(u"short"), S(u"old"));

    setCheckDepoShortActivationHook([](const QString&, const QString&) { return S(u"ОШИБКА! мало депозита"); });
    refresh(u"99.5", u"99.6", S(u"BINANCE"), u"99.5");
    EXPECT_EQ(caption(u"short"), S(u"old"));
}

TEST_F(CurrentPriceRow, ActiveShortColoursTheRowOnlyOverZero)
{
    database().execute(S(u"insert into ORDERSSHORTCURRENT (VALUTNAYAPARA, BIRZA) values ('LTC/BTC', 'BINANCE')"));
    SLValutnayaParaTrade.set({Pair});
    refresh(u"1.0", u"1.1");
    EXPECT_EQ(priceBoard().colour(Row), 622839);

    priceBoard().setColour(Row, 5);
    refresh(u"1.0", u"1.1");
    EXPECT_EQ(priceBoard().colour(Row), 5);
}

TEST(PriceBoardCells, AMissingCellReadsEmptyAndIgnoresWrites)
{
    PriceBoard board;
    board.setCaption(S(u"lblX_Ybuy"), S(u"1"));
    EXPECT_FALSE(board.contains(S(u"lblX_Ybuy")));
    EXPECT_EQ(board.caption(S(u"lblX_Ybuy")), QString());
    EXPECT_FALSE(board.setColourOverZero(S(u"lblX_Y"), 3));
    board.addRow(S(u"X/Y"));
    for (const char16_t* word : {u"", u"buy", u"sell", u"short", u"shorttolong"})
        EXPECT_TRUE(board.contains(S(u"lblX_Y") + S(word)));
}

} // namespace
