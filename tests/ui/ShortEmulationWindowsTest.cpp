// The short calculator and its ladder table offscreen, as a user opens them from the pair editor: the editor's values
// taken, the apply button for the editor's pair only, the settings written back, the ladder rows with their colours
// and the negative-profit notice, the load from an active short; and the pair editor's trailing-stop hints.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "settings/pairs/SeveralPairState.h"
#include "ui/main/WindowRegistry.h"
#include "ui/positions/FormShortEmulation.h"
#include "ui/positions/FormShortRachetEmulation.h"
#include "ui/settings/TrailingStopView.h"
#include "ui/settings/pairs/FormSeveralPair.h"

namespace {

using testsupport::S;

// Shares one set of linked windows among the tests: the pair editor supplies the pair and the
// short values, the calculator works from them, and the ladder table works from the calculator.
// The constructor fills the globals, the tables and the editor before a window is shown, and a
// test calls open() once its own rows and globals are in place.
class ShortEmulationWindows : public DatabaseTest
{
protected:
    ShortEmulationWindows()
    {
        ActiveBirzaName.set(S(u"EXMO"));
        // ETH/USDT stands first here, while the opening test expects BTC/USDT, so the calculator's
        // choice has to come from the editor and not from the head of this list.
        ArrayValutnayaPara.set({S(u"ETH/USDT"), S(u"BTC/USDT")});
        ::FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
        // The ladder test relies on these steps: prices are expected with two decimals (98.00) and
        // quantities with five (100.00000).
        for (const char16_t* pair : {u"BTC/USDT", u"ETH/USDT"}) {
            database().execute(S(u"insert into EXMO_LIMITS (VALUTNAYAPARA, TICKSIZE, STEPSIZE) values ('%1', "
                                 u"'0.01000000', '0.00001000')")
                                   .arg(S(pair)));
        }
        // The BUY figure is what the price field is checked against: 100 for BTC/USDT and 50 for
        // ETH/USDT, so a price left over from the other pair would show.
        database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) values "
                             u"('BTC/USDT', 'EXMO', '100', '101')"));
        database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL) values "
                             u"('ETH/USDT', 'EXMO', '50', '51')"));
        // Both links must be set before open(), because the calculator is expected to hold the
        // editor's values as soon as it is shown.
        m_calculator.setPairEditor(&m_editor);
        m_calculator.setRachetWindow(&m_table);
        // The editor showing BTC/USDT with a fixed long deposit and the automatic short values.
        m_editor.comboxValPara->addItem(S(u"BTC/USDT"));
        m_editor.comboxValPara->setCurrentIndex(0);
        m_editor.edtDepo->setText(S(u"100"));
        m_editor.edtShortDepo->setText(S(u"300"));
        PairLoaded.store(true); // no scenario question for the koefficient
        // The three automatic boxes stand for the values 1, 2 and 0.8 that the calculator shows on
        // opening; nothing is typed into the editor's own fields for them.
        m_editor.chkboxShortKoefficientAuto->setChecked(true);
        m_editor.chkboxShortProcentDownKursAuto->setChecked(true);
        m_editor.chkboxShortProfitAuto->setChecked(true);
        m_editor.SPShortOrdersCount->setValue(3);
    }
    ~ShortEmulationWindows() override
    {
        // Hidden first, while the globals still hold their test values; hiding also clears
        // FormShortEmulationVisible. The globals outlive the fixture, so what is left in them
        // would reach the next test.
        m_calculator.hide();
        KomissiyaBirza.store(0);
        ::FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
        ArrayValutnayaPara.set({});
        PairLoaded.store(false);
        ActiveBirzaName.set({});
    }

    // An ASSERT leaves only this helper, not the test that called it, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there too.
    void open()
    {
        m_calculator.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_calculator));
    }
    // Setting the index from code does not emit the combo box's activated signal as a user's
    // choice does, so the change handler is called directly. A pair that is not in the list gives
    // index -1, which clears the selection.
    void choose(const QString& pair)
    {
        m_calculator.comboxValParaEmulation->setCurrentIndex(m_calculator.comboxValParaEmulation->findText(pair));
        m_calculator.comboxValParaEmulationChange();
    }
    // Ladder labels are found by object name, a column prefix plus the zero-based level, such as
    // lblPriceBuy0. A null result is also used to show that a level has no row.
    QLabel* row(const QString& name) { return m_table.findChild<QLabel*>(name); }

    TFormSeveralPair m_editor;
    TFormShortEmulation m_calculator;
    // Declared after the calculator because it is built with a reference to it. Members are
    // destroyed in reverse order, so the table goes first and the editor, which the calculator was
    // given by pointer, goes last.
    TFormShortRachetEmulation m_table{m_calculator};
};

