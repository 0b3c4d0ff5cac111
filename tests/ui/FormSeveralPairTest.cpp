// The pair settings window on a real database, offscreen: loading stored rows into the controls, the grid's
// colours and legend, opening from the price panel, the quote-currency filters and the search, a spin column that
// holds no number, the close refused above 100 %, and a screenshot with a loaded pair.

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "LogAssert.h"
#include "PairRows.h"
#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "settings/pairs/SeveralPairState.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/SeveralPairGridModel.h"
#include "ui/settings/pairs/SeveralPairWindows.h"

namespace {

using testsupport::S;

// A stored row: the columns named, the rest NULL (an old row's later columns).
using Columns = testsupport::PairColumns;

// Tests store rows, show the window, click a pair and compare the controls. The window shares its
// state with the rest of the program through globals such as PairLoaded, SelectedValPair and the
// state behind ::FormSeveralPair(), so the tests check those as well and the destructor resets
// them. The leading :: is needed because the fixture has the same name as that function.
class FormSeveralPair : public DatabaseTest
{
protected:
    FormSeveralPair() { start(S(u"EXMO")); }
    ~FormSeveralPair() override
    {
        // The window is destroyed first, while the globals it works with still hold their values;
        // resetting them first would let it close on emptied state.
        m_window.reset();
        ::FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
        ArrayValutnayaPara.set({});
        SLValutnayaParaTrade.set({});
        ValPairTradeCount.store(0);
        PairLoaded.store(false);
        SelectedValPair.set({});
        ActiveBirzaName.set({});
    }

    // Sets up the globals before building the window, which takes the exchange into account. A
    // test that needs another exchange calls it a second time.
    void start(const QString& exchange)
    {
        ActiveBirzaName.set(exchange);
        // The pairs the exchange offers, which feed the drop-down list. They are unsorted on
        // purpose, LTC/BTC being last, so that the filter test can tell a sorted list from a
        // copied one.
        ArrayValutnayaPara.set(
            {S(u"BTC/USD"), S(u"BTC/USDT"), S(u"ETH/BTC"), S(u"ETH/USD"), S(u"XRP/USDT"), S(u"LTC/BTC")});
        ::FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
        m_window = std::make_unique<TFormSeveralPair>();
    }

    // Takes just the columns a test cares about; they win over the defaults below, and a column
    // named in neither stays NULL. An empty list gives an ordinary pair with the automatic profit.
    void row(const QString& pair, Columns columns, const QString& exchange = S(u"EXMO"))
    {
        // PROCENTSELL 0.65 with the aggressive strategy is what the window shows as automatic
        // profit, and SHORTKOEFFICIENT 1 as automatic coefficient. Changing either here would turn
        // the boxes that several tests expect ticked.
        const Columns defaults{{S(u"DEPOPROCENT"), S(u"10")},
                               {S(u"DEPO"), S(u"0")},
                               {S(u"PROCENTSELL"), S(u"0.65")},
                               {S(u"PROCENTBUY"), S(u"0.35")},
                               {S(u"TYPESTRATEGY"), S(u"агрессивная")},
                               {S(u"TIMEPRICE"), S(u"10")},
                               {S(u"NOTBUY"), S(u"нет")},
                               {S(u"HOLDORDERBUY"), S(u"5")},
                               {S(u"HOLDORDERSELL"), S(u"0")},
                               {S(u"SMSNOTIFICATIONUPTIME"), S(u"10")},
                               {S(u"SMSNOTIFICATIONDOWNTIME"), S(u"10")},
                               {S(u"SHORTCOUNTORDERS"), S(u"5")},
                               {S(u"SHORTKOEFFICIENT"), S(u"1")},
                               {S(u"SHORTPROFIT"), S(u"0.8")},
                               {S(u"SHORTPROCENTDOWNKURS"), S(u"2")},
                               {S(u"SHORTDEPO"), S(u"0")},
                               {S(u"STOPLOSS"), S(u"нет")},
                               {S(u"DONOTBUYIFTHEPRICEISHIGH"), S(u"0")},
                               {S(u"MAXPROFITBUY"), S(u"0")},
                               {S(u"MAXPROFITSELL"), S(u"0")}};
        testsupport::insertPairRow(database(), pair, exchange, std::move(columns), defaults);
    }

