// Saving the pair window's strategy on a real database against the fake exchange, offscreen: the insert and its
// failure, the stop-loss refresh after an edit with its question, the refused corridor value, the mass-edit picker,
// and the TrailingStop and StopLoss calculator.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../exchanges/ReferenceTestFixture.h"
#include "RefuseRows.h"
#include "Screenshot.h"
#include "TextLiteral.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "settings/pairs/SeveralPairState.h"
#include "trading/prices/TickerStatistics.h"
#include "ui/settings/FormEmulationTrailingAndStopLoss.h"
#include "ui/settings/FormMyTemplate.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/SeveralPairGridModel.h"

namespace {

using testsupport::FakeFault;
using testsupport::S;

// The path is kept as a QString because the Qt side builds on it; the fake's failNext and
// requestsTo take a std::string, so each use converts it with toStdString.
const QString OpenOrders = S(u"/v1/user_open_orders");

// Each test drives the real window through its edits and buttons, then reads the outcome from four
// places: the VALUTNAYAPARA table, the dialog calls recorded in m_ui, the log, and the requests
// the fake exchange received. Rows that a test needs are inserted before the window is shown, a
// pair is then brought in with load for an edit or choose for a new record, and btnADD starts the
// save. The trading globals are shared by the whole process, so the fixture sets them up front and
// clears them at the end.
class SeveralPairSave : public ReferenceTest
{
protected:
    // The pair and currency lists and the exchange name are filled before the window is built, so
    // that it never starts on what an earlier test left in these globals. The picker comes last
    // because it is handed to a window that must already exist.
    SeveralPairSave()
    {
        startFake(testsupport::ExchangeDialect::Exmo);
        installTickerStatistics();
        ActiveBirzaName.set(S(u"EXMO"));
        ArrayValutnayaPara.set({S(u"BTC/USDT"), S(u"LTC/BTC"), S(u"ETH/BTC")});
        ArrayCriptovaluta.set({S(u"BTC"), S(u"USDT"), S(u"LTC"), S(u"ETH")});
        ::FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
        ViewBalanceStore.clear();
        m_window = std::make_unique<TFormSeveralPair>();
        m_picker = std::make_unique<TFormMyTemplate>();
        m_window->setMassEditPicker(m_picker.get());
    }
    // The window holds a plain pointer to the picker, so the link is cut before the picker is
    // destroyed, and the window goes after it. The globals are emptied only once no window is left
    // to read them. PairLoaded matters most here: left at true, it would let the ASSERT in load
    // pass in the next test without a click having worked.
    ~SeveralPairSave() override
    {
        m_window->setMassEditPicker(nullptr);
        m_picker.reset();
        m_window.reset();
        ::FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
        ViewBalanceStore.clear();
        ArrayValutnayaPara.set({});
        ArrayCriptovaluta.set({});
        SLValutnayaParaTrade.set({});
        ValPairTradeCount.store(0);
        PairLoaded.store(false);
        SelectedValPair.set({});
        KomissiyaBirza.store(0);
    }

    // Writes a complete record directly, bypassing the form and its checks. The three placeholders
    // are filled by number and not by place: %3, the NOTBUY value, stands in the text before %2,
    // the STOPLOSS value. Tests lean on the fixed values, such as PROCENTSELL 1.5, strategy
    // "агрессивная" and DEPOREALISED 4, to tell a changed column from an untouched one.
    void row(const QString& pair, const QString& stopLoss = S(u"нет"), const QString& notBuy = S(u"нет"))
    {
        database().execute(
            S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPOPROCENT, DEPO, PROCENTSELL, PROCENTBUY, TYPESTRATEGY, "
              u"TIMEPRICE, NOTBUY, HOLDORDERBUY, HOLDORDERSELL, SMSNOTIFICATIONUPTIME, SMSNOTIFICATIONDOWNTIME, "
              u"SHORTCOUNTORDERS, SHORTKOEFFICIENT, SHORTPROFIT, SHORTPROCENTDOWNKURS, SHORTDEPO, STOPLOSS, "
              u"STOPLOSSPROCENT, STOPLOSSFIKS, DONOTBUYIFTHEPRICEISHIGH, MAXPROFITBUY, MAXPROFITSELL, "
              u"NOTBUYNOWAFTERSELL, AUTOFREEZBUY, DEPOREALISED) values ('%1', 'EXMO', '0', '10', '1.5', '0.5', "
              u"'агрессивная', '10', '%3', '5', '0', '10', '10', '5', '1', '0.8', '2', '0', '%2', '3', '0', '0', "
              u"'0', '0', 'нет', 'нет', '4')")
                .arg(pair, stopLoss, notBuy));
    }
    // The record is found by its pair alone, without the exchange, which is enough while a test
    // stores one record per pair. The value comes back as text, so the expectations compare the
    // stored spelling, for example 25.5 and not 25,5.
    QString stored(const QString& column, const QString& pair)
    {
        return database().scalar(S(u"select %1 from VALUTNAYAPARA where VALPAIR = '%2'").arg(column, pair));
    }
    int rows() { return database().scalar(S(u"select count(*) from VALUTNAYAPARA")).toInt(); }

