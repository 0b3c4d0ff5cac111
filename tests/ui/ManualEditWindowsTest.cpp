// The two manual edit windows offscreen: what the options show, the checks of their buttons and the blink of a
// short's order. Boxes go through a recording UiBridge.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "RecordingUiBridge.h"
#include "Screenshot.h"
#include "SellOrderFields.h"
#include "SilentEcho.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/InternetCheck.h"
#include "services/http/Waits.h"
#include "services/views/WindowCommand.h"
#include "ui/positions/ManualEditSellOrderForm.h"
#include "ui/positions/ManualEditStopLossForm.h"

namespace {

using testsupport::S;

using testsupport::sellFields;

// Drives the two edit windows through their widgets and reads back labels, public price members
// and recorded UI calls. The first two fixtures need a window and a recording bridge alone; the
// other two add a database, because their buttons get past the first checks and reach prices or
// the booked row. In each fixture the window is filled before it is shown, and the tests then
// click and type as a user would. Fixtures that change global settings put them back in their
// destructors.
class RaiseWindow : public ::testing::Test
{
protected:
    void show(bool orderShort)
    {
        window.fill(sellFields(orderShort));
        window.show();
    }
    // Declared before the window, so it exists before the window is built and outlives it.
    RecordingUiBridge ui;
    TFormManualEditSellOrder window;
};

TEST_F(RaiseWindow, OptionsExcludeEachOtherAndShowTheNewPrice)
{
    show(false);
    EXPECT_EQ(window.size(), QSize(277, 257));
    EXPECT_EQ(window.windowTitle(), S(u"Поднятие ордера sell"));
    EXPECT_FALSE(window.comboxProcent->isEnabled());
    window.chkboxProcentUp->click();
    window.comboxProcent->setCurrentText(S(u"0.05%"));
    // The filled order stands at 1.00000000, so 0.05% more is 1.00050000.
    EXPECT_EQ(window.lblNewPrice->text(), S(u"1.00050000 BTC"));
    // The member holds the bare price; the currency is added for the label.
    EXPECT_EQ(window.PriceSell, S(u"1.00050000"));

    window.chkboxManual->click();
    EXPECT_FALSE(window.chkboxProcentUp->isChecked());
    EXPECT_FALSE(window.comboxProcent->isEnabled());
    EXPECT_TRUE(window.edtManual->isEnabled());
    // Typed key by key so that the field can filter its input: the letter and the minus are
    // dropped, which leaves "1,5", read as 1.5.
    QTest::keyClicks(window.edtManual, S(u"1a,5-"));
    EXPECT_EQ(window.edtManual->text(), S(u"1,5"));
    EXPECT_EQ(window.lblNewPrice->text(), S(u"1.50000000 BTC"));
    EXPECT_TRUE(uitest::screenshot(window, S(u"manual-edit-sell-order")));

    // Unticking has to clear the typed value as well as the price, or a stale figure would stay on
    // show with no option chosen.
    window.chkboxManual->click();
    EXPECT_TRUE(window.edtManual->text().isEmpty());
    EXPECT_TRUE(window.lblNewPrice->text().isEmpty());
}

TEST_F(RaiseWindow, ButtonRefusesWhatTheChecksFind)
{
    show(false);
    window.Button1->click();
    window.chkboxManual->click();
    QTest::keyClicks(window.edtManual, S(u"0"));
    window.Button1->click();
    // setText() replaces the 0 typed before; further key clicks would have been added to it.
    window.edtManual->setText(S(u"0.99999999"));
    window.Button1->click();
    // The whole list is compared, so an extra call fails the test too, as does a box shown before
    // the cursor is restored.
    EXPECT_EQ(ui.calls(),
              (QStringList{S(u"restoreCursor"), S(u"messageBox|Ошибка|Не выбран параметр поднятия"),
                           S(u"restoreCursor"), S(u"messageBox|Ошибка|Не указана новая цена"), S(u"restoreCursor"),
                           S(u"messageBox|Ошибка|Новая цена не может быть ниже текущей цены")}));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(RaiseWindow, OnlyAShortsOrderBlinks)
{
    show(true);
    EXPECT_TRUE(window.TimerShort->isActive());
    EXPECT_EQ(window.TimerShort->interval(), 750);
    // The notice starts hidden and appears with a tick of the timer, so it can't be expected right
    // after show().
    EXPECT_FALSE(window.STShortOrderInfo->isVisible());
    // Five seconds leave room for several ticks of 750 ms on a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.STShortOrderInfo->isVisible(); }, 5000));
    window.reject();
    EXPECT_FALSE(window.TimerShort->isActive());

    // The same window is filled again, now with an order that is not a short's: nothing of the
    // earlier blinking may remain.
    show(false);
    EXPECT_FALSE(window.TimerShort->isActive());
    EXPECT_FALSE(window.STShortOrderInfo->isVisible());
}

class StopLossWindow : public ::testing::Test
{
protected:
    // Takes both stops as the grid words them, with a figure in brackets or "null" for a missing
    // trailing stop. Fields not set here keep their defaults.
    void show(const QString& stopLoss, const QString& trailingStop)
    {
        gridcommands::EditStopLossFields fields;
        fields.pair = S(u"LTC/BTC");
        fields.quote = S(u"BTC");
        fields.orderIdSell = S(u"S1");
        fields.stopLoss = stopLoss;
        fields.trailingStop = trailingStop;
        window.fill(fields);
        window.show();
    }
    RecordingUiBridge ui;
    TFormManualEditStopLoss window;
};

TEST_F(StopLossWindow, PercentsOfBothPages)
{
    // The bracketed part is cut off, so 100 is both the label's text and the base of the percents:
    // 2,5% less is 97.5 and 20% more is 120.
    show(S(u"100(+1.2)"), S(u"null"));
    EXPECT_EQ(window.size(), QSize(275, 327));
    EXPECT_EQ(window.lblStopLoss->text(), S(u"100"));
    EXPECT_EQ(window.OldPriceSellStopLoss, S(u"100"));
    window.chkboxProcentStopLoss->click();
    window.comboxProcentStopLoss->setCurrentText(S(u"- 2,5%"));
    EXPECT_EQ(window.lblNewPrice->text(), S(u"97.50000000 BTC"));
    window.comboxProcentStopLoss->setCurrentText(S(u"+ 20%"));
    EXPECT_EQ(window.NewPriceSellStopLoss, S(u"120.00000000"));
    EXPECT_TRUE(uitest::screenshot(window, S(u"manual-edit-stop-loss")));

    // Changing the page drops the price worked out on the other one, so a stop loss can't be taken
    // for a trailing stop.
    window.PageControlType->setCurrentWidget(window.PTrailingStop);
    EXPECT_EQ(window.lblType->text(), S(u"Новый TrailingStop"));
    EXPECT_TRUE(window.lblNewPrice->text().isEmpty());
    // Without a trailing stop the percent has no base; an own value still works.
    window.chkboxProcentTrailing->click();
    window.comboxProcentTrailing->setCurrentText(S(u"+ 1%"));
    EXPECT_TRUE(window.lblNewPrice->text().isEmpty());
    window.Button1->click();
    EXPECT_EQ(ui.calls().last(), S(u"messageBox|Ошибка|Не указана новая цена"));
    window.chkboxManualTrailing->click();
    QTest::keyClicks(window.edtManualTrailing, S(u"110"));
    EXPECT_EQ(window.lblNewPrice->text(), S(u"110.00000000 BTC"));
}

TEST_F(StopLossWindow, NeitherOptionIsRefusedPerPage)
{
    // Both stops hold usable figures, so the missing option is the sole reason to refuse, and each
    // page words it for its own stop.
    show(S(u"100"), S(u"105"));
    window.Button1->click();
    window.PageControlType->setCurrentWidget(window.PTrailingStop);
    window.Button1->click();
    EXPECT_EQ(
        ui.calls(),
        (QStringList{S(u"restoreCursor"), S(u"messageBox|Ошибка|Не выбран параметр редактирования StopLoss"),
                     S(u"restoreCursor"), S(u"messageBox|Ошибка|Не выбран параметр редактирования TrailingStop")}));
}

// The trailing stop's edit with the pair's step and price on a real database.
class TrailingStopEdit : public DatabaseTest
{
protected:
    // The numbers are chosen to bring up both questions: with a step of 1, a trailing stop of 110
    // gives a stop loss of 108.9, which lies above the market's 100 and 101.
    TrailingStopEdit()
    {
        ActiveBirzaName.set(S(u"EXMO"));
        database().execute(
            S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, TRAILINGSTOPPOROG) values ('LTC/BTC', 'EXMO', "
              u"'1')"));
        database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) values ('LTC/BTC', "
                             u"'EXMO', '100', '101')"));
        gridcommands::EditStopLossFields fields;
        fields.pair = S(u"LTC/BTC");
        fields.quote = S(u"BTC");
        fields.orderIdSell = S(u"S1");
        fields.stopLoss = S(u"95(-5%)");
        fields.trailingStop = S(u"105");
        window.fill(fields);
        window.show();
        window.PageControlType->setCurrentWidget(window.PTrailingStop);
        window.chkboxManualTrailing->click();
        QTest::keyClicks(window.edtManualTrailing, S(u"110"));
    }
    ~TrailingStopEdit() override { ActiveBirzaName.set({}); }
    TFormManualEditStopLoss window;
};