    // An ASSERT inside a helper leaves just the helper, so callers wrap this one in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well. It waits until the window is exposed,
    // because load() clicks at positions the laid-out grid reports.
    void showWindow()
    {
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Clicks the pair's grid row, as the user does.
    void load(const QString& pair)
    {
        // The row is looked up by name, so the tests do not depend on the order of the grid.
        const int r = m_window->model->rowOf(pair);
        ASSERT_GE(r, 0) << pair.toStdString();
        // visualRect() gives viewport coordinates, which is why the click goes to the viewport and
        // not to the table itself.
        const QRect cell = m_window->DBGridEhSettingsValPair->visualRect(m_window->model->index(r, 0));
        QTest::mouseClick(m_window->DBGridEhSettingsValPair->viewport(), Qt::LeftButton, {}, cell.center());
    }

    QStringList comboItems() const
    {
        QStringList items;
        for (int i = 0; i < m_window->comboxValPara->count(); ++i)
            items.append(m_window->comboxValPara->itemText(i));
        return items;
    }

    // Held by pointer, so that a test can drop the window and build another one for a different
    // exchange.
    std::unique_ptr<TFormSeveralPair> m_window;
};

// Three rows that differ in how a value is stored, loaded one after another into the same window.
// Each load therefore also has to undo what the previous pair left in the controls.
TEST_F(FormSeveralPair, LoadsEachStoredFormIntoItsControls)
{
    row(S(u"BTC/USD"), {});
    row(S(u"ETH/USD"), {{S(u"PROCENTSELL"), S(u"0.650")},
                        {S(u"SHORTKOEFFICIENT"), S(u"0.9")},
                        {S(u"ZASHITACENIPROCENT"), S(u"5")},
                        {S(u"ZASHITACENICOUNT"), S(u"7")}});
    row(S(u"XRP/USDT"), {{S(u"TIMEPRICE"), S(u"0")},
                         {S(u"FIRSTSELL"), S(u"да")},
                         {S(u"FIRSTSELLQUANTITY"), S(u"3.0")},
                         {S(u"FREEZVALPAIROFF"), S(u"да")},
                         {S(u"FREEZVALPAIROFFTIME"), S(u"45")}});
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;

    // An automatic profit, NULL price protection and the later columns of an old row.
    load(S(u"BTC/USD"));
    EXPECT_TRUE(PairLoaded.load());
    // The list is cut down to the pair being edited, although the exchange offers six.
    EXPECT_EQ(comboItems(), QStringList{S(u"BTC/USD")});
    EXPECT_EQ(w.btnADD->text(), S(u"Редактировать\r\nBTC/USD"));
    EXPECT_EQ(w.btnDel->text(), S(u"Удалить пару\r\nBTC/USD"));
    EXPECT_TRUE(w.btnDel->isEnabled());
    EXPECT_TRUE(w.chkboxRaznicaCeni->isChecked());
    EXPECT_TRUE(w.edtRaznicaCeni->text().isEmpty());
    EXPECT_FALSE(w.edtRaznicaCeni->isEnabled());
    EXPECT_EQ(w.edtDepoProcent->text(), S(u"10"));
    // A stored 0 is shown as an empty field, since the deposit of this pair is set as a
    // percentage.
    EXPECT_TRUE(w.edtDepo->text().isEmpty());
    EXPECT_EQ(w.SPPriceValueStrategyAgressive->value(), 10);
    EXPECT_FALSE(w.chkboxStategyAgressiveStakan->isChecked());
    EXPECT_FALSE(w.chkboxZashitaCeni->isChecked());
    EXPECT_FALSE(w.edtZashitaCeni->isEnabled());
    // ZASHITACENICOUNT is NULL in this row, and the control falls back to 1. The freeze time below
    // does the same with 30.
    EXPECT_EQ(w.SPEditCountZashitaCeni->value(), 1);
    EXPECT_FALSE(w.chkboxFirstSell->isChecked());
    EXPECT_EQ(w.SPFreezOFFTime->value(), 30);
    EXPECT_EQ(w.SpinHold->value(), 5);
    EXPECT_TRUE(w.chkboxShortKoefficientAuto->isChecked());
    EXPECT_FALSE(w.chkboxStopLoss->isChecked());
    EXPECT_TRUE(w.chkboxStopLoss->isEnabled());
    // The shared state remembers which pair is being edited, apart from what the drop-down list
    // shows.
    EXPECT_EQ(::FormSeveralPair().get().EditedValPair, S(u"BTC/USD"));

    // The same profit with a trailing zero is a typed value; "0.9" is a manual coefficient; protection on.
    load(S(u"ETH/USD"));
    EXPECT_FALSE(w.chkboxRaznicaCeni->isChecked());
    EXPECT_EQ(w.edtRaznicaCeni->text(), S(u"0.650"));
    EXPECT_TRUE(w.edtRaznicaCeni->isEnabled());
    EXPECT_FALSE(w.chkboxShortKoefficientAuto->isChecked());
    EXPECT_EQ(w.edtShortKoefficient->text(), S(u"0.9"));
    EXPECT_TRUE(w.edtShortKoefficient->isEnabled());
    EXPECT_TRUE(w.chkboxZashitaCeni->isChecked());
    EXPECT_EQ(w.edtZashitaCeni->text(), S(u"5"));
    EXPECT_EQ(w.SPEditCountZashitaCeni->value(), 7);

    // TIMEPRICE 0 takes the order-book edges; the spin edit shows its minimum.
    load(S(u"XRP/USDT"));
    EXPECT_TRUE(w.chkboxStategyAgressiveStakan->isChecked());
    EXPECT_EQ(w.SPPriceValueStrategyAgressive->value(), 1);
    EXPECT_TRUE(w.chkboxFirstSell->isChecked());
    EXPECT_EQ(w.edtFirstSellQuantity->text(), S(u"3.0"));
    EXPECT_TRUE(w.chkboxFreezOFF->isChecked());
    EXPECT_EQ(w.SPFreezOFFTime->value(), 45);
    // NULL columns and a TIMEPRICE of 0 are ordinary input and raise no box, unlike the text in
    // the test with "abc".
    EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), 0);
}

