// The running-pair editor on a real database, offscreen: the filling, the last buy (also in the pair window), the
// freeze-after-sell box stored at once, the handlers, and a pair deleted before the click.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "EditValPairFlyFixture.h"
#include "LogAssert.h"
#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "ui/settings/pairs/FormEditValPairFly.h"
#include "ui/settings/pairs/FormSeveralPair.h"

namespace {

using flytest::Columns;
using flytest::EditValPairFly;
using testsupport::S;

// ------------------------------------------------------------------ filling

TEST_F(EditValPairFly, FillsEveryControlFromThePairsRow)
{
    // The fixture's window serves the whole test and is filled again by each open(), so whatever
    // one pair leaves in the controls is what the next filling has to overwrite.
    TFormEditValPairFly& w = *m_window;
    // The common percent has to be stored before open(), because the filling chooses by it between
    // the pair's own edit and the "общий" label. The handlers test stores 0 here and gets the
    // other branch.
    SetConfValue(conf::section::core, conf::key::ProcentFirstTrailingStop, u"0.2");
    // Only the columns this test looks at are listed. Others, such as the deposit of 10 expected
    // below, come from the row the fixture writes by default.
    row(S(u"BTC/USDT"), {{S(u"PROCENTSELL"), S(u"0.65")},
                         {S(u"TRAILINGSTOP"), S(u"да")},
                         {S(u"TRAILINGSTOPPOROG"), S(u"1.5")},
                         {S(u"HOLDORDERBUY"), S(u"0")},
                         {S(u"STAKANCHANGEPRICEMIN"), S(u"да")},
                         {S(u"STAKANCHANGEPRICEMINPROCENT"), S(u"0.3")},
                         {S(u"AUTOFREEZBUY"), S(u"да")},
                         {S(u"AUTOFREEZBUYPROCENTDOWN"), S(u"4")},
                         {S(u"AUTOFREEZBUYPROCENTUP"), S(u"0")},
                         {S(u"TIMEPRICE"), S(u"0")}});
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    EXPECT_EQ(w.windowTitle(), S(u"Редактирование BTC/USDT"));
    EXPECT_EQ(w.btnEdit->text(), S(u"Редактировать\r\nBTC/USDT"));
    EXPECT_EQ(w.STVal->text(), S(u"USDT"));
    EXPECT_EQ(w.STVal2->text(), S(u"USDT"));
    // A fixed deposit is shown as it is stored, "10", while an amount worked out from a percent
    // carries eight decimals, as in "10.00000000".
    EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: 10 USDT"));
    EXPECT_EQ(w.PageBuy->currentIndex(), 0);
    // The flag is true once the filling has ended and turns false after the first tick of the
    // freeze-after-sell box, as the test of that box checks.
    EXPECT_TRUE(w.EditFreezAfterSell);
    // Profit "Авто": the edit empty and disabled.
    EXPECT_TRUE(w.chkboxRaznicaCeni->isChecked());
    // The row does hold 0.65, yet the edit stays empty because this value counts as the automatic
    // profit. A value such as 0.8 in the failed-read test is shown as text instead.
    EXPECT_TRUE(w.edtRaznicaCeni->text().isEmpty());
    EXPECT_FALSE(w.edtRaznicaCeni->isEnabled());
    // Only the strategy's tab; the order books' edges for TIMEPRICE 0.
    EXPECT_TRUE(w.PageControlStrategy->isTabVisible(0));
    EXPECT_FALSE(w.PageControlStrategy->isTabVisible(1));
    EXPECT_TRUE(w.chkboxStategyAgressiveStakan->isChecked());
    // Order-book following with its minimum.
    EXPECT_TRUE(w.chkboxNotHoldOrderBuy->isChecked());
    // HOLDORDERBUY 0 stands for following the order book, so there is no hold time to choose and
    // the spin box is locked.
    EXPECT_FALSE(w.SpinHold->isEnabled());
    EXPECT_TRUE(w.chkboxNotHoldOrderBuyMinProcent->isChecked());
    EXPECT_EQ(w.edtNotHoldOrderBuyProcent->text(), S(u"0.3"));
    EXPECT_TRUE(w.edtNotHoldOrderBuyProcent->isEnabled());
    // Automatic freezing: the rise percent "0" shows empty.
    EXPECT_TRUE(w.chkboxAutoBuyFreez->isChecked());
    EXPECT_TRUE(w.edtAutoBuyFreezProcentDown->isEnabled());
    EXPECT_EQ(w.edtAutoBuyFreezProcentDown->text(), S(u"4"));
    EXPECT_TRUE(w.edtAutoBuyFreezProcentUp->text().isEmpty());
    // Trailing stop on with a common break-even percent: its own edit hidden, the common one shown.
    EXPECT_TRUE(w.chkboxTrailingStop->isChecked());
    // The box is ticked but locked, while the percent beside it can still be edited.
    EXPECT_FALSE(w.chkboxTrailingStop->isEnabled());
    EXPECT_EQ(w.edtPorogTrailingStop->text(), S(u"1.5"));
    EXPECT_TRUE(w.edtPorogTrailingStop->isEnabled());
    // isHidden() asks whether this widget itself was hidden. isVisible() would also depend on its
    // parents, so a control on a tab that is not current would look missing.
    EXPECT_TRUE(w.edtProcentFirstTrailingStop->isHidden());
    EXPECT_FALSE(w.lblProcentFirstTrailingStopInfo->isHidden());
    EXPECT_EQ(w.lblProcentFirstTrailingStopInfo->text(), S(u"общий 0.2 %"));
    EXPECT_TRUE(w.chkboxEnableTralingActivShort->isEnabled());
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
    EXPECT_TRUE(uitest::screenshot(w, S(u"TFormEditValPairFly")));

    // Closing unticks the trailing stop; a max-profit pair then shows only its own tab and values.
    close();
    // The controls are checked after closing as well, since the same window is about to show
    // another pair and must not carry the trailing stop over.
    EXPECT_FALSE(w.chkboxTrailingStop->isChecked());
    EXPECT_FALSE(w.edtPorogTrailingStop->isEnabled());
    // PROCENTBUY is given a value on purpose: a max-profit pair does not use it, so the edit must
    // come out empty and disabled even though the row holds 0.5.
    row(S(u"LTC/USDT"), {{S(u"TYPESTRATEGY"), S(u"макс.профит")},
                         {S(u"MAXPROFITBUY"), S(u"30")},
                         {S(u"MAXPROFITSELL"), S(u"15")},
                         {S(u"MAXPOFITTIME"), S(u"600")},
                         {S(u"PROCENTBUY"), S(u"0.5")},
                         {S(u"TIMEPRICE"), S(u"0")}});
    ASSERT_TRUE(open(S(u"LTC/USDT")));
    // The tab at index 2 must be the one visible among the four. The index is streamed so that a
    // failure tells which tab was wrong.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.PageControlStrategy->isTabVisible(i), i == 2) << i;
    EXPECT_EQ(w.edtMaxProfitBuy->text(), S(u"30"));
    EXPECT_EQ(w.edtMaxProfitSell->text(), S(u"15"));
    EXPECT_EQ(w.SPMaxProfitTime->value(), 600);
    // The list type is spelled out because the pointers are to different widget classes, and a
    // bare braced list would give the compiler no common type to deduce.
    for (QWidget* off : std::initializer_list<QWidget*>{w.edtProcentBuy, w.chkboxProcentBuy, w.edtRaznicaCeni,
                                                        w.chkboxRaznicaCeni, w.chkboxAutoBuyFreez})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_TRUE(w.edtProcentBuy->text().isEmpty());
    // The previous pair had this box ticked, so the check also shows that the filling clears it.
    EXPECT_FALSE(w.chkboxAutoBuyFreez->isChecked());
    EXPECT_FALSE(w.chkboxTrailingStop->isChecked());
    EXPECT_FALSE(w.chkboxEnableTralingActivShort->isEnabled());
}

// A service without its settings gets a notice in place of its boxes, and an unreadable column
// falls back to a default instead of stopping the filling.
TEST_F(EditValPairFly, UnconfiguredVkShowsItsNoticeAndABadColumnItsDefault)
{
    TFormEditValPairFly& w = *m_window;
    // The setting is written before open() because the filling decides there whether the VK boxes
    // or the notice are shown.
    SetConfValue(conf::section::vk_notification, conf::key::VK_ID, u"");
    // "abc" cannot be read as a number and is reported. The "NULL" columns quietly take their
    // defaults, which is why exactly one message box is expected below.
    row(S(u"BTC/USDT"), {{S(u"VKENABLED"), S(u"да")},
                         {S(u"VKORDERSELL"), S(u"да")},
                         {S(u"TELENABLED"), S(u"да")},
                         {S(u"HOLDORDERBUY"), S(u"abc")},
                         {S(u"AUTOFREEZBUY"), S(u"NULL")},
                         {S(u"AUTOFREEZBUYTIMEDOWN"), S(u"NULL")},
                         {S(u"AUTOFREEZBUYPROCENTDOWN"), S(u"NULL")}});
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    EXPECT_FALSE(w.lblVKNotificationError->isHidden());
    EXPECT_TRUE(w.vk[0]->isHidden());
    EXPECT_TRUE(w.GBVK->isHidden());
    EXPECT_TRUE(w.vk[0]->isChecked()) << "the hidden boxes keep the stored values";
    EXPECT_TRUE(w.vk[2]->isChecked());
    // Telegram is the counterpart: no notice, and its master box shows the stored "да".
    EXPECT_TRUE(w.lblTelegramNotificationError->isHidden());
    EXPECT_TRUE(w.telegram[0]->isChecked());
    EXPECT_FALSE(w.lblSMSNotificationError->isHidden());
    // "abc" in HOLDORDERBUY: its design default, one box naming the pair and the column, the rest filled.
    EXPECT_EQ(w.SpinHold->value(), 1);
    EXPECT_FALSE(w.chkboxNotHoldOrderBuy->isChecked());
    // This has to be an ASSERT: last() on an empty list is undefined, so the test must stop here
    // if no box was shown.
    ASSERT_EQ(m_ui.count(S(u"messageBox")), 1);
    EXPECT_TRUE(m_ui.calls().last().contains(S(u"BTC/USDT")));
    EXPECT_TRUE(m_ui.calls().last().contains(S(u"HOLDORDERBUY")));
    EXPECT_EQ(w.edtDepo->text(), S(u"10"));
    EXPECT_FALSE(w.chkboxAutoBuyFreez->isChecked());
    // The "NULL" period ends up at 1 in the spin box without a message.
    EXPECT_EQ(w.SPAutoBuyFreezPeriodDown->value(), 1);
}

// A missing pair is an ordinary outcome with its own message that names the pair, unlike a failed
// read, which points the user to the log.
TEST_F(EditValPairFly, APairDeletedBeforeTheClickOpensNoEditor)
{
    row(S(u"BTC/USDT"));
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    close();
    database().execute(S(u"delete from VALUTNAYAPARA"));
    // Forgetting the earlier calls makes the count below refer to the refused opening alone.
    m_ui.clear();
    EXPECT_FALSE(m_window->open(S(u"ETH/USDT"), false));
    EXPECT_FALSE(m_window->isVisible());
    ASSERT_EQ(m_ui.count(S(u"messageBox")), 1);
    EXPECT_TRUE(m_ui.calls().last().startsWith(S(u"messageBox|Ошибка|Валютная пара ETH/USDT не найдена")));
    // The refused opening must not create the row it failed to find.
    EXPECT_EQ(database().scalar(S(u"select count(*) from VALUTNAYAPARA")), S(u"0"));
}

// The whole path is run here: the click handler, the hook, the modal editor, a write from inside
// it, and the return to the caller once the editor closes.
TEST_F(EditValPairFly, AClickOnATradingPairOpensTheFilledEditorModally)
{
    TFormEditValPairFly& w = *m_window;
    // With DEPO at 0 the percent is what counts: 5 % of the free balance of 200 USDT gives the
    // 10.00000000 expected in the label.
    row(S(u"BTC/USDT"), {{S(u"DEPOPROCENT"), S(u"5")}, {S(u"DEPO"), S(u"0")}});
    // The hooks are shared by the whole program, so the old set is kept and put back later. Only
    // the editor hook is replaced, and the others go on working as before.
    const CurrentPriceWindowHooks kept = currentPriceWindowHooks();
    CurrentPriceWindowHooks hooks = kept;
    hooks.openFlyEditor = [&w](const QString& pair) { w.open(pair); };
    setCurrentPriceWindowHooks(hooks);
    // This is global state too, so it is set just for the click and reset right after it.
    BotRunning = true;
    // What the user does while the editor shows: look, tick the freeze after sell, close without saving.
    bool seen = false;
    // The timer must be started before the click. The modal editor blocks the caller in its own
    // event loop, where the lambda then runs, and reject() ends that loop. Without it the click
    // would never return. Capturing locals by reference works because they outlive the blocked
    // call.
    QTimer::singleShot(0, &w, [&] {
        seen = w.isVisible() && w.isModal();
        EXPECT_EQ(w.windowTitle(), S(u"Редактирование BTC/USDT"));
        EXPECT_EQ(w.edtDepoProcent->text(), S(u"5"));
        EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: 10.00000000 USDT"));
        // The box writes to the table by itself, so the "да" checked at the end must be there
        // although the editor is rejected.
        QTest::mouseClick(w.chkboxNotBuyAfterSell, Qt::LeftButton);
        w.reject();
    });
    FormGenerateCurrentTradePriceMouseDown(S(u"BTC/USDT"), true);
    BotRunning = false;
    setCurrentPriceWindowHooks(kept);
    // The expectations inside the lambda count only if it ran. This flag makes the test fail when
    // the editor never appeared or was not modal.
    EXPECT_TRUE(seen);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(stored(S(u"NOTBUYNOWAFTERSELL"), S(u"BTC/USDT")), S(u"да"));
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

// The pair exists but its row cannot be read. The editor must stay closed, report one general
// error, log the procedure and leave its controls alone.
TEST_F(EditValPairFly, AFailedReadOpensNoEditorAndKeepsTheControls)
{
    TFormEditValPairFly& w = *m_window;
    // 0.8 is the marker: it gets into the profit edit by the successful opening and must still be
    // there after the failed one.
    row(S(u"BTC/USDT"), {{S(u"PROCENTSELL"), S(u"0.8")}});
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    close();
    // Every row of the table now fails to read.
    database().execute(S(u"alter table VALUTNAYAPARA add BROKEN computed by (1 / 0)"));
    m_ui.clear();
    EXPECT_FALSE(m_window->open(S(u"BTC/USDT"), false));
    EXPECT_FALSE(w.isVisible());
    // value(0) gives an empty string when there are no calls, so a missing message fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(m_ui.calls().value(0), S(u"messageBox|Ошибка|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 1);
    EXPECT_EQ(w.edtRaznicaCeni->text(), S(u"0.8"));
    const QStringList log = testsupport::dayLogTexts();
    // The day's log may hold lines from other work, so one matching line anywhere is enough.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const QString& line) { return line.contains(S(u"процедура: EditValPairFlyFormAdd")); }));
}

// ------------------------------------------------------------------ the last buy

TEST_F(EditValPairFly, LastBuyShownHereAndInThePairWindow)
{
    TFormEditValPairFly& w = *m_window;
    row(S(u"BTC/USDT"));
    row(S(u"LTC/USDT"));
    // The older buy at 80 is there to be passed over: showing it would mean that the latest date
    // was not used.
    buy(S(u"LTC/USDT"), S(u"2024-02-01 09:05:00"), S(u"0.1"), S(u"80"), S(u"8"));
    // The stored price is 0, so the price shown has to come from the sum and the quantity: 10 USDT
    // / 2 LTC = 5.00000000.
    buy(S(u"LTC/USDT"), S(u"2024-02-03 10:00:00"), S(u"2"), S(u"0"), S(u"10"));
    database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BUY, SELL, BIRZA) values "
                         u"('LTC/USDT', '6', '6.1', 'EXMO')"));

    ASSERT_TRUE(open(S(u"LTC/USDT")));
    EXPECT_FALSE(w.STLastPriceOrderBuyFilling->isHidden());
    EXPECT_EQ(w.STLastPriceOrderBuyFilling->text(), S(u"5.00000000 USDT"));
    EXPECT_EQ(w.STLastPriceOrderBuyFilling->toolTip(),
              S(u"Цена покупки последнего ордера по LTC/USDT\r\r03.02.2024 10:00:00 \u2502 Куплено 2 LTC на сумму 10 "
                u"USDT"));
    // The current price of 6 less the last buy at 5 gives the difference of 1, reported as higher.
    // Only the start of the tooltip is compared.
    EXPECT_TRUE(w.edtPriceBuyHigh->toolTip().startsWith(S(u"Текущая цена покупки - 6 USDT\r\rРазница между последним "
                                                          u"купленным ордером и текущей ценой ВЫШЕ на 1 USDT")))
        << w.edtPriceBuyHigh->toolTip().toStdString();
    close();
    // A pair without a buy hides the text.
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    // The label was visible for the previous pair, so hiding it has to be an active step of the
    // filling.
    EXPECT_TRUE(w.STLastPriceOrderBuyFilling->isHidden());
    close();

    // This window is not opened for a pair. Calling the function directly is enough to fill its
    // label from the database.
    TFormSeveralPair pairWindow;
    pairWindow.LastPriceOrderBuyFillingForm(S(u"LTC/USDT"), S(u"EXMO"), 0);
    EXPECT_FALSE(pairWindow.STLastPriceOrderBuyFilling->isHidden());
    EXPECT_EQ(pairWindow.STLastPriceOrderBuyFilling->text(), S(u"5.00000000 USDT"));
    // BTC/USDT has no buys, so target 0 would hide the label here. That it still shows 5.00000000
    // proves that target 1 leaves the pair window alone; the next call makes the contrast.
    pairWindow.LastPriceOrderBuyFillingForm(S(u"BTC/USDT"), S(u"EXMO"), 1);
    EXPECT_EQ(pairWindow.STLastPriceOrderBuyFilling->text(), S(u"5.00000000 USDT")) << "target 1 is the editor";
    pairWindow.LastPriceOrderBuyFillingForm(S(u"BTC/USDT"), S(u"EXMO"), 0);
    EXPECT_TRUE(pairWindow.STLastPriceOrderBuyFilling->isHidden());
}