TEST_F(TrailingStopEdit, QuotesBothStopLossesAndAsksAgainAboveThePrice)
{
    // Answers are used in the order they are queued: yes to the changed stop loss, then no to the
    // warning that it lies above the price.
    m_ui.queueAnswer(true);
    m_ui.queueAnswer(false);
    window.Button1->click();
    // 110 less 1% is 108.9. The value is already in the member although the second answer stopped
    // the edit.
    EXPECT_EQ(window.NewPriceSellStopLoss, S(u"108.90000000"));
    const QStringList questions = m_ui.calls().filter(S(u"askYesNo|"));
    ASSERT_EQ(questions.size(), 2) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(questions[0], S(u"askYesNo|Уточнение|При ручном редактировании TrailingStop автоматически изменится "
                              u"StopLoss\r\rСтарое значение StopLoss: 95 BTC\rНовое значение StopLoss: 108.90000000 "
                              u"BTC\r\rПродолжить?"));
    EXPECT_TRUE(questions[1].startsWith(S(u"askYesNo|Уточнение|ВАЖНО! Новая рассчитаная цена StopLoss ВЫШЕ")));
    // No changes nothing: no box, the window stays.
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(TrailingStopEdit, NoToTheFirstQuestionAsksNothingMore)
{
    m_ui.queueAnswer(false);
    window.Button1->click();
    // One queued answer matches one question; the warning about the price must not follow a no.
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 1);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

// Offline, inside the window command the grid's menu runs it in: the raise gives up after the bounded checks with
// its failure text while the window keeps turning its events.
class OfflineRaise : public DatabaseTest
{
protected:
    // Turns the internet check on and gives it an echo that counts its sends in m_sends. The
    // booked row starts with values that the test can find unchanged afterwards.
    OfflineRaise()
    {
        http::setInstantWaits(true);
        ActiveBirzaName.set(S(u"EXMO"));
        SetConfValue(S(u"core"), S(u"checkinternet"), S(u"true"));
        http::setEchoFactory([this](const QString&) { return std::make_unique<testsupport::SilentEcho>(m_sends); });
        database().execute(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, IDNUMBER, VALUTNAYAPARA, BIRZA, PRICE, "
                             u"SUMMASELL, SELL) values ('B1', 'S1', 1, 'LTC/BTC', 'EXMO', '0.9', '1', 'Да')"));
        window.fill(sellFields(false));
        window.show();
    }
    ~OfflineRaise() override
    {
        // The factory captures the fixture, so it is taken out while m_sends still exists. The
        // settings and the error flag are global and would carry over into later tests.
        http::setEchoFactory({});
        SetConfValue(S(u"core"), S(u"checkinternet"), S(u"false"));
        ActiveBirzaName.set({});
        http::setInstantWaits(false);
        RequestError = false;
    }
    std::atomic<int> m_sends{0};
    TFormManualEditSellOrder window;
};