    // An ASSERT leaves only the function it stands in. Callers therefore wrap this helper and load
    // in ASSERT_NO_FATAL_FAILURE, or the test would run on with a window that was never exposed.
    void showWindow()
    {
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Loads a pair the way a user does, with a click on its row in the grid. The window has to be
    // shown first, so that the cell has a place on screen.
    void load(const QString& pair)
    {
        const int r = m_window->model->rowOf(pair);
        ASSERT_GE(r, 0) << pair.toStdString();
        const QRect cell = m_window->DBGridEhSettingsValPair->visualRect(m_window->model->index(r, 0));
        // The click goes to the viewport because an item view takes its mouse events there, and
        // visualRect gives the cell in viewport coordinates.
        QTest::mouseClick(m_window->DBGridEhSettingsValPair->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(PairLoaded.load());
    }
    // Picks a pair for a new record. The combo box is cut down to this one entry, and the change
    // handler is called directly so that it runs whatever the index was before. It leaves
    // PairLoaded false, even when the table already has a record of the pair.
    void choose(const QString& pair)
    {
        m_window->comboxValPara->clear();
        m_window->comboxValPara->addItem(pair);
        m_window->comboxValPara->setCurrentIndex(0);
        m_window->comboxValParaChange();
    }
    // Counts the wait windows opened under a caption since the test began. The count is never
    // reset, so a test with several saves compares running totals.
    int windows(const QString& caption) { return m_ui.count(S(u"showInitializationWindow|") + caption); }

    // The window is declared before the picker, so the default order of destruction would also
    // remove the picker first.
    std::unique_ptr<TFormSeveralPair> m_window;
    std::unique_ptr<TFormMyTemplate> m_picker;
};

// After the save the window shows the pair it saved, chosen in the grid: the buttons name it.
TEST_F(SeveralPairSave, ANewPairIsInsertedAndTheButtonsNameItAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    choose(S(u"BTC/USDT"));
    TFormSeveralPair& w = *m_window;
    // Two of the numbers are typed with a decimal comma and one with a point; the stored values
    // below show that the save turns the comma into a point.
    w.edtDepo->setText(S(u"25,5"));
    w.edtRaznicaCeni->setText(S(u"1,2"));
    w.edtProcentBuy->setText(S(u"0.4"));
    w.btnADD->click();

    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(stored(S(u"DEPO"), S(u"BTC/USDT")), S(u"25.5"));
    EXPECT_EQ(stored(S(u"PROCENTSELL"), S(u"BTC/USDT")), S(u"1.2"));
    EXPECT_EQ(stored(S(u"TYPERECORDS"), S(u"BTC/USDT")), S(u"вручную"));
    EXPECT_EQ(windows(S(u"Обновление текущих цен")), 1);
    // A new pair gets the price refresh but no StopLoss refresh, which belongs to the edit of a
    // pair with StopLoss on.
    EXPECT_EQ(windows(S(u"Обновление StopLoss")), 0);
    EXPECT_EQ(w.model->rowCount(), 1);
    // The form has moved from adding to editing: the inserted pair counts as loaded, which is also
    // why the button text and the delete button change.
    EXPECT_TRUE(PairLoaded.load());
    EXPECT_EQ(w.btnADD->text(), S(u"Редактировать\r\nBTC/USDT"));
    EXPECT_TRUE(w.btnDel->isEnabled());
    EXPECT_EQ(::FormSeveralPair().get().ValPairListBD, QStringList{S(u"BTC/USDT")});
}

TEST_F(SeveralPairSave, AFailedInsertKeepsTheInputAndRefreshesNothing)
{
    // The refusal sits in the database and is limited to this pair, so the form's own checks pass
    // and the save fails only at the insert.
    testsupport::refuseRows(database(), S(u"insert"), S(u"VALUTNAYAPARA"), S(u"new.VALPAIR = 'BTC/USDT'"));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    choose(S(u"BTC/USDT"));
    TFormSeveralPair& w = *m_window;
    w.edtDepo->setText(S(u"25"));
    w.edtRaznicaCeni->setText(S(u"1"));
    w.edtProcentBuy->setText(S(u"0.4"));
    // Taken after the window is shown and the pair chosen, so that the difference below holds just
    // the requests made by the click.
    const size_t requests = m_fake->requests().size();
    w.btnADD->click();

    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    EXPECT_EQ(logCount(S(u"форма: FormSeveralPair")), 1);
    EXPECT_EQ(windows(S(u"Обновление текущих цен")), 0);
    EXPECT_EQ(m_fake->requests().size(), requests + 1) << "only the balance refresh in front of the checks";
    EXPECT_EQ(w.edtDepo->text(), S(u"25"));
    EXPECT_EQ(w.comboxValPara->currentText(), S(u"BTC/USDT"));
    // With no record stored the form must stay in its adding state; otherwise the next click would
    // try to edit a pair the table does not have.
    EXPECT_FALSE(PairLoaded.load());
}

TEST_F(SeveralPairSave, TheStopLossRefreshAsksAfterAFailedRequest)
{
    row(S(u"LTC/BTC"), S(u"да"));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;
    const QString question = S(u"askYesNo|Ошибка данных|ОШИБКА API! Выполнить повторный запрос?\rОтвет сервера: ");

    // One failure, Yes, then an answer: the edit is stored and every refresh runs.
    ASSERT_NO_FATAL_FAILURE(load(S(u"LTC/BTC")));
    ASSERT_TRUE(w.chkboxStopLoss->isChecked());
    w.edtRaznicaCeni->setText(S(u"2"));
    // The fault is spent on one request to this path, so the repeated request gets the fake's
    // normal answer.
    m_fake->failNext(OpenOrders.toStdString(), 1, {FakeFault::Kind::Status, 502, "orders down", {}});
    // The answer has to be queued before the click, because the question is asked and answered
    // inside the click handler.
    m_ui.queueAnswer(true);
    const size_t before = m_fake->requestsTo(OpenOrders.toStdString()).size();
    w.btnADD->click();
    EXPECT_EQ(stored(S(u"PROCENTSELL"), S(u"LTC/BTC")), S(u"2"));
    // DEPOREALISED has the 4 from row(), which shows that the edit does not reset what the form
    // did not change.
    EXPECT_EQ(stored(S(u"DEPOREALISED"), S(u"LTC/BTC")), S(u"4"));
    EXPECT_EQ(logCount(S(u"Ручное обновление данных StopLoss по валютной паре LTC/BTC")), 1);
    EXPECT_EQ(m_ui.calls().filter(question).size(), 1);
    EXPECT_EQ(logCount(S(u"ОШИБКА API! Отправка повторного запроса. Ответ сервера: ")), 1);
    // Two requests: the one answered with 502 and the one repeated after Yes.
    EXPECT_EQ(m_fake->requestsTo(OpenOrders.toStdString()).size() - before, 2u);
    EXPECT_EQ(windows(S(u"Обновление StopLoss|12")), 1);
    EXPECT_EQ(windows(S(u"Обновление текущих цен|12")), 1);
    EXPECT_TRUE(PairLoaded.load()) << "the saved pair stays shown for editing";
    // The failure was counted while it lasted; a successful repeat has to bring the counter back
    // to zero.
    EXPECT_EQ(CountErrorAPI.load(), 0);

    // No ends the handler before the price refresh; the window stays in the edit state.
    ASSERT_NO_FATAL_FAILURE(load(S(u"LTC/BTC")));
    m_fake->failNext(OpenOrders.toStdString(), 1, {FakeFault::Kind::Status, 502, "orders down", {}});
    m_ui.queueAnswer(false);
    w.btnADD->click();
    EXPECT_EQ(m_ui.calls().filter(question).size(), 2);
    // Still the one from the first part, so this save opened no price refresh window. The question
    // count above rises from 1 to 2 in the same way.
    EXPECT_EQ(windows(S(u"Обновление текущих цен|12")), 1);
    EXPECT_TRUE(PairLoaded.load());
    EXPECT_TRUE(w.btnADD->text().startsWith(S(u"Редактировать")));
    // Every wait window opened has been closed again, on the path that ended with No as well.
    EXPECT_EQ(m_ui.count(S(u"showInitializationWindow")), m_ui.count(S(u"freeInitializationWindow")));

    // An answer that does not read is logged and the refreshes go on.
    m_fake->failNext(OpenOrders.toStdString(), 1,
                     {FakeFault::Kind::Status, 200, R"({"LTC_BTC":[{"order_id":"14","created":"16)", {}});
    // The fake answers this request with status 200 and JSON that breaks off in the middle, so the
    // request itself succeeds and only the reading fails. No answer is queued for a question here.
    w.btnADD->click();
    EXPECT_EQ(logCount(S(u"ОШИБКА! Не удается обновить открытые ордера.")), 1);
    EXPECT_EQ(windows(S(u"Обновление текущих цен|12")), 2);
    EXPECT_TRUE(PairLoaded.load());
}

// The refresh after an edited pair's save asks the exchange for the open orders; the exchange answers them late.
// A 100 ms timer keeps turning while that request is out, and the window shows that it is busy.
TEST_F(SeveralPairSave, TheRefreshAfterTheSaveKeepsTheLoopTurning)
{
    row(S(u"LTC/BTC"), S(u"да"));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;
    ASSERT_NO_FATAL_FAILURE(load(S(u"LTC/BTC")));
    ASSERT_TRUE(w.chkboxStopLoss->isChecked());
    w.edtRaznicaCeni->setText(S(u"2"));
    // Only the open orders answer is held back. With 1500 ms against a timer of 100 ms there is
    // room for many ticks, while the test needs just one, so a slow machine does not upset it.
    m_fake->failNext(OpenOrders.toStdString(), 1,
                     {FakeFault::Kind::Delay, 200, {}, std::chrono::milliseconds(1500)});
    const size_t before = m_fake->requestsTo(OpenOrders.toStdString()).size();
    int ticksWhileOut = 0;
    bool busyMeanwhile = false;
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Ticks count only once the fake has received the open orders request. Without this
        // condition, ticks during the earlier balance request would let the test pass even if this
        // refresh blocked the loop.
        if (m_fake->requestsTo(OpenOrders.toStdString()).size() > before) {
            ++ticksWhileOut;
            // One tick that finds the edit disabled is enough, and later ticks cannot take the
            // result back.
            busyMeanwhile |= !w.edtRaznicaCeni->isEnabled();
        }
    });
    timer.start();
    // The click returns only when the save and its refreshes are done. The timer can tick in
    // between only if the handler lets the event loop run, and that is what the test measures.
    w.btnADD->click();
    timer.stop();

    EXPECT_EQ(stored(S(u"PROCENTSELL"), S(u"LTC/BTC")), S(u"2"));
    EXPECT_GT(ticksWhileOut, 0) << "the event loop stood still while the exchange was asked";
    EXPECT_TRUE(busyMeanwhile) << "the window showed no sign of being busy";
    // The busy state has to be lifted again, or the form would stay locked after its save.
    EXPECT_TRUE(w.edtRaznicaCeni->isEnabled());
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 0) << m_ui.calls().join(u'\n').toStdString();
}