// Expects the editor's values on opening and checks the totals derived from them, then breaks one
// input to see the totals cleared.
TEST_F(ShortEmulationWindows, OpensWithTheEditorsValuesAndComputes)
{
    // The calculator already exists at this point, so the flag has to follow showing and hiding,
    // not construction.
    EXPECT_FALSE(FormShortEmulationVisible.load());
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(FormShortEmulationVisible.load()) << "the open-order parse skips its stop-loss step meanwhile";
    TFormShortEmulation& c = m_calculator;
    EXPECT_EQ(c.comboxValParaEmulation->currentText(), S(u"BTC/USDT"));
    EXPECT_EQ(c.StartValPair, S(u"BTC/USDT"));
    EXPECT_EQ(c.edtDepoLong->text(), S(u"100"));
    EXPECT_EQ(c.edtPriceLong->text(), S(u"100"));
    EXPECT_EQ(c.edtPriceLong->toolTip(), S(u"Цена при которой бот купит ордер\rТекущая цена покупки - 100 USDT"));
    EXPECT_EQ(c.edtDepoShort->text(), S(u"300"));
    EXPECT_EQ(c.edtKoefficient->text(), S(u"1"));
    EXPECT_EQ(c.edtProcentDown->text(), S(u"2"));
    EXPECT_EQ(c.edtProfit->text(), S(u"0.8"));
    EXPECT_EQ(c.SPShortOrdersCountEmul->value(), 3);
    EXPECT_EQ(c.STValPair2DepoShort->text(), S(u"USDT"));
    // Three orders at 2% each make 6%.
    EXPECT_EQ(c.lblEnableProcentAllDownShort->text(), S(u"Общий % падения\r6%"));
    // The long deposit of 100 plus the short deposit of 300.
    EXPECT_EQ(c.lblAllDepo->text(), S(u"400 USDT"));
    EXPECT_TRUE(c.lblAllCountValPair2->text().endsWith(S(u" BTC")));
    EXPECT_EQ(c.lblProfit->text(), S(u"---"));
    EXPECT_TRUE(c.btnInfoShort->isEnabled());
    EXPECT_TRUE(c.btnApplySettingsShort->isEnabled());
    EXPECT_EQ(c.btnApplySettingsShort->text(), S(u"Перенести настройку short в валютную пару BTC/USDT"));
    EXPECT_TRUE(uitest::screenshot(c, S(u"short_calculator")));

    // A field that does not read leaves no old figures behind.
    c.edtDepoShort->setText(S(u","));
    // No event loop turn lies between the edit and these checks, so the recalculation has to run
    // within setText itself.
    EXPECT_EQ(c.lblAllDepo->text(), S(u"---"));
    EXPECT_EQ(c.lblAllCountValPair2->text(), S(u"---"));
    EXPECT_FALSE(c.btnInfoShort->isEnabled());
    c.hide();
    EXPECT_FALSE(FormShortEmulationVisible.load());
}

TEST_F(ShortEmulationWindows, OnlyTheEditorsPairTakesTheSettings)
{
    ASSERT_NO_FATAL_FAILURE(open());
    choose(S(u"ETH/USDT"));
    EXPECT_EQ(m_calculator.edtPriceLong->text(), S(u"50")) << "the chosen pair's current buy price";
    EXPECT_TRUE(m_calculator.lblAllCountValPair2->text().endsWith(S(u" ETH")));
    // ETH/USDT is not the pair open in the editor, so its settings have no target and the caption
    // drops the pair name. The figures still compute, which is why the info button stays enabled.
    EXPECT_FALSE(m_calculator.btnApplySettingsShort->isEnabled());
    EXPECT_EQ(m_calculator.btnApplySettingsShort->text(), S(u"Перенести настройку short в валютную пару"));
    EXPECT_TRUE(m_calculator.btnInfoShort->isEnabled());
    choose(S(u"BTC/USDT"));
    EXPECT_TRUE(m_calculator.btnApplySettingsShort->isEnabled());
    EXPECT_EQ(m_calculator.btnApplySettingsShort->text(), S(u"Перенести настройку short в валютную пару BTC/USDT"));
}

