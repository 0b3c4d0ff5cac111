// The current-price window's engine side: where rows and columns stand, the rows a build makes, the freeze and
// unfreeze cells, the profit cell, the reserved-deposit hint, the hide-frozen toggle, a press on a pair name and
// the main window's price panel.

#include <QUrl>
#include <gtest/gtest.h>

#include "CurrentPricePairs.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "database/Accessor.h"
#include "exchanges/ActivationHooks.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/views/MainStatus.h"
#include "services/views/PriceBoard.h"
#include "trading/booking/FreezePair.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "trading/prices/TickerStatistics.h"

namespace {

using testsupport::S;
using Cols = std::array<bool, pricelayout::ColumnCount>;

// Indexes 0, 1 and 7 are on, so in the layout tests column 7 has to close up behind column 1
// across five columns that are off.
constexpr Cols BuySellProfit = {true, true, false, false, false, false, false, true};

// Names the pairs P0/BTC, P1/BTC and so on, each with name colour 0. Since 0 differs from
// freezColour, no pair counts as frozen until a test sets its colour to freezColour. The scroll
// and show-frozen members keep the defaults of Input.
pricelayout::Input input(int pairs, Cols columns = BuySellProfit)
{
    pricelayout::Input in;
    for (int i = 0; i < pairs; ++i) {
        in.pairs << S(u"P%1/BTC").arg(i);
        in.nameColours << 0;
    }
    in.columns = columns;
    in.freezColour = 13669470;
    in.exchange = S(u"BINANCE");
    return in;
}

TEST(CurrentPriceLayout, ShownColumnsStandSideBySideAndSizeTheWindow)
{
    // Three rows fix the vertical sums: tops go 17 px apart from 6, the scroll box ends 20 px
    // below the last top (40 + 20 = 60), and the client area adds 30 more (90).
    const pricelayout::Layout layout = pricelayout::layOut(input(3));
    EXPECT_EQ(layout.columns[0].cellLeft, 113);
    EXPECT_EQ(layout.columns[1].cellLeft, 213);
    // Columns take their place by what is shown before them, not by index: 7 is the third one on,
    // so it stands at 113 + 2 * 100.
    EXPECT_EQ(layout.columns[7].cellLeft, 313);
    EXPECT_EQ(layout.columns[7].width, 160);
    EXPECT_FALSE(layout.columns[2].shown);
    EXPECT_EQ(layout.windowWidth, 510);
    EXPECT_EQ(layout.scrollBoxWidth, 496);
    EXPECT_EQ(layout.rowTops, (QList<int>{6, 23, 40}));
    EXPECT_EQ(layout.caption, S(u"Текущие цены (BINANCE) | Валютных пар: 3"));
    EXPECT_EQ(layout.scrollBoxHeight, 60);
    EXPECT_EQ(layout.clientHeight, 90);

    // The short cells alone stand 10 px left of their header.
    const pricelayout::Layout withShort = pricelayout::layOut(input(1, {true, false, false, false, true}));
    // With only columns 0 and 4 on, column 4 takes the place that column 1 had above, 213, and the
    // cell stands at 203.
    EXPECT_EQ(withShort.columns[4].left, 213);
    EXPECT_EQ(withShort.columns[4].cellLeft, 203);
}

TEST(CurrentPriceLayout, EdgeCasesOfColumnsRowsAndHeights)
{
    // No switch on: nothing shows and the window keeps its width.
    const pricelayout::Layout none = pricelayout::layOut(input(2, Cols{}));
    for (const pricelayout::Column& column : none.columns)
        EXPECT_FALSE(column.shown);
    // Both widths must test as false, unlike the 510 and 496 above; a caller can tell "leave the
    // size alone" from a real size.
    EXPECT_FALSE(none.windowWidth);
    EXPECT_FALSE(none.scrollBoxWidth);

    // No pair: the caption counts 0 and the heights stay.
    const pricelayout::Layout empty = pricelayout::layOut(input(0));
    EXPECT_EQ(empty.caption, S(u"Текущие цены (BINANCE) | Валютных пар: 0"));
    EXPECT_FALSE(empty.clientHeight);

    // The middle of three frozen and hidden: the third row moves up.
    pricelayout::Input frozen = input(3);
    // A pair is frozen for the layout when its name colour equals freezColour; no other flag says
    // so. Changing how names are coloured therefore changes which rows can be hidden.
    frozen.nameColours[1] = frozen.freezColour;
    frozen.showFrozen = false;
    const pricelayout::Layout hidden = pricelayout::layOut(frozen);
    // A hidden row keeps its entry with top -1, so rowTops still lines up with the pair list by
    // index. The third row takes 23, the place the middle one would have had.
    EXPECT_EQ(hidden.rowTops, (QList<int>{6, -1, 23}));
    EXPECT_EQ(hidden.hidden, 1);
    EXPECT_TRUE(hidden.caption.endsWith(S(u" | скрытых: 1")));
    // The height follows the last visible row: 23 + 20, not 40 + 20.
    EXPECT_EQ(hidden.scrollBoxHeight, 43);
    // Shown all the same while frozen pairs show.
    frozen.showFrozen = true;
    EXPECT_EQ(pricelayout::layOut(frozen).rowTops, (QList<int>{6, 23, 40}));

    // Every pair hidden: the height of an empty list.
    pricelayout::Input allFrozen = input(1);
    allFrozen.nameColours[0] = allFrozen.freezColour;
    allFrozen.showFrozen = false;
    // The same height as for one visible row at the first top: 6 + 20 + 30. Unlike the case of no
    // pair at all, a height is set here.
    EXPECT_EQ(pricelayout::layOut(allFrozen).clientHeight, 56);

    // The scroll view with 10 rows and 15 pairs: a 190 px list.
    pricelayout::Input scroll = input(15);
    scroll.viewScroll = true;
    scroll.scrollRows = 10;
    const pricelayout::Layout scrolled = pricelayout::layOut(scroll);
    // Without the scroll view the last top would be 6 + 14 * 17 = 244 and the box 264 high, so
    // here the row limit decides. The client area then adds 25 px instead of 30.
    EXPECT_EQ(scrolled.scrollBoxHeight, 190);
    EXPECT_EQ(scrolled.clientHeight, 215);

    struct Case
    {
        int top;
        bool viewScroll;
        int rows;
        pricelayout::Heights expected;
    };
    // Without the scroll view the limit is tested on the top, not on the height: 500 still gives
    // 520, while 501 drops to 500. With it, ten rows allow 190, so top 100 keeps its natural 120
    // and top 200 is cut to 190. A limit of 70000 rows is beyond the list and leaves 200 + 20.
    for (const Case& c : {Case{100, false, 10, {120, 150}}, Case{501, false, 10, {500, 530}},
                          Case{500, false, 10, {520, 550}}, Case{100, true, 10, {120, 150}},
                          Case{200, true, 10, {190, 215}}, Case{200, true, 70000, {220, 250}}}) {
        SCOPED_TRACE(c.top);
        EXPECT_EQ(pricelayout::fitHeight(c.top, c.viewScroll, c.rows), c.expected);
    }
}

TEST(CurrentPriceBoard, MissingCellsIgnoreWritesAndRevisionsCountRowsApart)
{
    PriceBoard board;
    const auto layoutBefore = board.layoutRevision();
    // The cell has no row yet. The write must be dropped and must not create the cell, which the
    // next check proves.
    board.setCaption(S(u"lblX_Ybuy"), S(u"1"));
    EXPECT_FALSE(board.contains(S(u"lblX_Ybuy")));
    PriceBoard::Row row;
    // Only the pair is given; the cell names come from it, with the slash turned into an
    // underscore and the column's suffix added.
    row.pair = S(u"X/Y");
    board.setRows({row});
    EXPECT_EQ(board.layoutRevision(), layoutBefore + 1);
    // Read after setRows, so that the difference below counts the caption write and nothing else.
    const auto revision = board.revision();
    board.setCaption(S(u"lblX_Ybuy"), S(u"1"));
    EXPECT_EQ(board.caption(S(u"lblX_Ybuy")), S(u"1"));
    EXPECT_EQ(board.revision(), revision + 1);
    EXPECT_EQ(board.layoutRevision(), layoutBefore + 1) << "a caption is no new layout";
    // The toggle belongs to no pair's row and has its caption without a write from this test.
    EXPECT_EQ(board.caption(PriceBoard::ToggleName.toString()), S(u"скрыть замороженные"));
}

// The window keeps its state in process-wide objects: the board, the traded-pair list, the status
// texts, the clock and several hooks. Each test therefore starts with fresh pairs and installed
// hooks, and the destructor puts the shared state back so that the next test does not see it. The
// pairs are AAA/BTC, BBB/BTC and CCC/BTC on BINANCE, with BBB/BTC frozen from the start; the row
// tops and hidden counts below rest on that.
class CurrentPriceWindow : public DatabaseTest
{
protected:
    CurrentPriceWindow()
    {
        testsupport::insertCurrentPricePairs(database());
        // This tick size gives AAA/BTC its four decimals in the freeze test. CCC/BTC gets no such
        // row and stands there for a pair without limits.
        database().execute(
            S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE) values ('AAA/BTC', '0.00010000')"));
        installCurrentPriceWindow();
    }
    ~CurrentPriceWindow() override
    {
        setTickerWindowHooks({});
        setGenerateCurrentPriceValPairHook({});
        pairfreeze::setCurrentPriceValPairVisibleFreez({});
        // Tests put lambdas here, and in the URL opener, that hold references to their own local
        // lists. Those locals end with the test body, so the hooks must not outlive it.
        setCurrentPriceWindowHooks({});
        setUrlOpener({});
        priceBoard().clear();
        SLValutnayaParaTrade.set({});
        ActiveBirzaName.set({});
        MainStatus.set({});
        BotRunning = false;
        FormSeveralPairVisible = false;
        // The freeze test pins the local time; without this, later tests in the process would go
        // on at that fixed moment.
        core::clock::resetForTest();
    }