// An edit saved while the exchange answers slowly: the window says at once what it waits for, stays through Esc,
// its close (the title bar's X and the window manager's close come the same way) and a second click, the edit is
// written as an edit, and afterwards the buttons name the pair the window shows.
TEST_F(SeveralPairSave, AnEditSavedWhileTheExchangeIsSlowStaysAnEditAndTheWindowStays)
{
    // NOTBUY starts as "да" and the test unticks it, so the stored "нет" below can only come from
    // this save.
    row(S(u"LTC/BTC"), S(u"нет"), S(u"да"));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;
    ASSERT_NO_FATAL_FAILURE(load(S(u"LTC/BTC")));
    ASSERT_TRUE(w.chkboxNotBuy->isChecked());
    w.edtDepo->setText(S(u"21"));
    w.chkboxNotBuy->setChecked(false);
    // This slows every answer and not a single path, so the save is already waiting at its first
    // request, the balance refresh.
    m_fake->setAnswerDelay(std::chrono::milliseconds(1500));
    int ticks = 0;
    bool waitShownAtFirstTick = false;
    bool stayed = true;
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Only the first tick is looked at, since the message has to be there from the start of
        // the wait and not just at some point of it.
        if (++ticks == 1)
            waitShownAtFirstTick = windows(S(u"Обновление баланса|12")) == 1;
        QTest::keyClick(&w, Qt::Key_Escape);
        w.close();
        // A second click while the first save is still on its way. It must not start another save;
        // the single row, the absence of message boxes and the matching counts of opened and
        // closed wait windows check this from outside.
        w.btnADD->click();
        // Once the window has been seen hidden the flag stays false, even if the window were shown
        // again later.
        stayed = stayed && w.isVisible();
    });
    timer.start();
    w.btnADD->click();
    timer.stop();
    // The delay holds until it is changed, so it is taken back before anything else talks to the
    // fake.
    m_fake->setAnswerDelay(std::chrono::milliseconds(0));

    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(waitShownAtFirstTick) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_TRUE(stayed) << "the window closed under its save";
    EXPECT_TRUE(w.isVisible());
    // One row means that the save updated the loaded record and did not insert a second one for
    // the same pair.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(stored(S(u"DEPO"), S(u"LTC/BTC")), S(u"21"));
    EXPECT_EQ(stored(S(u"NOTBUY"), S(u"LTC/BTC")), S(u"нет"));
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(m_ui.count(S(u"showInitializationWindow")), m_ui.count(S(u"freeInitializationWindow")));
    EXPECT_EQ(w.comboxValPara->currentText(), S(u"LTC/BTC"));
    EXPECT_EQ(w.btnADD->text(), S(u"Редактировать\r\nLTC/BTC"));
    EXPECT_EQ(w.btnDel->text(), S(u"Удалить пару\r\nLTC/BTC"));
    EXPECT_TRUE(w.btnDel->isEnabled());
    EXPECT_TRUE(PairLoaded.load());
}