// ------------------------------------------------------------------ freeze after sell

TEST_F(EditValPairFly, FreezeAfterSellIsStoredAtOnce)
{
    TFormEditValPairFly& w = *m_window;
    row(S(u"BTC/USDT"));
    // Automatic freezing is on for this pair, which is what makes ticking the freeze-after-sell
    // box ask first.
    row(S(u"LTC/USDT"), {{S(u"AUTOFREEZBUY"), S(u"да")},
                         {S(u"AUTOFREEZBUYPROCENTDOWN"), S(u"3")},
                         {S(u"AUTOFREEZBUYPROCENTUP"), S(u"2")}});
    row(S(u"ETH/USDT"), {{S(u"NOTBUYNOWAFTERSELL"), S(u"да")}});

    // Ticking stores "да" at once, and it stays after closing without "Редактировать"; unticking stores "нет".
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    // setChecked() runs the box's handler before it returns, so the table can be read on the very
    // next line.
    w.chkboxNotBuyAfterSell->setChecked(true);
    EXPECT_EQ(stored(S(u"NOTBUYNOWAFTERSELL"), S(u"BTC/USDT")), S(u"да"));
    EXPECT_FALSE(w.EditFreezAfterSell);
    close();
    EXPECT_EQ(stored(S(u"NOTBUYNOWAFTERSELL"), S(u"BTC/USDT")), S(u"да"));
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    // The window is filled from the table again, so the tick seen here comes from the stored
    // value.
    EXPECT_TRUE(w.chkboxNotBuyAfterSell->isChecked());
    w.chkboxNotBuyAfterSell->setChecked(false);
    EXPECT_EQ(stored(S(u"NOTBUYNOWAFTERSELL"), S(u"BTC/USDT")), S(u"нет"));
    close();
    // This pair has no automatic freezing, so neither ticking nor unticking had anything to ask.
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 0);

    // With automatic freezing ticked the first tick asks; No stores nothing and leaves the box ticked.
    ASSERT_TRUE(open(S(u"LTC/USDT")));
    // The answer has to be queued first, because the question is asked and answered inside
    // setChecked().
    m_ui.queueAnswer(false);
    w.chkboxNotBuyAfterSell->setChecked(true);
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 1);
    EXPECT_TRUE(m_ui.calls().last().startsWith(S(u"askYesNo|Уточнение|При активном параметре")));
    EXPECT_TRUE(w.chkboxNotBuyAfterSell->isChecked());
    EXPECT_EQ(stored(S(u"NOTBUYNOWAFTERSELL"), S(u"LTC/USDT")), S(u"нет"));
    EXPECT_EQ(stored(S(u"AUTOFREEZBUY"), S(u"LTC/USDT")), S(u"да"));
    // Yes stores it and clears the automatic freezing in the table; the window's boxes keep their state.
    w.chkboxNotBuyAfterSell->setChecked(false);
    m_ui.queueAnswer(true);
    w.chkboxNotBuyAfterSell->setChecked(true);
    EXPECT_EQ(stored(S(u"NOTBUYNOWAFTERSELL"), S(u"LTC/USDT")), S(u"да"));
    // Yes changes two columns of the row, as the two kinds of freezing are not kept together. The
    // box of the automatic one is only refreshed by the next filling.
    EXPECT_EQ(stored(S(u"AUTOFREEZBUY"), S(u"LTC/USDT")), S(u"нет"));
    EXPECT_TRUE(w.chkboxAutoBuyFreez->isChecked());
    close();

    // A "да" pair opened after one with automatic freezing: the filling asks nothing and writes nothing.
    database().execute(
        S(u"update VALUTNAYAPARA set NOTBUYNOWAFTERSELL = 'нет', AUTOFREEZBUY = 'да' where VALPAIR = 'LTC/USDT'"));
    ASSERT_TRUE(open(S(u"LTC/USDT")));
    // These two states are needed for the check to mean anything: the box must go from unticked to
    // ticked while automatic freezing is still shown. Otherwise the filling would emit no signal,
    // or its handler would have no cause to ask.
    ASSERT_FALSE(w.chkboxNotBuyAfterSell->isChecked());
    ASSERT_TRUE(w.chkboxAutoBuyFreez->isChecked());
    close();
    // The questions asked earlier in this test are dropped, so the zero below covers just the
    // filling of ETH/USDT.
    m_ui.clear();
    ASSERT_TRUE(open(S(u"ETH/USDT")));
    EXPECT_TRUE(w.chkboxNotBuyAfterSell->isChecked());
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 0);
    EXPECT_EQ(stored(S(u"NOTBUYNOWAFTERSELL"), S(u"ETH/USDT")), S(u"да"));
}