    static QString caption(const QString& cell) { return priceBoard().caption(cell); }
    // The parameters come as pair, then id, while the SQL text takes the id as %1 and the pair as
    // %2. The profit test counts these rows for each pair.
    void openSell(const QString& pair, const QString& id)
    {
        database().execute(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, BIRZA) "
                             u"values ('%1', '%2', 'sell', 'BINANCE')")
                               .arg(id, pair));
    }
};

TEST_F(CurrentPriceWindow, ABuildMakesEveryRowWithItsStartCaptionsColoursAndHints)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    // The rows must match the traded-pair list in order as well as in content, because the row
    // tops are read by index.
    EXPECT_EQ(priceBoard().pairs(), SLValutnayaParaTrade.get());
    EXPECT_EQ(caption(S(u"lblAAA_BTC")), S(u"AAA/BTC"));
    EXPECT_EQ(caption(S(u"lblAAA_BTCbuy")), S(u"0"));
    EXPECT_EQ(caption(S(u"lblAAA_BTCsell")), S(u"0"));
    // Prices start as "0", but the cells for computed values start as "---", so an untouched cell
    // cannot be read as a result of zero.
    for (const QStringView suffix : {u"freez", u"freezoff", u"short", u"shorttolong", u"trailingstop", u"profit"})
        EXPECT_EQ(caption(S(u"lblAAA_BTC") + suffix.toString()), S(u"---")) << suffix.toString().toStdString();
    EXPECT_EQ(priceBoard().colour(S(u"lblAAA_BTCfreez")), 13669470);
    EXPECT_EQ(priceBoard().colour(S(u"lblAAA_BTCprofit")), 255);
    EXPECT_EQ(priceBoard().colour(S(u"lblAAA_BTCtrailingstop")), 2601756);
    EXPECT_EQ(priceBoard().colour(S(u"lblAAA_BTCfreezoff")), 0);
    EXPECT_EQ(priceBoard().colour(S(u"lblAAA_BTC")), 0);
    // This colour does more than mark the name: it is the value the layout compares with
    // freezColour when frozen pairs are hidden.
    EXPECT_EQ(priceBoard().colour(S(u"lblBBB_BTC")), 13669470) << "frozen";
    EXPECT_EQ(priceBoard().colour(PriceBoard::ToggleName.toString()), 13669470);
    EXPECT_TRUE(priceBoard().hint(S(u"lblAAA_BTC"))
                    .startsWith(S(u"Клик левой кл.мыши. Открыть настройку валютной пары для редактирования\r")));
    // Start and end are checked apart, which leaves the wording between them free. The
    // reserved-deposit line has to come last, since the price panel later adds its own line behind
    // it.
    EXPECT_TRUE(priceBoard().hint(S(u"lblAAA_BTC")).endsWith(S(u"AAA/BTC\r\rЗарезервировано: 0.01 BTC")));
    // The frozen BBB/BTC still takes the row at 23, because frozen pairs show until the toggle is
    // pressed.
    EXPECT_EQ(priceBoard().layout().rowTops, (QList<int>{6, 23, 40}));

    // A pair missing from the exchange's pair list has a red name.
    database().execute(S(u"delete from BINANCE_TYPEVALUTNAYAPARA where VALUTNAYAPARA='CCC/BTC'"));
    // The name colour is worked out during a build, so the deleted row shows only after another
    // one.
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    EXPECT_EQ(priceBoard().colour(S(u"lblCCC_BTC")), 255);
}