TEST_F(SeveralPairSave, AFractionInTheCorridorIsRefused)
{
    row(S(u"LTC/BTC"));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(load(S(u"LTC/BTC")));
    TFormSeveralPair& w = *m_window;
    // The open tab decides which strategy is saved: with this one in front a successful save
    // stores "макс.профит".
    w.PageControlStrategy->setCurrentWidget(w.StrategyMaxProfit);
    w.edtMaxProfitBuy->setText(S(u"35.5"));
    w.edtMaxProfitSell->setText(S(u"10"));
    w.btnADD->click();
    ASSERT_FALSE(m_ui.calls().isEmpty());
    const QString box = m_ui.calls().last();
    EXPECT_TRUE(box.startsWith(S(u"messageBox|Ошибка добавления|"))) << box.toStdString();
    EXPECT_TRUE(box.contains(S(u"% закупки"))) << box.toStdString();
    // The strategy from row() is still there, so the refusal came before anything was written.
    EXPECT_EQ(stored(S(u"TYPESTRATEGY"), S(u"LTC/BTC")), S(u"агрессивная"));
    EXPECT_TRUE(PairLoaded.load());

    // Only the fraction is changed, from 35.5 to 35. That the same click now succeeds shows that
    // nothing else in the form stood in the way.
    w.edtMaxProfitBuy->setText(S(u"35"));
    w.btnADD->click();
    EXPECT_EQ(stored(S(u"TYPESTRATEGY"), S(u"LTC/BTC")), S(u"макс.профит"));
    EXPECT_EQ(stored(S(u"MAXPROFITBUY"), S(u"LTC/BTC")), S(u"35"));
}