// The row opens the window on another strategy, which switches off controls outside its own tab.
// Going back by hand has to switch them on again without loading the pair anew.
TEST_F(FormSeveralPair, MaxProfitRowThenTheAgressiveTabReenablesTheLongOptions)
{
    row(S(u"BTC/USD"), {{S(u"TYPESTRATEGY"), S(u"макс.профит")},
                        {S(u"MAXPROFITBUY"), S(u"30")},
                        {S(u"MAXPROFITSELL"), S(u"12")},
                        {S(u"MAXPOFITTIME"), S(u"600")},
                        {S(u"PROCENTBUY"), S(u"0")},
                        {S(u"PROCENTSELL"), S(u"0.65")}});
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;
    load(S(u"BTC/USD"));
    EXPECT_EQ(w.activeStrategy(), StrategyKind::MaxProfit);
    EXPECT_EQ(w.edtMaxProfitBuy->text(), S(u"30"));
    EXPECT_EQ(w.edtMaxProfitSell->text(), S(u"12"));
    EXPECT_EQ(w.SPMaxProfitTime->value(), 600);
    // These controls lie outside the strategy's tab and are switched off by the loader. The object
    // name in the trace tells which one failed.
    for (QWidget* control :
         std::initializer_list<QWidget*>{w.edtProcentBuy, w.chkboxProcentBuy, w.lblProcentBuy, w.edtRaznicaCeni,
                                         w.chkboxRaznicaCeni, w.chkboxAutoBuyFreez}) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_FALSE(control->isEnabled());
    }
    // PROCENTBUY is stored as 0 and shown as empty.
    EXPECT_TRUE(w.edtProcentBuy->text().isEmpty());
    EXPECT_TRUE(w.PanelShort->isHidden()) << "no short for this kind";
    EXPECT_FALSE(w.lblShortError->isHidden());

    // The user's tab change: the boxes come back; the profit edit stays off while its Авто is ticked.
    w.PageControlStrategy->setCurrentIndex(0);
    EXPECT_TRUE(w.chkboxProcentBuy->isEnabled());
    EXPECT_TRUE(w.edtProcentBuy->isEnabled());
    EXPECT_TRUE(w.chkboxRaznicaCeni->isEnabled());
    EXPECT_TRUE(w.chkboxRaznicaCeni->isChecked());
    EXPECT_FALSE(w.edtRaznicaCeni->isEnabled());
    EXPECT_TRUE(w.chkboxAutoBuyFreez->isEnabled());
    EXPECT_FALSE(w.PanelShort->isHidden()) << "a fixed percent deposit with the default ProcentDepoType";
    EXPECT_TRUE(w.lblShortError->isHidden());
}

// A YoBit pair stored with its stop loss on (imported settings, a pair kept over a switch of the exchange) showed it
// ticked, though the trading run cannot sell at market there and treats it as off: the window shows it off too.
TEST_F(FormSeveralPair, YobitShowsTheStopLossOffAndDisabledWithItsNotice)
{
    // Dropped before start(), because the assignment there builds the new window first and
    // destroys the old one after it; without this line the two would exist side by side for a
    // moment.
    m_window.reset();
    start(S(u"YOBIT"));
    // The exchange has to be named, since row() stores for EXMO by default and the YOBIT window
    // would not list the pair.
    row(S(u"BTC/USD"), {{S(u"STOPLOSS"), S(u"да")}, {S(u"STOPLOSSPROCENT"), S(u"3")}}, S(u"YOBIT"));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    load(S(u"BTC/USD"));
    EXPECT_FALSE(m_window->chkboxStopLoss->isEnabled());
    EXPECT_FALSE(m_window->chkboxStopLoss->isChecked());
    EXPECT_FALSE(m_window->STPodderzkaBirzi->isHidden());
    EXPECT_EQ(m_window->STPodderzkaBirzi->text(), S(u"(биржа YOBIT не поддерживается)"));
    // The stored 3 is not shown either, so the form does not suggest a limit that is not applied.
    EXPECT_TRUE(m_window->edtProcentStopLoss->text().isEmpty());
}