TEST_F(CurrentPriceWindow, TheToggleHidesFrozenPairsAndStoresTheChoice)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    // The caption names what the next press will do, not the present state: once the pairs are
    // hidden it offers to show them.
    lblVisibleFreeazValPairClick();
    EXPECT_EQ(caption(PriceBoard::ToggleName.toString()), S(u"отобразить замороженные"));
    EXPECT_EQ(priceBoard().hint(PriceBoard::ToggleName.toString()),
              S(u"Отображение валютных пар находящихся в статусе \"в заморозке\""));
    EXPECT_EQ(GetConfValue(u"core", u"VisibleFreezValPairCurrentPriceValPair", u""), S(u"false"));
    EXPECT_FALSE(currentPriceShowsFrozen());
    EXPECT_EQ(priceBoard().layout().rowTops, (QList<int>{6, -1, 23}));
    // The count in the caption stays at all 3 pairs; the hidden one is told separately and not
    // subtracted.
    EXPECT_EQ(priceBoard().layout().caption, S(u"Текущие цены (BINANCE) | Валютных пар: 3 | скрытых: 1"));

    // A rebuild re-applies the stored choice.
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    EXPECT_EQ(priceBoard().layout().hidden, 1);

    // The second press starts from the stored "false", so it has to turn the caption, the setting
    // and the layout back together.
    lblVisibleFreeazValPairClick();
    EXPECT_EQ(caption(PriceBoard::ToggleName.toString()), S(u"скрыть замороженные"));
    EXPECT_EQ(GetConfValue(u"core", u"VisibleFreezValPairCurrentPriceValPair", u""), S(u"true"));
    EXPECT_EQ(priceBoard().layout().hidden, 0);
}