TEST_F(SeveralPairSave, AFailedCheckShowsItsBoxAndWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;

    // A profit the fee eats: the box, no row, the edits as typed.
    choose(S(u"BTC/USDT"));
    // The case rests on the two numbers together: a fee of 0.1 against a typed profit of 0.2 is
    // already refused.
    KomissiyaBirza.store(0.1);
    w.edtDepo->setText(S(u"25"));
    w.edtRaznicaCeni->setText(S(u"0,2"));
    w.edtProcentBuy->setText(S(u"0.4"));
    w.btnADD->click();
    EXPECT_EQ(rows(), 0);
    ASSERT_FALSE(m_ui.calls().isEmpty());
    EXPECT_TRUE(m_ui.calls().last().startsWith(
        S(u"messageBox|Ошибка добавления|Комиссия биржи съест весь профит, увеличьте значение профита")));
    // The comma is still there: the check reads the number without rewriting what the user typed.
    EXPECT_EQ(w.edtRaznicaCeni->text(), S(u"0,2"));
    EXPECT_EQ(windows(S(u"Обновление текущих цен")), 0);
}

// A deposit of nothing, and a number longer than its column (the edit keeps it whole rather than cutting it), are
// refused with a box that names the field; nothing is written.
TEST_F(SeveralPairSave, AZeroDepositAndATooLongNumberAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;
    // A zero, a comma and 23 ones, which is over the 20 digits named in the box. The box shows the
    // number with a point, so the comma has been converted by the time the length is checked.
    const QString tooLong = S(u"0,") + QString(23, u'1');
    const struct Case
    {
        const char* name;
        QString depo;
        const char16_t* box;
    } cases[] = {
        {"a deposit of 0", S(u"0"), u"messageBox|Ошибка добавления|Значение \"Депо\" должно быть больше 0: \"0\""},
        {"a deposit longer than its column", tooLong,
         u"messageBox|Ошибка добавления|Слишком длинное число \"0.11111111111111111111111\": в этом поле помещается "
         u"не более 20 знаков"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pair is chosen anew in each round, so the second case does not depend on what the
        // first refusal left in the form.
        choose(S(u"BTC/USDT"));
        w.edtDepo->setText(c.depo);
        w.edtRaznicaCeni->setText(S(u"1,2"));
        w.edtProcentBuy->setText(S(u"0.4"));
        // Guards the long case: if the edit cut the text to its limit, the save would see a valid
        // number and the refusal would never be tried.
        EXPECT_EQ(w.edtDepo->text(), c.depo);
        w.btnADD->click();
        EXPECT_EQ(rows(), 0);
        ASSERT_FALSE(m_ui.calls().isEmpty());
        EXPECT_EQ(m_ui.calls().last(), S(c.box));
    }
}

TEST_F(SeveralPairSave, AnActiveShortIsRefusedWhileRunningAndAskedAboutOtherwise)
{
    row(S(u"LTC/BTC"));
    // One open record in ORDERSSHORTCURRENT for the pair and exchange is what makes the pair count
    // as having an active short.
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, "
                         u"ORDERSELLS, ORDERID, BIRZA) values ('7', '01.03.2026 10:00:00', 'LTC/BTC', '1', '100', "
                         u"'100', 'L1', 'EXMO')"));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;
    ASSERT_NO_FATAL_FAILURE(load(S(u"LTC/BTC")));
    const size_t requests = m_fake->requests().size();
    // The flag is global and the fixture does not reset it, so it is true for the click alone and
    // goes back to false before any expectation.
    BotRunning = true;
    w.btnADD->click();
    BotRunning = false;
    EXPECT_EQ(m_ui.calls().last(),
              S(u"messageBox|Ошибка|Перед редактированием валютной пары с активированным short остановите бот"));
    // The short is looked at before the balance refresh, so neither the refusal nor a No to the
    // question costs a request to the exchange.
    EXPECT_EQ(m_fake->requests().size(), requests);

    // Stopped: the question; No ends it.
    m_ui.queueAnswer(false);
    w.btnADD->click();
    EXPECT_EQ(m_ui.calls().last(),
              S(u"askYesNo|Уточнение|На валютной паре LTC/BTC активен short\rПеред "
                u"редактирование его необходимо отключить (откроется окно выбора)\r\rПродолжить?"));
    EXPECT_EQ(m_fake->requests().size(), requests);
    EXPECT_TRUE(PairLoaded.load());
}