TEST_F(OfflineRaise, EndsWithItsFailureTextAndTheRowAsItWas)
{
    window.chkboxProcentUp->click();
    window.comboxProcent->setCurrentText(S(u"1%"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // With an interval of 0 the timer fires whenever the event loop is free. The test runs no loop
    // of its own, so ticks can grow only if one turns inside click().
    ticker.start(0);
    {
        // The scope covers the click alone and ends before the results are checked.
        const services::WindowCommandScope scope(CountRepeatAPI);
        window.Button1->click();
    }
    EXPECT_GT(ticks, 0) << "the event loop turned during the wait";
    // Shows that the check did go through the silent echo.
    EXPECT_GT(m_sends.load(), 0);
    const QStringList boxes = m_ui.calls().filter(S(u"messageBox|"));
    ASSERT_EQ(boxes.size(), 1) << m_ui.calls().join(u'\n').toStdString();
    // Just the start is compared, since the server's reply follows it.
    EXPECT_TRUE(
        boxes[0].startsWith(S(u"messageBox|Ошибка|ОШИБКА! Не удалось поднять цену ордера S1\r\rОтвет сервера: ")))
        << boxes[0].toStdString();
    // A failed raise must leave the price, the sell price and the sell id as they were inserted.
    EXPECT_EQ(database().scalar(S(u"select PRICE||'|'||SUMMASELL||'|'||ORDERIDSELL from ORDERBUY")), S(u"0.9|1|S1"));
    EXPECT_TRUE(window.isVisible());
}

} // namespace