TEST_F(CurrentPriceWindow, FreezingAPairWhileFrozenPairsAreHiddenTakesItsRowAway)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    // Sets the hidden state directly, without a press. Only BBB/BTC is frozen at this point.
    CurrentPriceValPairFreezToggle(false);
    EXPECT_EQ(priceBoard().layout().rowTops, (QList<int>{6, -1, 23}));
    // The test asks for no rebuild afterwards: freezing the pair must by itself recolour the name
    // and lay the rows out again.
    pairfreeze::FreezingValutnayaPara(S(u"CCC/BTC"), S(u"BINANCE"));
    EXPECT_EQ(priceBoard().layout().rowTops, (QList<int>{6, -1, -1}));
    EXPECT_EQ(priceBoard().layout().hidden, 2);
}

TEST_F(CurrentPriceWindow, FreezeAndUnfreezeCells)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    const QString aFreez = S(u"lblAAA_BTCfreez");
    const QString aOff = S(u"lblAAA_BTCfreezoff");

    // Mode 1: the freeze price cut to the pair's four decimals; YoBit keeps it whole.
    CurrentPriceValPairFreezLabel(S(u"AAA/BTC"), S(u"BINANCE"), 1, false, 0.123456, 10);
    // Mode 1 takes the percent off the price: 0.123456 less 10% is 0.1111104, of which four
    // decimals remain.
    EXPECT_EQ(caption(aFreez), S(u"0.1111"));
    CurrentPriceValPairFreezLabel(S(u"AAA/BTC"), S(u"YOBIT"), 1, false, 0.123456, 10);
    // The same value in full, written with eight decimals. The time-only check below relies on
    // this text still being in the cell.
    EXPECT_EQ(caption(aFreez), S(u"0.11111040"));
    // No limits row: no decimals at all.
    CurrentPriceValPairFreezLabel(S(u"CCC/BTC"), S(u"BINANCE"), 1, false, 12.5, 10);
    // 12.5 less 10% is 11.25, and without decimals 11 is left.
    EXPECT_EQ(caption(S(u"lblCCC_BTCfreez")), S(u"11"));
    // Time-only: the unfreeze cell reads "---", the freeze cell keeps its text.
    priceBoard().setCaption(aOff, S(u"x"));
    CurrentPriceValPairFreezLabel(S(u"AAA/BTC"), S(u"BINANCE"), 1, true, 1, 10);
    EXPECT_EQ(caption(aOff), S(u"---"));
    EXPECT_EQ(caption(aFreez), S(u"0.11111040"));

    // Mode 2: the unfreeze price, the freeze cell "---".
    CurrentPriceValPairFreezLabel(S(u"AAA/BTC"), S(u"BINANCE"), 2, false, 0.1, 10);
    EXPECT_EQ(caption(aFreez), S(u"---"));
    // Mode 2 adds the percent: 0.1 plus 10% is 0.11, filled up with zeros to the pair's four
    // decimals.
    EXPECT_EQ(caption(aOff), S(u"0.1100"));
    // Time-only without a freeze time: the price too.
    priceBoard().setCaption(aOff, S(u"x"));
    CurrentPriceValPairFreezLabel(S(u"AAA/BTC"), S(u"BINANCE"), 2, true, 0.1, 10);
    // The pair's row has no freeze time yet, so there is no remaining time to show and the price
    // stands in for it.
    EXPECT_EQ(caption(aOff), S(u"0.1100"));

    // Time-only with the pair frozen at 10:00:00 for 5 minutes.
    database().execute(S(u"update VALUTNAYAPARA set FREEZPAIRTIME='2026-12-13 10:00:00', FREEZVALPAIROFFTIME='5' "
                         u"where VALPAIR='AAA/BTC'"));
    struct Case
    {
        int second; // of 10:04
        const char16_t* expected;
    };
    // The freeze ends at 10:05:00. At 10:04:40 there are 20 s left, which reads as less than a
    // minute; at 10:04:00 exactly 60 s are left, which already reads as 1 minute.
    for (const Case& c : {Case{40, u"меньше 1 мин"}, Case{0, u"1 мин"}}) {
        SCOPED_TRACE(c.second);
        core::clock::setLocalForTest({2026, 12, 13, 10, 4, c.second, 0});
        CurrentPriceValPairFreezLabel(S(u"AAA/BTC"), S(u"BINANCE"), 2, true, 0.1, 10);
        EXPECT_EQ(caption(aOff), S(c.expected));
    }
    core::clock::setLocalForTest({2026, 12, 13, 10, 3, 20, 0}); // 100 s left
    CurrentPriceValPairFreezLabel(S(u"AAA/BTC"), S(u"BINANCE"), 2, true, 0.1, 10);
    // 100 s are 1.67 minutes; the part minute is not dropped, so the cell says 2 and not 1.
    EXPECT_EQ(caption(aOff), S(u"2 мин"));
    // Time is up: the cell is left as it is.
    core::clock::setLocalForTest({2026, 12, 13, 10, 6, 0, 0});
    // One minute past the end. The check needs the text of the step before, so these two steps
    // have to stay in this order.
    CurrentPriceValPairFreezLabel(S(u"AAA/BTC"), S(u"BINANCE"), 2, true, 0.1, 10);
    EXPECT_EQ(caption(aOff), S(u"2 мин"));

    // A pair without a row: nothing.
    CurrentPriceValPairFreezLabel(S(u"ZZZ/BTC"), S(u"BINANCE"), 1, false, 1, 1);
    EXPECT_FALSE(priceBoard().contains(S(u"lblZZZ_BTCfreez")));
}