TEST_F(SeveralPairSave, TheBalanceRefreshRetriesThenAsks)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    choose(S(u"BTC/USDT"));
    TFormSeveralPair& w = *m_window;
    w.edtDepo->setText(S(u"25"));
    w.edtRaznicaCeni->setText(S(u"1"));
    w.edtProcentBuy->setText(S(u"0.4"));
    // Four failures in a row, with one No queued for the question that follows them.
    m_fake->failNext("/v1/user_info", 4, {FakeFault::Kind::Status, 502, "balances down", {}});
    m_ui.queueAnswer(false);
    w.btnADD->click();
    EXPECT_EQ(rows(), 0);
    // Four log lines stand against a single question, so the balance request is repeated quietly
    // before the user is asked. The open orders request after an edit asks after its first
    // failure.
    EXPECT_EQ(logCount(S(u"ОШИБКА API! Отправка повторного запроса. Ответ сервера: ")), 4);
    const QStringList asked =
        m_ui.calls().filter(S(u"askYesNo|Ошибка данных|ОШИБКА API! Выполнить повторный запрос?\rОтвет сервера: "));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(PairLoaded.load());
}

TEST_F(SeveralPairSave, ThePickerListsTheOtherPairsAndTheSaveWritesTheTickedOnes)
{
    row(S(u"BTC/USDT"));
    // This pair alone has NOTBUY set, and it is the one loaded later, so the save is tried with a
    // frozen pair as the source and unfrozen ones as targets.
    row(S(u"ETH/BTC"), S(u"нет"), S(u"да"));
    row(S(u"LTC/BTC"));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    TFormSeveralPair& w = *m_window;
    TFormMyTemplate& p = *m_picker;

    // No pair loaded: mass editing is off whatever it was.
    w.chkboxMassEditValPair->setEnabled(true);
    // The box is enabled and ticked by hand to give the change handler something to undo; in its
    // starting state the checks below would prove little.
    w.chkboxMassEditValPair->setChecked(true);
    choose(S(u"ETH/BTC"));
    EXPECT_FALSE(w.chkboxMassEditValPair->isEnabled());
    EXPECT_FALSE(w.chkboxMassEditValPair->isChecked());
    EXPECT_FALSE(w.btnMassEditValPair->isEnabled());

    // The second of three loaded: the other two listed.
    ASSERT_NO_FATAL_FAILURE(load(S(u"ETH/BTC")));
    EXPECT_TRUE(w.chkboxMassEditValPair->isEnabled());
    ASSERT_EQ(p.chlistboxViewMassedtValPair->count(), 2);
    EXPECT_EQ(p.chkboxMassAll->text(), S(u"Выбрать все (2)"));
    EXPECT_EQ(p.GBValPair->title(), S(u" Валютные пары кроме ETH/BTC "));
    EXPECT_TRUE(p.lblInfoValPair->text().contains(S(u"для пары ETH/BTC,")));

    // Ticking the box is what enables the button that leads to the picker.
    w.chkboxMassEditValPair->setChecked(true);
    EXPECT_TRUE(w.btnMassEditValPair->isEnabled());
    p.show();
    p.chkboxMassAll->setChecked(true);
    EXPECT_EQ(p.tickedPairs().size(), 2);
    EXPECT_TRUE(uitest::screenshot(p, S(u"TFormMyTemplate")));
    // Accepting the picker hands its choice to the window, which shows the number of ticked pairs
    // in the caption of the box.
    p.accept();
    EXPECT_EQ(w.chkboxMassEditValPair->text(), S(u"Массовое редактирование валютных пар (2)"));

    // The edit lands on the two ticked pairs; the loaded one is frozen itself, the picked ones are not.
    w.edtRaznicaCeni->setText(S(u"3"));
    w.btnADD->click();
    // The loaded pair is part of the loop: a mass edit stores the new value in it as well as in
    // the two ticked ones, in place of the 1.5 from row().
    for (const char16_t* pair : {u"BTC/USDT", u"ETH/BTC", u"LTC/BTC"})
        EXPECT_EQ(stored(S(u"PROCENTSELL"), S(pair)), S(u"3")) << QString::fromUtf16(pair).toStdString();
    // After the save the picker is refilled without ticks.
    EXPECT_TRUE(p.tickedPairs().isEmpty());
}