TEST_F(FormSeveralPair, ASpinColumnWithoutANumberLoadsItsDefaultAfterOneBox)
{
    // A text in a number column early in the load order, with good values in columns loaded after
    // it: these show that the load went on.
    row(S(u"BTC/USD"),
        {{S(u"TIMEPRICE"), S(u"abc")}, {S(u"SHORTCOUNTORDERS"), S(u"7")}, {S(u"ZASHITACENIPROCENT"), S(u"4")}});
    // The window opens on its grid's only row and loads it.
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_EQ(m_ui.count(QStringLiteral("messageBox")), 1);
    // The box names both the column and the pair, which is what a user needs to find the broken
    // row.
    EXPECT_TRUE(m_ui.calls().constLast().contains(S(u"TIMEPRICE")));
    EXPECT_TRUE(m_ui.calls().constLast().contains(S(u"BTC/USD")));
    // The fallback is the column's default 10, not the control's minimum 1 that a stored 0 leads
    // to.
    EXPECT_EQ(m_window->SPPriceValueStrategyAgressive->value(), 10);
    // The columns after it are loaded.
    EXPECT_EQ(m_window->SPShortOrdersCount->value(), 7);
    EXPECT_EQ(m_window->edtZashitaCeni->text(), S(u"4"));
}

TEST_F(FormSeveralPair, RowColoursAndLegendFollowTheRules)
{
    // The lowest byte is red: 255 is 0x0000FF and gives QColor(255, 0, 0). In the same way 65280,
    // or 0x00FF00, gives green, and 16711680, or 0xFF0000, gives blue.
    SetConfValue(conf::section::core, conf::key::LogColorFreez, u"255");            // red in 0x00BBGGRR
    SetConfValue(conf::section::core, conf::key::LogColorOrderSellShort, u"65280"); // green
    row(S(u"BTC/USD"), {});                                                         // listed by the exchange: black
    row(S(u"ETH/USD"), {{S(u"NOTBUY"), S(u"да")}});                                 // frozen
    row(S(u"LTC/BTC"), {});                                                         // active short
    row(S(u"XRP/USDT"), {{S(u"NOTBUY"), S(u"да")}}); // frozen, active short and missing: missing wins
    // XRP/USDT is left out, which makes it a pair that the exchange no longer lists.
    for (const char16_t* pair : {u"BTC/USD", u"ETH/USD", u"LTC/BTC"})
        database().execute(S(u"insert into EXMO_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('%1')").arg(S(pair)));
    // An entry in ORDERSSHORTCURRENT for the pair and exchange is what makes a short active.
    for (const char16_t* pair : {u"LTC/BTC", u"XRP/USDT"})
        database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, "
                             u"ORDERSELLS, ORDERID, BIRZA) values ('7', '14.12.2026 10:00:00', '%1', '2', '100', "
                             u"'200', 'L1', 'EXMO')")
                               .arg(S(pair)));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    // The colours are taken up when the grid is painted, so a repaint has to come before they are
    // asked for.
    m_window->DBGridEhSettingsValPair->viewport()->repaint();
    const auto colour = [&](const char16_t* pair) {
        const int r = m_window->model->rowOf(S(pair));
        return m_window->model->data(m_window->model->index(r, 3), Qt::ForegroundRole).value<QColor>();
    };
    EXPECT_EQ(colour(u"BTC/USD"), QColor(Qt::black));
    EXPECT_EQ(colour(u"ETH/USD"), QColor(255, 0, 0));
    EXPECT_EQ(colour(u"LTC/BTC"), QColor(0, 255, 0));
    EXPECT_EQ(colour(u"XRP/USDT"), QColor(Qt::red));

    // The legend images are plain labels, and their colour is the window background in the
    // palette.
    const auto fill = [](QLabel* image) { return image->palette().color(QPalette::Window); };
    EXPECT_EQ(fill(m_window->ImgValPairTorg), QColor(Qt::black));
    EXPECT_EQ(fill(m_window->ImgValPairFreez), QColor(255, 0, 0));
    EXPECT_EQ(fill(m_window->ImgValPairShort), QColor(0, 255, 0));
    EXPECT_EQ(fill(m_window->ImgValPairDisable), QColor(Qt::red));
    // No price colour is stored in this test, so the label shows the default of the current
    // exchange.
    EXPECT_EQ(m_window->lblPriceBuy->palette().color(QPalette::WindowText),
              settingskit::colourOfStored(colours::exchangeColourDefault(u"EXMO", colours::Side::Buy).toLongLong()));

    // A colour changed later shows at the next repaint.
    SetConfValue(conf::section::core, conf::key::LogColorFreez, u"16711680"); // blue
    // The setting was changed with the window open. Painting again is enough, with no reload of
    // the rows.
    m_window->DBGridEhSettingsValPair->viewport()->repaint();
    EXPECT_EQ(colour(u"ETH/USD"), QColor(0, 0, 255));
}