TEST_F(CurrentPriceWindow, ProfitCellByTheNumberOfOpenSells)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    // With no commission the expected profit comes out as a round number.
    KomissiyaBirza = 0;
    // Two sells for BBB/BTC and three for CCC/BTC reach the two fixed texts; only a pair with a
    // single open sell gets a computed profit.
    openSell(S(u"BBB/BTC"), S(u"B1"));
    openSell(S(u"BBB/BTC"), S(u"B2"));
    openSell(S(u"CCC/BTC"), S(u"C1"));
    openSell(S(u"CCC/BTC"), S(u"C2"));
    openSell(S(u"CCC/BTC"), S(u"C3"));
    // AAA: one sell of a long bought for 1 BTC, 10 coins now worth 0.2 each.
    openSell(S(u"AAA/BTC"), S(u"S1"));
    database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BUY, SELL, BIRZA) "
                         u"values ('AAA/BTC', '0.19', '0.2', 'BINANCE')"));
    // ORDERIDSELL ties this buy to the open sell S1, and ORDERSELLS holds the 1 BTC paid for the
    // 10 coins.
    database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, QUANTITY, ORDERSELLS, ORDERIDSELL, "
                         u"IDNUMBER, TYPEPOSITION, TYPERECORDS, SELL, SELLYES, ORDERPARTS, DATETIME) values ('A1', "
                         u"'AAA/BTC', 'BINANCE', '10', '1', 'S1', 7, 'long', 'ботом', 'Да', 'Нет', false, "
                         u"'13.12.2026 10:00:00')"));
    CurrentPriceValPairProfit(S(u"BINANCE"));
    EXPECT_EQ(caption(S(u"lblBBB_BTCprofit")), S(u"2 ордера"));
    EXPECT_EQ(caption(S(u"lblCCC_BTCprofit")), S(u"больше 2 ордеров"));
    // 10 * 0.2 - 1 = 1 BTC, which is 100% of the 1 BTC paid. Taking the BUY price of 0.19 instead
    // would give 0.9 and 90%.
    EXPECT_EQ(caption(S(u"lblAAA_BTCprofit")), S(u"1.00000000 | 100.00%"));
    EXPECT_EQ(priceBoard().colour(S(u"lblAAA_BTCprofit")), 2663980);
    EXPECT_EQ(priceBoard().colour(S(u"lblBBB_BTCprofit")), 255);

    // No current price: "---".
    database().execute(S(u"update PRICEALLVALUTNAYAPARA set SELL='0'"));
    CurrentPriceValPairProfit(S(u"BINANCE"));
    EXPECT_EQ(caption(S(u"lblAAA_BTCprofit")), S(u"---"));
    // The colour has to go back along with the text, or "---" would keep the colour of the gain
    // before it.
    EXPECT_EQ(priceBoard().colour(S(u"lblAAA_BTCprofit")), 255);

    // An active short: its own text, coloured by its sign.
    database().execute(S(u"update PRICEALLVALUTNAYAPARA set SELL='0.2'"));
    // A row in this table makes the pair a short: the text then comes from the hook, although the
    // long's buy row is still there.
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) "
                         u"values ('9', 'AAA/BTC', 'BINANCE')"));
    QStringList asked;
    CurrentPriceWindowHooks hooks;
    hooks.getPriceValPairProfitShort = [&](const QString& pair, const QString& id, const QString& price,
                                           const QString& birza) {
        asked << pair + u'|' + id + u'|' + price + u'|' + birza;
        return S(u"-0.1 | -5%");
    };
    setCurrentPriceWindowHooks(hooks);
    CurrentPriceValPairProfit(S(u"BINANCE"));
    // One entry only: the hook is asked once, for the pair with the short, and gets the id and the
    // price as text.
    EXPECT_EQ(asked, QStringList{S(u"AAA/BTC|9|0.2|BINANCE")});
    EXPECT_EQ(caption(S(u"lblAAA_BTCprofit")), S(u"-0.1 | -5%"));
    EXPECT_EQ(priceBoard().colour(S(u"lblAAA_BTCprofit")), 255);
}