// ------------------------------------------------------------------ the calculator

class EmulationWindow : public SeveralPairSave
{
protected:
    // The base constructor has already built the pair window, which the calculator takes by
    // reference. The fee and the balance are set before the calculator exists.
    EmulationWindow()
    {
        KomissiyaBirza.store(0.2);
        ViewBalanceStore.setBalance(S(u"USDT"), S(u"100"));
        m_emulation = std::make_unique<TFormEmulationTrailingAndStopLoss>(*m_window);
        m_window->setEmulationWindow(m_emulation.get());
    }
    // This destructor runs before the base one, so the calculator is unlinked and destroyed while
    // the pair window it refers to is still alive.
    ~EmulationWindow() override
    {
        m_window->setEmulationWindow(nullptr);
        m_emulation.reset();
    }
    // Joins the five result labels in a fixed order: first sell price, first trailing stop, first
    // StopLoss, then the next trailing stop and next StopLoss. A result that cannot be given shows
    // as ---.
    QString results()
    {
        const TFormEmulationTrailingAndStopLoss& e = *m_emulation;
        return QStringList{e.lblFirtsPriceSell->text(), e.lblFirtsTrailingStop->text(), e.lblFirtsStopLoss->text(),
                           e.lblNextTrailingStop->text(), e.lblNextStopLoss->text()}
            .join(u'|');
    }
    std::unique_ptr<TFormEmulationTrailingAndStopLoss> m_emulation;
};