// The typed values fall on different sides of the automatic ones (1, 2 and 0.8), so one click
// shows both outcomes: a differing value is written into the editor's field with its automatic box
// cleared, and a matching one keeps the box ticked and the field empty.
TEST_F(ShortEmulationWindows, ApplyWritesTheEditorsShortFields)
{
    ASSERT_NO_FATAL_FAILURE(open());
    TFormShortEmulation& c = m_calculator;
    c.edtDepoShort->setText(S(u"500"));
    c.edtKoefficient->setText(S(u"1.5"));
    // Equal to the automatic 2 as a number but not as text. The editor is expected to treat it as
    // typed by hand and keep "2.0" as it stands.
    c.edtProcentDown->setText(S(u"2.0"));
    // A decimal comma counts as a point here: "0,8" matches the automatic 0.8, so the profit box
    // stays ticked.
    c.edtProfit->setText(S(u"0,8"));
    c.SPShortOrdersCountEmul->setValue(4);
    c.btnApplySettingsShort->click();
    TFormSeveralPair& e = m_editor;
    EXPECT_EQ(e.edtShortDepo->text(), S(u"500"));
    EXPECT_FALSE(e.chkboxShortKoefficientAuto->isChecked());
    EXPECT_TRUE(e.edtShortKoefficient->isEnabled());
    EXPECT_EQ(e.edtShortKoefficient->text(), S(u"1.5"));
    EXPECT_FALSE(e.chkboxShortProcentDownKursAuto->isChecked());
    EXPECT_TRUE(e.edtShortProcentDownKurs->isEnabled());
    EXPECT_EQ(e.edtShortProcentDownKurs->text(), S(u"2.0"));
    EXPECT_TRUE(e.chkboxShortProfitAuto->isChecked());
    EXPECT_FALSE(e.edtShortProfit->isEnabled());
    EXPECT_EQ(e.edtShortProfit->text(), QString());
    EXPECT_EQ(e.SPShortOrdersCount->value(), 4);
    // The editor's own handler ran for the box: the total fall follows the typed percent.
    EXPECT_EQ(e.lblEnableProcentAllDownShort->text(), S(u"Общий % падения\r8%"));

    // Now the text matches the automatic value exactly, so the same button has to undo the manual
    // state: box ticked, field disabled and emptied.
    c.edtProcentDown->setText(S(u"2"));
    c.btnApplySettingsShort->click();
    EXPECT_TRUE(e.chkboxShortProcentDownKursAuto->isChecked());
    EXPECT_FALSE(e.edtShortProcentDownKurs->isEnabled());
    EXPECT_EQ(e.edtShortProcentDownKurs->text(), QString());
}

TEST_F(ShortEmulationWindows, LadderTableShowsOneRowPerLevel)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // The table reads the pair and the number of levels from these fields when it is shown, so
    // they are set before show().
    m_table.ValPair = S(u"BTC/USDT");
    m_table.CountOrders = 3;
    m_table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_table));
    // The height grows by 17 pixels a row: 125 for three rows here, 108 for two further down.
    EXPECT_EQ(m_table.height(), 125);
    EXPECT_EQ(m_table.ScrollBoxViewPrice->height(), 55);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        for (const char16_t* name : {u"lbl", u"lblQuantity", u"lblPriceBuy", u"lblPriceSell", u"lblProfit"}) {
            QLabel* l = row(S(name) + QString::number(i));
            ASSERT_NE(l, nullptr) << QString::fromUtf16(name).toStdString();
            // Rows start at 6 and follow 17 pixels apart, so three levels sit at 6, 23 and 40.
            EXPECT_EQ(l->y(), 6 + 17 * i);
            EXPECT_FALSE(l->text().isEmpty());
        }
    }
    // Object names count from 0 while the displayed numbers count from 1, so lbl3 would be a
    // fourth row.
    EXPECT_EQ(row(S(u"lbl3")), nullptr);
    EXPECT_EQ(row(S(u"lbl0"))->text(), S(u"1"));
    EXPECT_EQ(row(S(u"lblQuantity0"))->text(), S(u"100.00000 (100.00000000)"));
    // The first level lies 2% under the long price: 100 - 2 = 98.
    EXPECT_EQ(row(S(u"lblPriceBuy0"))->text(), S(u"98.00"));
    // EXMO's default buy and sell colours, 6994790 and 8286463 as 0x00BBGGRR.
    EXPECT_EQ(row(S(u"lblPriceBuy0"))->palette().color(QPalette::WindowText), QColor(0x66, 0xBB, 0x6A));
    // 8286463 is 0x7E70FF, which puts blue at 7E, green at 70 and red at FF; QColor takes red
    // first.
    EXPECT_EQ(row(S(u"lblPriceSell0"))->palette().color(QPalette::WindowText), QColor(0xFF, 0x70, 0x7E));
    EXPECT_TRUE(m_table.lblInfoPriceLong->text().contains(S(u"цены ордера long 100 USDT и депо 100 USDT")));
    EXPECT_TRUE(m_table.STLoadShort->isHidden()) << "no active short";
    EXPECT_TRUE(uitest::screenshot(m_table, S(u"short_ladder_table")));

    // A second showing rebuilds the rows instead of adding to them.
    m_table.hide();
    m_table.CountOrders = 2;
    m_table.show();
    EXPECT_EQ(row(S(u"lbl2")), nullptr);
    // findChild would return one match even if an old row were left, so the matches are counted.
    // The event loop has not run since the second show, so a row merely scheduled for deletion
    // would still be found.
    EXPECT_EQ(m_table.findChildren<QLabel*>(S(u"lbl0")).size(), 1);
    EXPECT_EQ(m_table.height(), 108);
    m_table.hide();
}