// openForPair() shows the window by itself, so the test waits for exposure directly and does not
// use showWindow().
TEST_F(FormSeveralPair, OpenedFromThePricePanelLoadsOnlyAStoredPair)
{
    row(S(u"BTC/USD"), {});
    row(S(u"ETH/USD"), {{S(u"PROCENTSELL"), S(u"1.5")}});
    m_window->openForPair(S(u"ETH/USD"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    EXPECT_TRUE(PairLoaded.load());
    EXPECT_EQ(m_window->btnADD->text(), S(u"Редактировать\r\nETH/USD"));
    EXPECT_EQ(m_window->edtRaznicaCeni->text(), S(u"1.5"));
    // The grid's own pair has to follow as well, or later actions on the grid would concern
    // another row than the form.
    EXPECT_EQ(::FormSeveralPair().get().GridValPair, S(u"ETH/USD"));
    ASSERT_TRUE(m_window->close());
    // The flag belongs to one opening. If it outlived the close, the next ordinary opening would
    // be taken for one from the price panel.
    EXPECT_FALSE(::FormSeveralPair().get().OpenedFromPricePanel);

    // A pair without a row: nothing is loaded (not the first row, BTC/USD, whose automatic profit would tick the
    // box), the window stays in new-pair mode.
    m_window->chkboxRaznicaCeni->setChecked(false);
    m_window->edtRaznicaCeni->setText(S(u"2"));
    m_window->openForPair(S(u"XRP/USDT"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    EXPECT_FALSE(PairLoaded.load());
    EXPECT_EQ(m_window->btnADD->text(), S(u"Добавить пару"));
    EXPECT_FALSE(m_window->btnDel->isEnabled());
    EXPECT_FALSE(m_window->chkboxRaznicaCeni->isChecked());
    EXPECT_EQ(m_window->edtRaznicaCeni->text(), S(u"2"));
}

// Whenever the window shows (first opened after a start, or reopened after a pair was chosen), the row the grid stands
// on, the pair in the form and the buttons name one pair: a save edits that pair, it does not add it again.
TEST_F(FormSeveralPair, TheShownPairTheGridAndTheButtonsAgreeAtEveryOpening)
{
    row(S(u"BTC/USD"), {});
    row(S(u"ETH/USD"), {{S(u"PROCENTSELL"), S(u"1.5")}});
    // Five places name the pair: the grid's current row, the drop-down list, both buttons and,
    // through PairLoaded, the edit mode. Checking them together catches an opening that brings
    // just some of them in step.
    const auto expectOnePair = [&](const QString& pair) {
        EXPECT_TRUE(PairLoaded.load());
        EXPECT_EQ(m_window->DBGridEhSettingsValPair->currentIndex().row(), m_window->model->rowOf(pair));
        EXPECT_EQ(m_window->comboxValPara->currentText(), pair);
        EXPECT_EQ(m_window->btnADD->text(), S(u"Редактировать\r\n") + pair);
        EXPECT_EQ(m_window->btnDel->text(), S(u"Удалить пару\r\n") + pair);
        EXPECT_TRUE(m_window->btnDel->isEnabled());
    };
    {
        SCOPED_TRACE("first opening after a start");
        ASSERT_NO_FATAL_FAILURE(showWindow());
        // The expected pair is read from the model, so the test does not rely on the sort order.
        // The column can be NULL, hence value_or().
        expectOnePair(m_window->model->rows()[0][PairColumn::VALPAIR].value_or(QString()));
    }
    {
        SCOPED_TRACE("reopened after a pair was chosen");
        // ETH/USD is chosen so that the reopening can be told from a start. Closing clears
        // PairLoaded, so the window has to load the remembered pair again.
        load(S(u"ETH/USD"));
        ASSERT_TRUE(m_window->close());
        ASSERT_NO_FATAL_FAILURE(showWindow());
        expectOnePair(S(u"ETH/USD"));
        EXPECT_EQ(m_window->edtRaznicaCeni->text(), S(u"1.5"));
    }
}

// The window is sized as it first shows; reopened, it keeps that size and the one the user gave it.
TEST_F(FormSeveralPair, ReopenedTheWindowKeepsItsSize)
{
    row(S(u"BTC/USD"), {});
    ASSERT_NO_FATAL_FAILURE(showWindow());
    // Taken after the first show, because the window gets its size just then.
    QSize given = m_window->size();
    // Two plain rounds come first, since a size that grows a little at each opening shows there.
    // In the third the user's size becomes the expected one.
    for (const bool userResized : {false, false, true}) {
        SCOPED_TRACE(userResized ? "resized by the user" : "as it was given");
        if (userResized) {
            // Adds to the current size, so the new one is sure to differ from the size the window
            // would choose itself.
            given += QSize(24, 16);
            m_window->resize(given);
            ASSERT_EQ(m_window->size(), given);
        }
        ASSERT_TRUE(m_window->close());
        ASSERT_NO_FATAL_FAILURE(showWindow());
        EXPECT_EQ(m_window->size(), given);
    }
}

// No rows are stored, so the window opens with an empty grid and in new-pair mode, where the
// drop-down list offers the exchange's pairs.
TEST_F(FormSeveralPair, FiltersFillTheSortedListAndTheSearchNarrowsIt)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;
    // Finds the button by its object name. The ASSERT leaves just this lambda, which has to return
    // void for it.
    const auto press = [&](const char* name) {
        auto* radio = w.findChild<QRadioButton*>(QString::fromLatin1(name));
        ASSERT_NE(radio, nullptr) << name;
        radio->click();
    };
    // The cases differ in which side of the pair counts. USD matches the quote currency and leaves
    // out USDT; one BTC button takes BTC on either side, four pairs, and the other takes pairs
    // that begin with BTC, two of them.
    const struct
    {
        const char* button;
        QStringList expected;
    } cases[] = {
        {"RB_USD_valpar", {S(u"BTC/USD"), S(u"ETH/USD")}},
        {"RB_BTC_valpair_BINANCE", {S(u"BTC/USD"), S(u"BTC/USDT"), S(u"ETH/BTC"), S(u"LTC/BTC")}},
        {"RB_ALL_valpair_KUNA",
         {S(u"BTC/USD"), S(u"BTC/USDT"), S(u"ETH/BTC"), S(u"ETH/USD"), S(u"LTC/BTC"), S(u"XRP/USDT")}},
        {"RB_BTC_valpair_BITTREX", {S(u"BTC/USD"), S(u"BTC/USDT")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        press(c.button);
        EXPECT_EQ(comboItems(), c.expected);
    }
    EXPECT_EQ(w.findChild<QRadioButton*>(S(u"RB_ALL_valpar"))->text(), S(u"ВСЕ"));

    // The search: upper-cased, letters only, back to the whole list when nothing matches.
    press("RB_ALL_valpar");
    // The keys are sent to the field as typed input, so the upper-casing and the letter filter run
    // as they do for a user.
    w.edtFindValPair->setFocus();
    QTest::keyClicks(w.edtFindValPair, QStringLiteral("e1/t"));
    // The digit and the slash are dropped and the rest is upper-cased: "e1/t" becomes "ET", which
    // matches the two ETH pairs.
    EXPECT_EQ(w.edtFindValPair->text(), S(u"ET"));
    EXPECT_EQ(comboItems(), (QStringList{S(u"ETH/BTC"), S(u"ETH/USD")}));
    // The typed text is put into SelectedValPair, even while it is just a part of a pair's name.
    EXPECT_EQ(SelectedValPair.get(), S(u"ET"));
    QTest::keyClicks(w.edtFindValPair, QStringLiteral("z"));
    // "ETZ" matches nothing, so the six pairs of the whole list return and the user is not left
    // with an empty one.
    EXPECT_EQ(comboItems().size(), 6);
    QTest::keyClicks(w.edtFindValPair, QStringLiteral("abcd"));
    // Three letters were there and four more are typed; the field stops at five.
    EXPECT_EQ(w.edtFindValPair->text().size(), 5);

    // Choosing a pair from the list starts the new-pair mode.
    PairLoaded.store(true);
    w.comboxValPara->setCurrentIndex(0);
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent here by hand.
    emit w.comboxValPara->activated(0);
    EXPECT_FALSE(PairLoaded.load());
    EXPECT_EQ(SelectedValPair.get(), w.comboxValPara->itemText(0));
    EXPECT_EQ(w.btnADD->text(), S(u"Добавить пару"));
}

// The sum covers the pairs that may buy: 70 + 50 = 120 refuses the close. After ETH/USD is frozen
// 70 remain and the window may go.
TEST_F(FormSeveralPair, CloseIsRefusedAboveOneHundredPercentAndClearsTheShownFlag)
{
    row(S(u"BTC/USD"), {{S(u"DEPOPROCENT"), S(u"70")}});
    row(S(u"ETH/USD"), {{S(u"DEPOPROCENT"), S(u"50")}});
    ASSERT_NO_FATAL_FAILURE(showWindow());
    EXPECT_TRUE(FormSeveralPairVisible.load());
    load(S(u"BTC/USD"));
    // Drops whatever the opening and the load recorded, so that the box counted below comes from
    // the close.
    m_ui.clear();
    // close() returns false when the window rejects the close event. The shown flag must then stay
    // set, because the window is still open.
    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(FormSeveralPairVisible.load());
    ASSERT_EQ(m_ui.calls().size(), 1);
    EXPECT_EQ(m_ui.calls()[0], S(u"messageBox|Ошибка|Сумма % от депо в данных парах не должна быть больше "
                                 u"100%\r\n\r\nBTC/USD,ETH/USD - 120.00%"));

    // Changed in the database behind the window and without a grid refresh, so the close has to
    // read the stored values again.
    database().execute(S(u"update VALUTNAYAPARA set NOTBUY='да' where VALPAIR='ETH/USD'"));
    EXPECT_TRUE(m_window->close());
    EXPECT_FALSE(FormSeveralPairVisible.load());
    EXPECT_FALSE(PairLoaded.load());
    EXPECT_EQ(m_window->btnADD->text(), S(u"Добавить пару"));
    // The number of trading pairs is counted anew at the close, and the frozen ETH/USD is not part
    // of it.
    EXPECT_EQ(ValPairTradeCount.load(), 1);
}

TEST_F(FormSeveralPair, RefreshKeepsTheBookmarkedRow)
{
    row(S(u"BTC/USD"), {});
    row(S(u"XRP/USDT"), {});
    ASSERT_NO_FATAL_FAILURE(showWindow());
    load(S(u"XRP/USDT"));
    // Stored behind the open window, so it appears with the refresh and may push the selected pair
    // to another row.
    row(S(u"ETH/USD"), {});
    m_window->FormSeveralPairRefreshGrid();
    EXPECT_EQ(m_window->model->rowCount(), 3);
    // rowOf() is asked again after the refresh: the selection has to follow the pair and not the
    // old row number.
    EXPECT_EQ(m_window->DBGridEhSettingsValPair->currentIndex().row(), m_window->model->rowOf(S(u"XRP/USDT")));
}

TEST_F(FormSeveralPair, ScreenshotWithALoadedPair)
{
    row(S(u"BTC/USD"), {{S(u"NOTBUY"), S(u"да")}});
    // A fixed deposit of 25 and a percentage of 0, the opposite of the default row, next to a
    // frozen pair in the grid.
    row(S(u"ETH/USD"), {{S(u"DEPO"), S(u"25")}, {S(u"DEPOPROCENT"), S(u"0")}});
    ASSERT_NO_FATAL_FAILURE(showWindow());
    load(S(u"ETH/USD"));
    EXPECT_TRUE(uitest::screenshot(*m_window, QStringLiteral("FormSeveralPair")));
}

} // namespace

namespace {

// The pair column is a second table laid over the grid. It has to stay in place, cover the grid's
// full height, and pass its clicks on as if the grid itself had been clicked.
TEST_F(FormSeveralPair, FrozenPairColumnSelectsWithEitherButton)
{
    row(S(u"BTC/USD"), {});
    row(S(u"ETH/USD"), {{S(u"PROCENTSELL"), S(u"1.5")}});
    ASSERT_NO_FATAL_FAILURE(showWindow());
    auto* frozen = m_window->findChild<QTableView*>(S(u"DBGridEhSettingsValPairFrozen"));
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    // The second table shows column 0 and hides the next one, so the pair names stand over the
    // grid's own first column.
    EXPECT_FALSE(frozen->isColumnHidden(0));
    EXPECT_TRUE(frozen->isColumnHidden(1));
    EXPECT_EQ(frozen->columnWidth(0), 80);
    EXPECT_EQ(m_window->DBGridEhSettingsValPair->horizontalHeader()->height(), 70);
    // It reaches down to the grid's last visible row, also after the window grew.
    QTableView* grid = m_window->DBGridEhSettingsValPair;
    const auto reachesTheBottom = [&] { return frozen->geometry().bottom() == grid->viewport()->geometry().bottom(); };
    // The height may be adjusted while events are processed, so the test waits for it and does not
    // compare at once.
    EXPECT_TRUE(QTest::qWaitFor(reachesTheBottom)) << frozen->geometry().bottom();
    m_window->resize(m_window->width(), m_window->height() + 60);
    EXPECT_TRUE(QTest::qWaitFor(reachesTheBottom)) << frozen->geometry().bottom();

    // Scrolled to the right, the pair column stays where it was.
    m_window->DBGridEhSettingsValPair->horizontalScrollBar()->setValue(
        m_window->DBGridEhSettingsValPair->horizontalScrollBar()->maximum());
    // The left edge lies just inside the grid's frame, and scrolling the grid must not move it.
    EXPECT_EQ(frozen->geometry().left(), m_window->DBGridEhSettingsValPair->frameWidth());

    // A right press on the frozen column selects and loads the row like a left click.
    const int r = m_window->model->rowOf(S(u"ETH/USD"));
    // The model's indexes fit both tables, so the frozen one can give the position for a row
    // looked up in the model.
    QTest::mouseClick(frozen->viewport(), Qt::RightButton, {},
                      frozen->visualRect(m_window->model->index(r, 0)).center());
    EXPECT_TRUE(PairLoaded.load());
    EXPECT_EQ(m_window->edtRaznicaCeni->text(), S(u"1.5"));
    // The grid's current row has to follow a click in the other table, or the two would mark
    // different pairs.
    EXPECT_EQ(m_window->DBGridEhSettingsValPair->currentIndex().row(), r);
    const int first = m_window->model->rowOf(S(u"BTC/USD"));
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {},
                      frozen->visualRect(m_window->model->index(first, 0)).center());
    // BTC/USD has the automatic profit, so the ticked box proves that its row replaced the 1.5 of
    // ETH/USD.
    EXPECT_TRUE(m_window->chkboxRaznicaCeni->isChecked());
}

TEST_F(FormSeveralPair, KeysHelpDeleteAndEscape)
{
    row(S(u"BTC/USD"), {});
    QList<int> topics;
    // Replaces the help window by a recorder of the topics asked for.
    m_window->setHelpWindow([&](int topic) { topics.append(topic); });
    ASSERT_NO_FATAL_FAILURE(showWindow());
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    EXPECT_EQ(topics, QList<int>{0});

    int deletes = 0;
    // Counts the clicks that reach the button: the Delete key works through it and so is bound to
    // its enabled state.
    QObject::connect(m_window->btnDel, &QPushButton::clicked, [&] { ++deletes; });
    // A pair chosen from the list is a new one: nothing to delete.
    m_window->comboxValParaChange();
    QTest::keyClick(m_window.get(), Qt::Key_Delete);
    EXPECT_EQ(deletes, 0) << "no pair loaded";
    load(S(u"BTC/USD"));
    QTest::keyClick(m_window.get(), Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);

    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_window->isVisible()) << "Esc closes only from the import button";
    // The key is sent to the button itself, because Esc closes the window just from there.
    m_window->btnSaveLoad->setFocus();
    QTest::keyClick(m_window->btnSaveLoad, Qt::Key_Escape);
    EXPECT_FALSE(m_window->isVisible());
}

} // namespace

namespace {

TEST_F(FormSeveralPair, CallsTheRoutinesAndWindowsOfOtherPartsThroughTheirHooks)
{
    QStringList calls;
    // The hooks are given by position, so their order has to match the struct: the profit notice,
    // the pump's temporary state, the Python download. Each one records its arguments.
    setSeveralPairRoutineHooks({
        [&](const QString& profit, int mode) { calls << S(u"minProfit|%1|%2").arg(profit).arg(mode); },
        [&](const QString& value, const QString& exchange) { calls << S(u"pumpTemp|%1|%2").arg(value, exchange); },
        [&] { calls << S(u"python"); },
    });
    // Again by position: two windows to open, then two to close along with this one.
    setSeveralPairWindowHooks({[&] { calls << S(u"shortEmulation"); }, [&] { calls << S(u"pumpSettings"); },
                               [&] { calls << S(u"closeAddDepo"); }, [&] { calls << S(u"closeRandomSetka"); }});
    row(S(u"BTC/USD"),
        {{S(u"TYPESTRATEGY"), S(u"макс.профит")}, {S(u"PROCENTSELL"), S(u"0")}, {S(u"MAXPOFITTIME"), S(u"600")}});
    row(S(u"ETH/USD"), {{S(u"TRAILINGSTOP"), S(u"да")}, {S(u"PROCENTSELL"), S(u"1.2")}});
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_FALSE(calls.isEmpty());
    // The form is still empty at this point, hence the empty profit. More calls may follow as the
    // grid's row loads.
    EXPECT_EQ(calls.first(), S(u"minProfit||1")) << "the notice at show, without a profit, before the row loads";
    // The calls of the opening are dropped, so that what follows belongs to the two clicks.
    calls.clear();
    load(S(u"BTC/USD"));
    load(S(u"ETH/USD"));
    // Besides the loader's own calls, the profit box and edit run the notice as the loader sets them.
    EXPECT_EQ(calls, (QStringList{S(u"minProfit|0|1"), S(u"minProfit||1"), S(u"minProfit|0|3"), S(u"minProfit|1.2|1"),
                                  S(u"minProfit|1.2|1")}));
    calls.clear();
    m_window->btnShortOrdersReport->click();
    m_window->btnPumpSettings->click();
    m_window->btnPythonDownload->click();
    EXPECT_EQ(calls, (QStringList{S(u"shortEmulation"), S(u"pumpSettings"), S(u"python")}));
    calls.clear();
    // The pump is enabled but temporarily off, and that state has to be passed on when the window
    // closes.
    m_window->applyPumpStatus({.pumpExchange = true, .enabled = true, .tempDisabled = true});
    ASSERT_TRUE(m_window->close());
    // The two dependent windows are closed first, and the pump state goes out after them, with
    // "да" and the exchange.
    EXPECT_EQ(calls, (QStringList{S(u"closeAddDepo"), S(u"closeRandomSetka"), S(u"pumpTemp|да|EXMO")}));
    // The hooks refer to the local list of calls, which is gone when this test returns, while the
    // fixture's window is destroyed later. They have to be emptied here.
    setSeveralPairRoutineHooks({});
    setSeveralPairWindowHooks({});
}

// Relies on no window hooks being set, which is why the test before it empties them.
TEST_F(FormSeveralPair, ButtonsWithoutTheirWindowOnlyLog)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    m_window->btnShortOrdersReport->click();
    // A missing hook leaves an entry in the day's log that names the window; the user gets no box.
    EXPECT_TRUE(testsupport::dayLogTexts().contains(S(u"Окно TFormShortEmulation не подключено")));
    EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), 0);
}

} // namespace