TEST_F(EmulationWindow, TheExamplesStepByStep)
{
    choose(S(u"BTC/USDT"));
    m_window->edtRaznicaCeni->setText(S(u"1"));
    m_window->edtPorogTrailingStop->setText(S(u"0.5"));
    m_window->edtProcentStopLoss->setText(S(u"2"));
    // The click opens the calculator and carries over the pair and the percentages typed in the
    // pair window.
    m_window->btnEmulationTrailingAndStopLoss->click();
    TFormEmulationTrailingAndStopLoss& e = *m_emulation;
    ASSERT_TRUE(e.isVisible());
    EXPECT_EQ(e.comboxValParaEmulation->currentText(), S(u"BTC/USDT"));
    EXPECT_EQ(e.comboxValParaEmulation->itemText(0), S(u"BTC/USDT"));
    // LTC/BTC is third here although it was set second in ArrayValutnayaPara, so the list does not
    // follow the order of that array.
    EXPECT_EQ(e.comboxValParaEmulation->itemText(2), S(u"LTC/BTC"));
    EXPECT_EQ(e.edtRaznicaCeniEmulation->text(), S(u"1"));
    EXPECT_EQ(e.STVal2Price->text(), S(u"USDT"));

    struct Step
    {
        const char* what;
        QLineEdit* edit;
        const char16_t* text;
        const char16_t* results;
        const char16_t* nextBuy; // what the new buy price edit holds afterwards
    };
    // The rows build on each other, since every edit keeps its text until a later row changes it.
    // With a buy at 100 and 1 percent profit the sell price is 101, and 2 percent below that is
    // the StopLoss of 98.98. A new buy at 102 less 0.5 percent gives the next trailing stop of
    // 101.49, while 99.4 brings no next values. A fixed 95,5 replaces the percentage, and the
    // unreadable 1.2. leaves the last results standing.
    const Step steps[] = {
        {"buy 100", e.edtPriceBuy, u"100", u"101 USDT|100.9 USDT|98.98 USDT|---|---", u""},
        {"new buy 102", e.edtPriceBuyNext, u"102", u"101 USDT|100.9 USDT|98.98 USDT|101.49 USDT|99.4749 USDT", u"102"},
        {"new buy 99.4", e.edtPriceBuyNext, u"99.4", u"101 USDT|100.9 USDT|98.98 USDT|---|---", u"99.4"},
        {"new buy emptied", e.edtPriceBuyNext, u"", u"101 USDT|100.9 USDT|98.98 USDT|---|---", u""},
        {"fixed 95,5", e.edtFiksStopLossEmulation, u"95,5", u"101 USDT|100.9 USDT|95.5 USDT|---|---", u""},
        {"a text that is no number", e.edtPriceBuy, u"1.2.", u"101 USDT|100.9 USDT|95.5 USDT|---|---", u""},
        {"buy emptied", e.edtPriceBuy, u"", u"---|---|---|---|---", u""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Setting the text is enough to recalculate, so no button is pressed between the steps.
        s.edit->setText(S(s.text));
        EXPECT_EQ(results(), S(s.results));
        EXPECT_EQ(e.edtPriceBuyNext->text(), S(s.nextBuy));
    }

    // A click into one StopLoss edit empties the other; with both empty the last StopLoss still counts.
    e.edtProcentStopLossEmulation->setText(S(u"2"));
    QTest::mouseClick(e.edtFiksStopLossEmulation, Qt::LeftButton);
    EXPECT_EQ(e.edtProcentStopLossEmulation->text(), QString());
    QTest::mouseClick(e.edtProcentStopLossEmulation, Qt::LeftButton);
    EXPECT_EQ(e.edtFiksStopLossEmulation->text(), QString());
    e.edtPriceBuy->setText(S(u"100"));
    // The buy price was empty while the 2 percent was typed and cleared, so the StopLoss that
    // still counts is the fixed 95.5 from the steps above and not 98.98.
    EXPECT_EQ(results(), S(u"101 USDT|100.9 USDT|95.5 USDT|---|---"));
    EXPECT_TRUE(uitest::screenshot(e, S(u"TFormEmulationTrailingAndStopLoss")));

    // Closing resets the results and the two buy prices; the settings stay for the next opening.
    e.close();
    EXPECT_EQ(results(), S(u"---|---|---|---|---"));
    EXPECT_TRUE(e.edtPriceBuy->text().isEmpty());
    // The profit percentage survives the close, unlike the buy price.
    EXPECT_EQ(e.edtRaznicaCeniEmulation->text(), S(u"1"));
}

} // namespace