TEST_F(CurrentPriceWindow, ReservedDepositHintWithAndWithoutAShortDeposit)
{
    EXPECT_EQ(CurrentPriceValPairDepoHint(S(u"AAA/BTC"), S(u"BINANCE")), S(u"Зарезервировано: 0.01 BTC"));
    // With DEPO at 0 the long part comes from DEPOPROCENTFIKS. The short deposit is added, 0.02 +
    // 0.005 = 0.025, and its presence brings the breakdown in brackets.
    database().execute(
        S(u"update VALUTNAYAPARA set DEPO='0', DEPOPROCENTFIKS='0.02', SHORTDEPO='0.005' where VALPAIR='AAA/BTC'"));
    EXPECT_EQ(CurrentPriceValPairDepoHint(S(u"AAA/BTC"), S(u"BINANCE")),
              S(u"Зарезервировано: 0.025 BTC [long - 0.02 BTC, short - 0.005 BTC]"));
}

TEST_F(CurrentPriceWindow, APressOnAPairNameOpensTheChartTheEditorOrThePairWindow)
{
    QStringList opened;
    // Stands in for the browser and records each address. The fully encoded form keeps the percent
    // escapes visible to the comparison.
    setUrlOpener([&](const QUrl& url) {
        opened << url.toString(QUrl::FullyEncoded);
        return true;
    });
    QStringList windows;
    CurrentPriceWindowHooks hooks;
    hooks.openFlyEditor = [&](const QString& pair) { windows << S(u"fly ") + pair; };
    hooks.openPairWindow = [&](const QString& pair) { windows << S(u"pair ") + pair; };
    setCurrentPriceWindowHooks(hooks);

    // The last argument picks the path: false opens the chart, true one of the two windows.
    FormGenerateCurrentTradePriceMouseDown(S(u"AAA/BTC"), false);
    EXPECT_EQ(opened, QStringList{S(u"https://www.tradingview.com/symbols/AAABTC/")});
    // A pair text that would change the address stays inside the path.
    SetConfValue(u"core", u"ChartSiteAddress", u"https://charts.example/");
    FormGenerateCurrentTradePriceMouseDown(S(u"A?B#/C D"), false);
    // The slash between the two coins is dropped, while the question mark, hash and space are
    // escaped; otherwise they would start a query or a fragment. The configured address ends in a
    // slash, and the result still has just one there.
    EXPECT_EQ(opened.last(), S(u"https://charts.example/symbols/A%3FB%23C%20D/"));

    struct Case
    {
        bool running;
        const char16_t* countLine;
        const char16_t* expected;
    };
    // Either sign is enough for the fly editor: the running flag alone, or a count line that names
    // a pair. The pair window opens only when both are absent.
    for (const Case& c : {Case{true, u"Кол-во ордеров buy (0) | sell (0)", u"fly AAA/BTC"},
                          Case{false, u"AAA/BTC buy (1) | sell (0)", u"fly AAA/BTC"},
                          Case{false, u"Кол-во ордеров buy (0) | sell (0)", u"pair AAA/BTC"}}) {
        SCOPED_TRACE(S(c.countLine).toStdString());
        windows.clear();
        BotRunning = c.running;
        MainStatus.write([&](MainStatusTexts& t) { t.RECurrentOrdersCount = S(c.countLine); });
        FormGenerateCurrentTradePriceMouseDown(S(u"AAA/BTC"), true);
        // Comparing the whole list also proves that just one window was opened.
        EXPECT_EQ(windows, QStringList{S(c.expected)});
    }
}