TEST_F(ShortEmulationWindows, ManyLevelsScrollTwentyPixelsAWheelStep)
{
    ASSERT_NO_FATAL_FAILURE(open());
    m_table.ValPair = S(u"BTC/USDT");
    m_table.CountOrders = 40;
    m_table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_table));
    // Forty rows of 17 pixels need 680, more than the 500 the scroll box is held to, so the rest
    // has to be reached by scrolling.
    EXPECT_EQ(m_table.height(), 565);
    EXPECT_EQ(m_table.ScrollBoxViewPrice->height(), 500);
    QWidget* viewport = m_table.ScrollBoxViewPrice->viewport();
    // An angle delta of -120 is one wheel notch towards the user. sendEvent delivers it at once,
    // so the scroll bar can be read on the next line.
    QWheelEvent down(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &down);
    EXPECT_EQ(m_table.ScrollBoxViewPrice->verticalScrollBar()->value(), 20);
    m_table.hide();
}

// Calls the fill directly three times: unticked, ticked, and after the tick. Each of the first two
// shows one notice although three levels are filled.
TEST_F(ShortEmulationWindows, NegativeProfitNoticeComesOncePerFillUntilTicked)
{
    KomissiyaBirza.store(0.1);
    ASSERT_NO_FATAL_FAILURE(open());
    // A profit of 0 together with the 0.1 in KomissiyaBirza takes the ladder's result below zero,
    // the condition for the notice.
    m_calculator.edtProfit->setText(S(u"0"));
    // The answer is queued before the fill because the box is answered from inside that call.
    m_ui.queueCheckedAnswer({UiBridge::Answer::Ok, false});
    m_table.ShortRachetEmulationFill(S(u"BTC/USDT"), 3, S(u"EXMO"));
    ASSERT_EQ(m_ui.count(S(u"checkBoxButtonBox")), 1);
    const RecordingUiBridge::Box box = m_ui.boxes().last();
    EXPECT_EQ(box.caption, S(u"Информация"));
    EXPECT_EQ(box.buttonCaptions, QStringList{S(u"OK")});
    EXPECT_EQ(box.layout, (UiBridge::CheckBoxLayout{
                              .height = 180, .checkTop = 130, .checked = false, .buttons = UiBridge::Buttons::Ok}));
    EXPECT_TRUE(m_ui.calls().last().startsWith(
        S(u"checkBoxButtonBox|Информация|Кратность цены BTC/USDT равна 1\rПри покупке все что не кратное")));
    EXPECT_TRUE(m_ui.calls().last().endsWith(S(u"|Не показывать больше это сообщение")));

    m_ui.queueCheckedAnswer({UiBridge::Answer::Ok, true});
    m_table.ShortRachetEmulationFill(S(u"BTC/USDT"), 3, S(u"EXMO"));
    EXPECT_EQ(m_ui.count(S(u"checkBoxButtonBox")), 2);
    // The default passed is "true", so reading "false" proves that the tick was really written to
    // the settings.
    EXPECT_EQ(GetConfValue(conf::section::info, conf::key::EmulationShort, u"true"), S(u"false"));
    m_table.ShortRachetEmulationFill(S(u"BTC/USDT"), 3, S(u"EXMO"));
    EXPECT_EQ(m_ui.count(S(u"checkBoxButtonBox")), 2) << "not again once ticked";
}