// ------------------------------------------------------------------ handlers

TEST_F(EditValPairFly, HandlersTieTheControlsTogether)
{
    TFormEditValPairFly& w = *m_window;
    // With no common percent the pair's own 0.4 applies and gets its edit, the opposite of the
    // first test.
    SetConfValue(conf::section::core, conf::key::ProcentFirstTrailingStop, u"0");
    row(S(u"BTC/USDT"), {{S(u"HOLDORDERBUY"), S(u"0")},
                         {S(u"STAKANCHANGEPRICEMIN"), S(u"да")},
                         {S(u"STAKANCHANGEPRICEMINPROCENT"), S(u"0.3")},
                         {S(u"TRAILINGSTOP"), S(u"да")},
                         {S(u"TRAILINGSTOPPOROG"), S(u"1")},
                         {S(u"TRAILINGSTOPFIRSTPROCENT"), S(u"0.4")}});
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    // Own break-even percent: its edit shown.
    EXPECT_FALSE(w.edtProcentFirstTrailingStop->isHidden());
    EXPECT_EQ(w.edtProcentFirstTrailingStop->text(), S(u"0.4"));
    EXPECT_TRUE(w.lblProcentFirstTrailingStopInfo->isHidden());

    // Unticking order-book following leaves the minimum-percent edit enabled but empty, its box unticked and
    // disabled.
    w.chkboxNotHoldOrderBuy->setChecked(false);
    EXPECT_TRUE(w.SpinHold->isEnabled());
    EXPECT_FALSE(w.chkboxNotHoldOrderBuyMinProcent->isChecked());
    EXPECT_FALSE(w.chkboxNotHoldOrderBuyMinProcent->isEnabled());
    EXPECT_TRUE(w.edtNotHoldOrderBuyProcent->isEnabled());
    EXPECT_TRUE(w.edtNotHoldOrderBuyProcent->text().isEmpty());

    // Automatic freezing off puts the delay back to 5.
    w.chkboxAutoBuyFreez->setChecked(true);
    // The delay box is ticked after the main one, and it is this tick that unlocks the delay spin
    // box.
    w.chkboxAutoBuyFreezTime->setChecked(true);
    EXPECT_TRUE(w.SPAutoBuyFreezPeriodTime->isEnabled());
    // 40 differs from the default of 5, so the reset after unticking can be seen.
    w.SPAutoBuyFreezPeriodTime->setValue(40);
    w.edtAutoBuyFreezProcentDown->setText(S(u"3"));
    w.chkboxAutoBuyFreez->setChecked(false);
    EXPECT_EQ(w.SPAutoBuyFreezPeriodTime->value(), 5);
    EXPECT_FALSE(w.SPAutoBuyFreezPeriodTime->isEnabled());
    EXPECT_FALSE(w.chkboxAutoBuyFreezTime->isChecked());
    EXPECT_TRUE(w.edtAutoBuyFreezProcentDown->text().isEmpty());

    // The master notification box governs its eight events.
    w.vk[0]->setChecked(true);
    EXPECT_TRUE(w.vk[8]->isEnabled());
    w.vk[8]->setChecked(true);
    // Switching the master off both locks the events and unticks them, so no event stays chosen
    // behind a disabled box.
    w.vk[0]->setChecked(false);
    EXPECT_FALSE(w.vk[8]->isEnabled());
    EXPECT_FALSE(w.vk[8]->isChecked());

    // Price limit and price protection.
    w.chkboxPriceBuyHigh->setChecked(true);
    // The text is entered first so that unticking has something to clear. The price protection
    // below is checked in the same way.
    w.edtPriceBuyHigh->setText(S(u"5"));
    w.chkboxPriceBuyHigh->setChecked(false);
    EXPECT_FALSE(w.edtPriceBuyHigh->isEnabled());
    EXPECT_TRUE(w.edtPriceBuyHigh->text().isEmpty());
    w.chkboxZashitaCeni->setChecked(true);
    EXPECT_TRUE(w.SPEditCountZashitaCeni->isEnabled());
    w.edtZashitaCeni->setText(S(u"2"));
    w.chkboxZashitaCeni->setChecked(false);
    EXPECT_FALSE(w.edtZashitaCeni->isEnabled());
    EXPECT_TRUE(w.edtZashitaCeni->text().isEmpty());

    // The help label opens its strategy's topic; the freeze label toggles its box.
    QTest::mouseClick(w.lblInfoStrategyAggresive, Qt::LeftButton);
    // The whole list is compared, so a second topic opened by the same click would fail too.
    EXPECT_EQ(m_topics, QList<int>({1}));
    // The state is read beforehand, so the check holds whether the pair starts frozen or not.
    const bool frozen = w.chkboxNotBuy->isChecked();
    QTest::mouseClick(w.lblNotBuy, Qt::LeftButton);
    EXPECT_NE(w.chkboxNotBuy->isChecked(), frozen);

    // FormClose unticks the trailing stop, whose handler empties and disables its controls.
    close();
    EXPECT_FALSE(w.chkboxTrailingStop->isChecked());
    EXPECT_TRUE(w.edtPorogTrailingStop->text().isEmpty());
    EXPECT_FALSE(w.edtPorogTrailingStop->isEnabled());
    EXPECT_FALSE(w.edtProcentFirstTrailingStop->isEnabled());
    EXPECT_FALSE(w.chkboxEnableTralingActivShort->isChecked());
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

// The deposit is either a percent or a fixed amount: choosing one empties the other, and the label
// follows the one in use. The figures rest on a free balance of 200 USDT.
TEST_F(EditValPairFly, DepositFieldsExcludeEachOtherAndCheckThePercent)
{
    TFormEditValPairFly& w = *m_window;
    row(S(u"BTC/USDT"));
    ASSERT_TRUE(open(S(u"BTC/USDT")));

    // The percent deposit: 150 is refused with "99"; 100 asks and No leaves "99"; a usable one shows its amount.
    QTest::mouseClick(w.edtDepoProcent, Qt::LeftButton);
    EXPECT_TRUE(w.edtDepo->text().isEmpty());
    EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: "));
    w.edtDepoProcent->setText(S(u"150"));
    EXPECT_EQ(w.edtDepoProcent->text(), S(u"99"));
    EXPECT_EQ(m_ui.calls().at(m_ui.calls().size() - 1),
              S(u"messageBox|Ошибка добавления|\"% от депо\" больше чем 100% не может быть"));
    // The amount already belongs to the corrected value: 99 % of 200 is 198.
    EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: 198.00000000 USDT"));
    w.edtDepoProcent->clear();
    w.edtDepoProcent->setText(S(u"100"));
    // No answer is queued here, which counts as No, so 100 is replaced by 99.
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 1);
    EXPECT_EQ(w.edtDepoProcent->text(), S(u"99"));
    m_ui.queueAnswer(true);
    w.edtDepoProcent->setText(S(u"100"));
    EXPECT_EQ(w.edtDepoProcent->text(), S(u"100"));
    EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: 200.00000000 USDT"));

    // A lone "," passes the key filter but is no number: the line keeps its text and nothing is asked.
    w.edtDepoProcent->clear();
    w.edtDepoProcent->setText(S(u"50"));
    // The number of calls is kept so that clearing the edit and typing the comma can be shown to
    // raise neither a message nor a question.
    const int calls = int(m_ui.calls().size());
    w.edtDepoProcent->clear();
    // Real key presses are needed here, since setText() does not pass through the key filter. The
    // label still shows 50 % of 200, that is 100.
    QTest::keyClicks(w.edtDepoProcent, S(u","));
    EXPECT_EQ(w.edtDepoProcent->text(), S(u","));
    EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: 100.00000000 USDT"));
    EXPECT_EQ(int(m_ui.calls().size()), calls);

    // The fixed deposit, shown with "."; the quick fills put their amount in it and empty the percent.
    QTest::mouseClick(w.edtDepo, Qt::LeftButton);
    EXPECT_TRUE(w.edtDepoProcent->text().isEmpty());
    w.edtDepo->setText(S(u"12,5"));
    EXPECT_EQ(w.lblLongProcentValue->text(), S(u"Будет использоваться депо: 12.5 USDT"));
    // The percent is filled in first, so the quick fill can be seen to empty it.
    w.edtDepoProcent->setText(S(u"10"));
    // This label puts in a quarter of the free balance: 200 / 4 = 50.
    QTest::mouseClick(w.lblEdtDepoManualProcent[1], Qt::LeftButton);
    EXPECT_EQ(w.edtDepo->text(), S(u"50"));
    EXPECT_TRUE(w.edtDepoProcent->text().isEmpty());
    // With nothing free, a quick fill would compute 0. The earlier 50 must stay instead of being
    // overwritten.
    ViewBalanceStore.setBalance(S(u"USDT"), S(u"0"));
    QTest::mouseClick(w.lblEdtDepoManualProcent[4], Qt::LeftButton);
    EXPECT_EQ(w.edtDepo->text(), S(u"50")) << "a free balance of 0 leaves the fixed deposit";

    // Only the nine number edits filter their keys.
    const struct
    {
        QLineEdit* edit;
        bool filtered;
    } edits[] = {{w.edtDepo, true},
                 {w.edtProcentBuy, true},
                 {w.edtRaznicaCeni, true},
                 {w.edtMaxProfitBuy, true},
                 {w.edtNotHoldOrderBuyProcent, true},
                 {w.edtZashitaCeni, true},
                 {w.edtAutoBuyFreezProcentUp, false},
                 {w.edtPorogTrailingStop, false}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit->objectName().toStdString());
        // Some of these edits are disabled for this pair, and a disabled widget ignores key
        // presses, so the text would stay empty whatever the filter does.
        e.edit->setEnabled(true);
        e.edit->clear();
        // One allowed and one refused character tell the cases apart: a filtered edit keeps "1",
        // an unfiltered one "1a".
        QTest::keyClicks(e.edit, S(u"1a"));
        EXPECT_EQ(e.edit->text(), e.filtered ? S(u"1") : S(u"1a"));
    }
}

} // namespace