TEST_F(CurrentPriceWindow, PanelLineReadWithThePairsKeptRowsShowsEachWriteToTheDeposit)
{
    // The trading step reads the line in a scope that keeps the exchange's pair rows on its thread.
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    // No exchange is named in the condition, so this has to run before the EXMO row of the same
    // pair is inserted.
    database().execute(S(u"update VALUTNAYAPARA set DEPOREALISED='0.00500000' where VALPAIR='AAA/BTC'"));
    // The same pair on another exchange with figures that stand out: 8 or 9 in the line would mean
    // that the wrong row was read.
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPO, DEPOREALISED) "
                         u"values ('AAA/BTC', 'EXMO', '9', '8')"));
    // Each call opens its own prefetch scope and leaves it on return, so the write between the two
    // calls falls outside both. Rows kept past the scope's end would show the old figures in the
    // second line.
    const auto line = [] {
        const accessor::PrefetchScope prefetch;
        UpdateCurrentPriceText(S(u"AAA/BTC"), S(u"BINANCE"));
        return MainStatus.get().lblInCountOrdersLimit;
    };
    EXPECT_EQ(line(), S(u"AAA/BTC в ордерах 0.005 BTC [лимит 0.01 BTC]"));
    database().execute(S(u"update VALUTNAYAPARA set DEPOREALISED='0.007', DEPO='0.02' "
                         u"where VALPAIR='AAA/BTC' AND BIRZA='BINANCE'"));
    EXPECT_EQ(line(), S(u"AAA/BTC в ордерах 0.007 BTC [лимит 0.02 BTC]"));
}