TEST_F(ShortEmulationWindows, LoadsTheActiveShortsLongPosition)
{
    // The price of 120 and the total of 180 (1.5 x 120) both differ from the 100 and 100 that the
    // calculator takes on opening, so the later checks can tell which source filled the fields.
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, "
                         u"ORDERSELLS, ORDERID, BIRZA) values ('7', '14.12.2026 10:00:00', 'BTC/USDT', '1.5', '120', "
                         u"'180', 'L1', 'EXMO')"));
    ASSERT_NO_FATAL_FAILURE(open());
    m_table.ValPair = S(u"BTC/USDT");
    m_table.CountOrders = 3;
    m_table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_table));
    ASSERT_TRUE(m_table.STLoadShort->isVisible());
    QTest::mouseClick(m_table.STLoadShort, Qt::LeftButton);
    EXPECT_EQ(m_calculator.edtPriceLong->text(), S(u"120"));
    EXPECT_EQ(m_calculator.edtDepoLong->text(), S(u"180"));
    EXPECT_TRUE(m_table.lblInfoPriceLong->text().contains(S(u"цены ордера long 120 USDT и депо 180 USDT")));
    // The ladder is recalculated from the loaded price: 120 less 2% is 117.60.
    EXPECT_EQ(row(S(u"lblPriceBuy0"))->text(), S(u"117.60"));
    EXPECT_FALSE(m_table.STLoadShort->isVisible());
    m_table.hide();
}

TEST_F(ShortEmulationWindows, PairEditorShowsTheTrailingStopHints)
{
    KomissiyaBirza.store(0.1);
    TFormSeveralPair& e = m_editor;
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    // Covers the limit of 1 from both sides, 1.0 written with a decimal, and a profit well above
    // the limit that is still refused because the automatic profit is on.
    const struct
    {
        const char16_t* profit;
        bool autoProfit;
        bool panel;
    } cases[] = {{u"1", false, true}, {u"1.0", false, true}, {u"0.99", false, false}, {u"5", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.profit).toStdString());
        e.chkboxRaznicaCeni->setChecked(c.autoProfit);
        // Ticked again in each round, since a refused round leaves the box cleared.
        e.chkboxTrailingStop->setChecked(true);
        applyTrailingStopMinProfit(e, S(c.profit), 1);
        EXPECT_EQ(!e.PanelTrailingStop->isHidden(), c.panel);
        EXPECT_EQ(!e.lblTrailingStopInfo->isHidden(), !c.panel);
        EXPECT_EQ(e.chkboxTrailingStop->isChecked(), c.panel);
        if (!c.panel) {
            EXPECT_EQ(e.lblTrailingStopInfo->text(),
                      S(u"Для активации TrailingStop нужно чтобы минимальное значение профита было 1%"));
        }
    }
    EXPECT_EQ(::FormSeveralPair().get().MinimalTrailingStopPorogValue, S(u"0.4"));
    e.chkboxRaznicaCeni->setChecked(false);
    e.chkboxTrailingStop->setChecked(true);
    applyTrailingStopMinProfit(e, S(u"1.2.3"), 1);
    EXPECT_TRUE(e.chkboxTrailingStop->isChecked()) << "a text that is no number changes nothing";
    // A profit of 0.5 passes with 3 as the last argument although 0.99 failed with 1, so that
    // argument takes part in the limit and is not the limit itself.
    applyTrailingStopMinProfit(e, S(u"0.5"), 3);
    EXPECT_FALSE(e.PanelTrailingStop->isHidden());
    e.hide();
}

// The program's windows: the pair editor's "Эмулятор short" opens the calculator, and the short orders window's fill
// is installed.
TEST_F(ShortEmulationWindows, ThePairEditorsButtonOpensTheCalculator)
{
    // The registry builds its own set of windows, separate from the fixture's members, so its data
    // module has to be pointed at the test database before the button is pressed.
    WindowRegistry windows;
    TDM& dm = windows.dataModule();
    database().configure(dm.DBASELOCAL_BD);
    dm.InitDMTransactions();
    dm.DBASELOCAL_BD.connect();
    bool shown = false;
    // Scheduled before the click because the click returns only after the calculator is closed.
    // The timer fires in the calculator's own event loop, notes its state and rejects it; without
    // that the test would hang.
    QTimer::singleShot(0, &windows.formShortEmulation(), [&] {
        shown = windows.formShortEmulation().isVisible() && FormShortEmulationVisible.load();
        windows.formShortEmulation().reject();
    });
    windows.formSeveralPair().btnShortOrdersReport->click();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(FormShortEmulationVisible.load());
    EXPECT_TRUE(shortorders::ShortOrdersNotBuyViewFill(S(u"BTC/USDT"), S(u"EXMO")).has_value());
    // Disconnected while the registry that owns the data module still exists.
    dm.DBASELOCAL_BD.disconnect();
}

} // namespace