TEST_F(CurrentPriceWindow, PricePanelLinesWithTheirColouredParts)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    SetConfValue(u"core", u"LogColorBuyBINANCE", u"111");
    SetConfValue(u"core", u"LogColorSellBINANCE", u"222");
    // A comma as decimal sign, which the panel line has to turn into a point; the arrow stays part
    // of the price.
    priceBoard().setCaption(S(u"lblAAA_BTCbuy"), S(u"↑0,5"));
    priceBoard().setCaption(S(u"lblAAA_BTCsell"), S(u"↓0.6"));
    database().execute(S(u"update VALUTNAYAPARA set DEPOREALISED='0.00500000' where VALPAIR='AAA/BTC'"));
    openSell(S(u"AAA/BTC"), S(u"S1"));
    database().execute(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, TYPEORDER, BIRZA) "
                         u"values ('B1', 'AAA/BTC', 'buy', 'BINANCE')"));

    UpdateCurrentPriceText(S(u"AAA/BTC"), S(u"BINANCE"));
    MainStatusTexts t = MainStatus.get();
    EXPECT_EQ(t.RECurrentPriceSellValPair, S(u"AAA/BTC ↑0.5 | ↓0.6"));
    // Each part is start, length and colour. "AAA/BTC " takes 8 characters, the buy price 4 and
    // the separator 3, so the sell price starts at 15.
    EXPECT_EQ(t.RECurrentPriceSellValPairParts,
              (QList<MainStatusTexts::ColouredPart>{{8, 4, 111}, {15, 4, 222}}));
    EXPECT_EQ(t.lblInCountOrdersLimit, S(u"AAA/BTC в ордерах 0.005 BTC [лимит 0.01 BTC]"));
    EXPECT_EQ(t.RECurrentOrdersCount, S(u"AAA/BTC buy (1) | sell (1)"));
    // The same sum for the counts: "buy (1)" is 7 long from 8, and 3 more for the separator puts
    // "sell (1)" at 18. Any change to the wording moves these numbers.
    EXPECT_EQ(t.RECurrentOrdersCountParts, (QList<MainStatusTexts::ColouredPart>{{8, 7, 111}, {18, 8, 222}}));
    const QString hint = priceBoard().hint(S(u"lblAAA_BTC"));
    EXPECT_TRUE(hint.endsWith(S(u"Зарезервировано: 0.01 BTC\rВ ордерах: 0.005 BTC [лимит 0.01 BTC]")));
    // Once more: the line is replaced, not added.
    UpdateCurrentPriceText(S(u"AAA/BTC"), S(u"BINANCE"));
    EXPECT_EQ(priceBoard().hint(S(u"lblAAA_BTC")), hint);

    // The percent deposit by ProcentDepoType; another type leaves the label alone.
    database().execute(S(u"update VALUTNAYAPARA set DEPO='0', DEPOPROCENT='5', DEPOPROCENTFIKS='0.03' "
                         u"where VALPAIR='AAA/BTC'"));
    struct Case
    {
        const char16_t* type;
        const char16_t* expected;
    };
    // The order matters: the "Other" case expects the text that the "Fiks" case left in the label.
    for (const Case& c : {Case{u"All", u"AAA/BTC в ордерах 0.005 BTC [лимит на ордер 5% (0.03 BTC)]"},
                          Case{u"Fiks", u"AAA/BTC в ордерах 0.005 BTC [фикс лимит 5% (0.03 BTC)]"},
                          Case{u"Other", u"AAA/BTC в ордерах 0.005 BTC [фикс лимит 5% (0.03 BTC)]"}}) {
        SCOPED_TRACE(S(c.type).toStdString());
        SetConfValue(u"core", u"ProcentDepoType", S(c.type));
        UpdateCurrentPriceText(S(u"AAA/BTC"), S(u"BINANCE"));
        EXPECT_EQ(MainStatus.get().lblInCountOrdersLimit, S(c.expected));
    }

    // Under the mouse the line goes and does not come back; with the pair window open the hint is left alone.
    priceBoard().setHovered(S(u"lblAAA_BTC"), true);
    UpdateCurrentPriceText(S(u"AAA/BTC"), S(u"BINANCE"));
    // The reserved part still says 0.01, although the deposit in the table has changed since: this
    // update touches only its own line of the hint.
    EXPECT_TRUE(priceBoard().hint(S(u"lblAAA_BTC")).endsWith(S(u"Зарезервировано: 0.01 BTC")));
    // The hover is lifted first, so that only the open pair window can hold the line back in the
    // next check.
    priceBoard().setHovered(S(u"lblAAA_BTC"), false);
    FormSeveralPairVisible = true;
    UpdateCurrentPriceText(S(u"AAA/BTC"), S(u"BINANCE"));
    EXPECT_TRUE(priceBoard().hint(S(u"lblAAA_BTC")).endsWith(S(u"Зарезервировано: 0.01 BTC")));

    // A pair outside the list: nothing.
    MainStatus.set({});
    // The status texts were emptied just before, so any write for the unknown pair would show.
    UpdateCurrentPriceText(S(u"ZZZ/BTC"), S(u"BINANCE"));
    EXPECT_TRUE(MainStatus.get().RECurrentPriceSellValPair.isEmpty());

    // No orders and no pair text give the fixed stopped line.
    UpdateOrdersCountText(0, 0, {}, S(u"BINANCE"));
    EXPECT_EQ(MainStatus.get().RECurrentOrdersCount, OrdersCountStopped.toString());
}

} // namespace
