// The running-pair editor's save on a real database, offscreen: its checks and questions in their order, the one
// update of the pair's row (only the columns the editor changes), the pair's name colour on the price board, and a
// failed update that keeps the window open.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <functional>

#include <QLabel>
#include <QTimer>

#include "EditValPairFlyFixture.h"
#include "LogAssert.h"
#include "RefuseRows.h"
#include "Screenshot.h"
#include "exchanges/ActivationHooks.h"
#include "services/views/PriceBoard.h"
#include "settings/pairs/PairRecordForm.h"
#include "trading/booking/FreezePair.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "trading/prices/TickerStatistics.h"
#include "ui/main/CurrentPriceForm.h"

namespace {

using flytest::Columns;
using testsupport::S;
using Window = TFormEditValPairFly;

// Base of the saving tests. They press btnEdit and compare three things: the boxes shown, the
// stored row and whether the window is still open, which is how a refused save differs from a
// finished one.
class EditValPairFlySave : public flytest::EditValPairFly
{
protected:
    // The fee is fixed because a limit depends on it: with 0.1 the smallest trailing-stop
    // threshold is 2 * 0.1 + 0.2 = 0.4. The former fee is kept for the destructor, as the variable
    // is global.
    EditValPairFlySave()
    {
        m_fee = KomissiyaBirza.load();
        KomissiyaBirza = 0.1;
        SetConfValue(conf::section::core, conf::key::ProcentFirstTrailingStop, u"0.2");
    }
    // The board is shared by the process, so a row or colour left on it would reach the next test.
    ~EditValPairFlySave() override
    {
        priceBoard().clear();
        KomissiyaBirza = m_fee;
    }

    // The boxes and questions shown so far, in order.
    QStringList boxes() const
    {
        // Other calls the bridge records are left out, so the tests compare just what the user has
        // to read or answer.
        QStringList shown;
        for (const QString& call : m_ui.calls()) {
            if (call.startsWith(S(u"messageBox|")) || call.startsWith(S(u"askYesNo|")) ||
                call.startsWith(S(u"checkBoxButtonBox|")))
                shown << call;
        }
        return shown;
    }
    // A column as stored, "NULL" for Null.
    QString value(PairColumn column, const QString& pair = S(u"BTC/USDT"))
    {
        // The iif makes Null visible as a word and so tells it from an empty text. The cast gives
        // both branches one text type; a value longer than 40 characters would not fit it.
        return database().scalar(
            S(u"select iif(%1 is null, 'NULL', cast(%1 as varchar(40))) from VALUTNAYAPARA where VALPAIR = '%2'")
                .arg(pairColumnName(column).toString(), pair));
    }

    double m_fee = 0;
};

// ------------------------------------------------------------------ the checks

struct SaveCase
{
    // Shown through SCOPED_TRACE, so a failure in the shared loop names its case.
    const char* name;
    Columns row; // over the fixture's defaults; TRADE "5" tells a stored save ("0") from none
    // May be empty, in which case the row is saved just as it was loaded.
    std::function<void(Window&)> edit;
    QList<bool> answers;
    QStringList boxes; // each shown box's line begins so, in this order, and no other box shows
    // Decides two checks at once: TRADE must be "0" and the window closed, or TRADE still "5" and
    // the window open.
    bool written;
    // The columns to compare after the save. The default lets a case that stores nothing leave it
    // out.
    Columns stored{};
    QString sql{}; // run before the window opens
};

// The cases share one window and one loop, and each starts from a freshly stored row. A case that
// breaks two rules at once shows which check comes first.
TEST_F(EditValPairFlySave, ChecksRunInTheirOrderAndEachRefusalKeepsTheWindowOpen)
{
    // Written out in full, although the loop compares beginnings, because the text carries the
    // typed value: "0,5" comes back with its comma.
    const QString lowProfit = S(u"askYesNo|Уточнение профита|В некоторых случаях профит меньше 0,65% полностью "
                                u"съедается комиссией биржи, вы точно хотите оставить значение 0,5% профита по long?");
    const QString veryLowProfit = S(u"askYesNo|Уточнение профита|Рекомендуемый минимальный профит по long должен быть "
                                    u"больше 0.41%, в противном случае бот может торговать в убыток\rОставить "
                                    u"значение профита 0.3% ?");
    // Shares of 35 and 10 give 45, which passes the sum check; the cases below change one or both
    // of them.
    const Columns maxProfit{{S(u"TYPESTRATEGY"), S(u"макс.профит")},
                            {S(u"PROCENTSELL"), S(u"0")},
                            {S(u"PROCENTBUY"), S(u"0")},
                            {S(u"MAXPROFITBUY"), S(u"35")},
                            {S(u"MAXPROFITSELL"), S(u"10")}};
    // The threshold 0.3 lies under the minimum of 0.4, so this row is refused as it stands, and a
    // case that wants it stored has to raise the threshold.
    const Columns trailing{{S(u"TRAILINGSTOP"), S(u"да")},
                           {S(u"TRAILINGSTOPPOROG"), S(u"0.3")},
                           {S(u"TRAILINGSTOPFIRSTPROCENT"), S(u"5")}};
    // Returns the edit for one case. The text is captured by value because the returned function
    // runs long after this call has ended. It goes in as typed, since "0" is refused while "0.0"
    // is stored as it stands.
    const auto autoFreezing = [](const QString& down) {
        return [down](Window& w) {
            w.chkboxAutoBuyFreez->setChecked(true);
            w.edtAutoBuyFreezProcentDown->setText(down);
            w.edtAutoBuyFreezProcentUp->setText(S(u"2"));
        };
    };
    const auto profit = [](const QString& text) { return [text](Window& w) { w.edtRaznicaCeni->setText(text); }; };
    const SaveCase cases[] = {
        {"both deposits empty, before the unreadable profit",
         {},
         [](Window& w) {
             // Two faults in one input: no deposit at all and a profit that is no number. Just the
             // deposit box may show, which fixes the order of the two checks.
             w.edtDepo->clear();
             w.edtRaznicaCeni->setText(S(u","));
         },
         {},
         {S(u"messageBox|Ошибка добавления|Не указано какое кол-во средств использовать в обороте по long")},
         false},
        {"both deposits filled",
         {},
         [](Window& w) { w.edtDepoProcent->setText(S(u"5")); },
         {},
         {S(u"messageBox|Ошибка добавления|Укажите кол-во средств которое использовать в обороте по long")},
         false},
        {"0.5 with Авто off, answered No", {}, profit(S(u"0,5")), {false}, {lowProfit}, false},
        {"0.5 with Авто off, answered Yes",
         {},
         profit(S(u"0,5")),
         {true},
         {lowProfit},
         true,
         {{S(u"PROCENTSELL"), S(u"0.5")}}},
        {"0.3 asks only the 0.41 question",
         {},
         profit(S(u"0.3")),
         {true},
         {veryLowProfit},
         true,
         {{S(u"PROCENTSELL"), S(u"0.3")}}},
        {"0.3 with Авто asks it too",
         {},
         [](Window& w) {
             // The typed 0,3 still brings up the question, but after a Yes the stored value is the
             // automatic 0.65 and not the typed one.
             w.chkboxRaznicaCeni->setChecked(true);
             w.edtRaznicaCeni->setText(S(u"0,3"));
         },
         {true},
         {veryLowProfit},
         true,
         {{S(u"PROCENTSELL"), S(u"0.65")}}},
        {"0.65 asks nothing", {}, profit(S(u"0.65")), {}, {}, true, {{S(u"PROCENTSELL"), S(u"0.65")}}},
        {"max profit with empty profit and buy percent",
         maxProfit,
         {},
         {},
         {},
         true,
         {{S(u"PROCENTSELL"), S(u"0")},
          {S(u"PROCENTBUY"), S(u"0")},
          {S(u"MAXPROFITBUY"), S(u"35")},
          {S(u"MAXPROFITSELL"), S(u"10")},
          {S(u"TIMEPRICE"), S(u"0")}}},
        {"max profit with both Авто boxes",
         maxProfit,
         [](Window& w) {
             // With both boxes on, the automatic values take the place of the zeros in the row:
             // 0.65 for the profit and 0.35 for the buy percent.
             w.chkboxRaznicaCeni->setChecked(true);
             w.chkboxProcentBuy->setChecked(true);
         },
         {},
         {},
         true,
         {{S(u"PROCENTSELL"), S(u"0.65")}, {S(u"PROCENTBUY"), S(u"0.35")}}},
        {"max profit 60 and 40",
         maxProfit,
         [](Window& w) {
             // 60 + 40 is exactly 100, and that sum is already refused.
             w.edtMaxProfitBuy->setText(S(u"60"));
             w.edtMaxProfitSell->setText(S(u"40"));
         },
         {},
         {S(u"messageBox|Ошибка|Сумма \"% закупки\" и \"% продажи\" на стратегии макс. профит не должна быть")},
         false},
        {"max profit with a fraction",
         maxProfit,
         [](Window& w) { w.edtMaxProfitBuy->setText(S(u"35.5")); },
         {},
         {S(u"messageBox|Ошибка|Значение \"% закупки\" на стратегии макс. профит должно быть целым числом")},
         false},
        {"automatic freezing with the fall 0",
         {},
         autoFreezing(S(u"0")),
         {},
         {S(u"messageBox|Ошибка добавления|Не указаны значения % роста или падения для функции автозаморозки")},
         false},
        {"automatic freezing with the fall 0.0",
         {},
         autoFreezing(S(u"0.0")),
         {},
         {},
         true,
         {{S(u"AUTOFREEZBUY"), S(u"да")},
          {S(u"AUTOFREEZBUYPROCENTDOWN"), S(u"0.0")},
          {S(u"AUTOFREEZBUYPROCENTUP"), S(u"2")}}},
        {"automatic freezing with the freeze after sell",
         {{S(u"NOTBUYNOWAFTERSELL"), S(u"да")}},
         autoFreezing(S(u"1")),
         {},
         {S(u"messageBox|Ошибка добавления|При активном параметре \"Заморозка валютной пары после продажи\"")},
         false},
        {"automatic freezing with an active short",
         {},
         autoFreezing(S(u"1")),
         {},
         {S(u"messageBox|Ошибка добавления|На валютной паре BTC/USDT активен  short, параметр "
            u"\"автозаморозка\\разморозка\" не доступен")},
         false,
         {},
         S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) values ('1', 'BTC/USDT', 'EXMO')")},
        {"automatic freezing on a frozen pair: the notice, then stored",
         {{S(u"NOTBUY"), S(u"да")}},
         autoFreezing(S(u"1")),
         {},
         {S(u"checkBoxButtonBox|Информация|Включен параметр \"автозаморозка\\разморозка\" с активным параметром "
            u"\"заморозка\"")},
         true,
         {{S(u"NOTBUY"), S(u"да")}, {S(u"AUTOFREEZBUY"), S(u"да")}}},
        {"trailing threshold under twice the fee plus 0.2",
         trailing,
         {},
         {},
         {S(u"messageBox|Ошибка|Для TrailingStop минимальное значение порога включения 0.4%")},
         false},
        {"the common first-raise percent stores 0",
         trailing,
         [](Window& w) { w.edtPorogTrailingStop->setText(S(u"1")); },
         {},
         {},
         true,
         {{S(u"TRAILINGSTOP"), S(u"да")},
          {S(u"TRAILINGSTOPPOROG"), S(u"1")},
          {S(u"TRAILINGSTOPFIRSTPROCENT"), S(u"0")}}},
        {"a lone comma as the profit",
         {},
         profit(S(u",")),
         {},
         {S(u"messageBox|Ошибка добавления|Значение \"Профит\" не является числом: \",\"")},
         false},
        {"a lone point as the buy percent",
         {},
         [](Window& w) {
             // Turned off first, so that the typed text counts and not the automatic percent.
             w.chkboxProcentBuy->setChecked(false);
             w.edtProcentBuy->setText(S(u"."));
         },
         {},
         {S(u"messageBox|Ошибка добавления|Значение \"% от стоимости ордера\" не является числом: \".\"")},
         false},
        {"price protection left empty",
         {{S(u"ZASHITACENIPROCENT"), S(u"1")}},
         [](Window& w) { w.edtZashitaCeni->clear(); },
         {},
         {S(u"messageBox|Ошибка|Не указан % защиты от резкого изменения цены покупки")},
         false},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One case's row must not meet the next one's, and a short order left behind would block
        // the later cases with automatic freezing.
        database().execute(S(u"delete from VALUTNAYAPARA"));
        database().execute(S(u"delete from ORDERSSHORTCURRENT"));
        if (!c.sql.isEmpty())
            database().execute(c.sql);
        // TRADE starts as "5" because a save writes "0" there: the value tells afterwards whether
        // the update ran.
        Columns row{{S(u"TRADE"), S(u"5")}};
        row << c.row;
        // The local variable hides the fixture's method of the same name, hence this->.
        this->row(S(u"BTC/USDT"), row);
        ASSERT_TRUE(open(S(u"BTC/USDT")));
        Window& w = *m_window;
        // Calling an empty std::function throws, so the cases without an edit are skipped here.
        if (c.edit)
            c.edit(w);
        // Comes after the opening and the edits, so that what is counted below belongs to the
        // save. The answers are queued after it, in the order of the questions.
        m_ui.clear();
        for (bool answer : c.answers)
            m_ui.queueAnswer(answer);
        w.btnEdit->click();

        const QStringList shown = boxes();
        // Ends the test when the numbers differ, as the loop below uses one index for both lists.
        ASSERT_EQ(shown.size(), c.boxes.size()) << shown.join(u'\n').toStdString();
        for (qsizetype i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(shown[i].startsWith(c.boxes[i])) << shown[i].toStdString();
        // Just the notice about automatic freezing on a frozen pair has this caption and a layout
        // of its own; the boxes of the other cases pass by unchecked.
        for (const RecordingUiBridge::Box& box : m_ui.boxes()) {
            if (box.caption == u"Информация" && box.layout) {
                EXPECT_EQ(box.layout->height, 170);
                EXPECT_EQ(box.layout->checkTop, 120);
            }
        }
        EXPECT_EQ(value(PairColumn::TRADE), c.written ? S(u"0") : S(u"5"));
        EXPECT_EQ(w.isVisible(), !c.written);
        // findPairColumn() turns the name into the enum value and its result is used unchecked, so
        // a case has to spell its columns as the table does.
        for (const auto& [column, expected] : c.stored)
            EXPECT_EQ(value(*findPairColumn(column)), expected) << column.toStdString();
        // A refused save leaves the window open; it is closed here so that the next case can open
        // it with its own row.
        if (w.isVisible())
            close();
    }
    // The trailing-stop check set the editor's own minimum.
    EXPECT_EQ(m_window->MinimalTrailingStopPorogValue, S(u"0.4"));
}

TEST_F(EditValPairFlySave, TheDepositTotalPutsTheTypedPercentInPlaceOfTheStoredOne)
{
    // The other USDT pairs hold 60 %, this pair 30 %: a BTC pair does not count.
    row(S(u"LTC/USDT"), {{S(u"DEPOPROCENT"), S(u"40")}, {S(u"DEPO"), S(u"0")}});
    // Together with LTC/USDT this makes 40 + 20 = 60. LTC/BTC has 90 but is bought with BTC, so it
    // stays out of the USDT sum.
    row(S(u"ETH/USDT"), {{S(u"DEPOPROCENT"), S(u"20")}, {S(u"DEPO"), S(u"0")}});
    row(S(u"LTC/BTC"), {{S(u"DEPOPROCENT"), S(u"90")}, {S(u"DEPO"), S(u"0")}});
    row(S(u"BTC/USDT"), {{S(u"DEPOPROCENT"), S(u"30")}, {S(u"DEPO"), S(u"0")}});
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    TFormEditValPairFly& w = *m_window;
    ASSERT_EQ(w.edtDepoProcent->text(), S(u"30"));

    // 60 from the other pairs and the typed 50 make 110, which is over 100. Had the stored 30 been
    // added as well, the box would say 140.
    w.edtDepoProcent->setText(S(u"50"));
    m_ui.clear();
    w.btnEdit->click();
    EXPECT_EQ(boxes(), QStringList{S(u"messageBox|Ошибка добавления|Сумма % от депо в БД для валюты USDT не может быть "
                                     u"больше 100%\rНа данный момент сумма по всем валютным парам в БД с USDT и учетом "
                                     u"значения BTC/USDT 50% равна 110%")});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(value(PairColumn::DEPOPROCENT), S(u"30"));

    // Now 60 + 30 = 90 passes. This is also the case that would fail if the stored percent were
    // counted next to the typed one, as 60 + 30 + 30 is 120.
    w.edtDepoProcent->setText(S(u"30"));
    m_ui.clear();
    w.btnEdit->click();
    EXPECT_EQ(boxes(), QStringList{});
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(value(PairColumn::DEPOPROCENT), S(u"30"));
    EXPECT_EQ(value(PairColumn::DEPO), S(u"0"));
    // The percent turned into an amount with eight decimals: 30 % of the fixture's balance of 200
    // USDT.
    EXPECT_EQ(value(PairColumn::DEPOPROCENTFIKS), S(u"60.00000000"));
}

TEST_F(EditValPairFlySave, TheBalanceQuestionAsksToEditAndItsBoxTurnsTheCheckOff)
{
    // A deposit of 500 against a balance of 200 USDT brings up the question.
    row(S(u"BTC/USDT"), {{S(u"DEPO"), S(u"500")}});
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    TFormEditValPairFly& w = *m_window;
    // One answer with two effects: No refuses this save, and the ticked box turns the balance
    // check off for later ones.
    m_ui.queueCheckedAnswer({UiBridge::Answer::No, true});
    w.btnEdit->click();
    EXPECT_EQ(boxes(), QStringList{S(u"checkBoxButtonBox|Уточнение|На балансе недостаточно средств USDT для "
                                     u"выставления ордера на покупку по валютной паре BTC/USDT\rВсе равно "
                                     u"отредактировать валютную пару BTC/USDT?|Да;Нет|Не показывать больше это "
                                     u"сообщение")});
    EXPECT_TRUE(w.isVisible());
    // The fallback given here is "true", so "false" can come just from a stored setting.
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::BalanceCheck, u"true"), S(u"false"));
    // The row was stored without TRADE, so Null means that no save has touched it.
    EXPECT_EQ(value(PairColumn::TRADE), S(u"NULL"));

    // Turned off: the next press asks nothing and stores.
    m_ui.clear();
    // The same deposit of 500 as before; it goes through because the check is now off.
    w.btnEdit->click();
    EXPECT_EQ(boxes(), QStringList{});
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(value(PairColumn::TRADE), S(u"0"));
}

// ------------------------------------------------------------------ the update

TEST_F(EditValPairFlySave, TheUpdateChangesItsColumnsAndNoOther)
{
    // Every column distinct, those the editor reads usable; yes/no columns hold neither word.
    Columns columns;
    // A text of its own for each column, z0, z1 and so on, so a column that is overwritten or
    // swapped with another shows up in the comparison.
    for (int i = 0; i < PairColumnCount; ++i)
        columns.append({pairColumnName(PairColumn(i)).toString(), S(u"z%1").arg(i)});
    // Uses the enum value as the index, which is right while the list is complete and in the order
    // of the enum. The removals below therefore have to come after the last set().
    const auto set = [&](PairColumn column, const QString& text) { columns[int(column)].second = text; };
    set(PairColumn::VALPAIR, S(u"BTC/USDT"));
    set(PairColumn::BIRZA, S(u"EXMO"));
    set(PairColumn::TYPESTRATEGY, S(u"памп"));
    set(PairColumn::DEPOPROCENT, S(u"0"));
    set(PairColumn::DEPO, S(u"11"));
    set(PairColumn::PROCENTSELL, S(u"0.71"));
    set(PairColumn::PROCENTBUY, S(u"0.36"));
    set(PairColumn::TIMEPRICE, S(u"13"));
    set(PairColumn::HOLDORDERBUY, S(u"6"));
    set(PairColumn::MAXPOFITTIME, S(u"700"));
    set(PairColumn::AUTOFREEZBUYTIMEDOWN, S(u"31"));
    set(PairColumn::AUTOFREEZBUYTIMEUP, S(u"32"));
    set(PairColumn::AUTOFREEZBUYTIMEVALUE, S(u"6"));
    set(PairColumn::ZASHITACENICOUNT, S(u"7"));
    set(PairColumn::VKPRICELIMITTIME, S(u"2024-01-02 10:00:00"));
    set(PairColumn::TELPRICELIMITTIME, S(u"2024-01-03 10:00:00"));
    set(PairColumn::AUTOFREEZBUYTIME, S(u"2024-01-04 10:00:00"));
    set(PairColumn::FREEZPAIRTIME, S(u"2024-01-05 10:00:00"));
    columns.removeFirst(); // VALPAIR and BIRZA: the fixture's own
    // Taking out the first entry has moved the others one place down, hence the - 1.
    columns.removeAt(int(PairColumn::BIRZA) - 1);
    row(S(u"BTC/USDT"), columns);
    row(S(u"LTC/USDT"));
    QStringList before;
    // Read back from the database and not taken from the list, so both sides of the later
    // comparison go through the same conversion.
    for (int i = 0; i < PairColumnCount; ++i)
        before << value(PairColumn(i));
    const QString otherPair = database().scalar(S(u"select PROCENTSELL || DEPO || TRADE from VALUTNAYAPARA where "
                                                  u"VALPAIR = 'LTC/USDT'"));

    ASSERT_TRUE(open(S(u"BTC/USDT")));
    TFormEditValPairFly& w = *m_window;
    ASSERT_TRUE(w.PageControlStrategy->isTabVisible(3));
    // What a user changes: the deposit to a percent, the profits, the hold time; price limit and protection off.
    w.edtDepo->clear();
    // The deposit has to be emptied first, because a save with both deposit fields filled is
    // refused.
    w.edtDepoProcent->setText(S(u"5"));
    w.edtRaznicaCeni->setText(S(u"0,8"));
    w.edtProcentBuy->setText(S(u"0,4"));
    w.SpinHold->setValue(7);
    w.chkboxPriceBuyHigh->setChecked(false);
    w.chkboxZashitaCeni->setChecked(false);
    m_ui.clear();
    w.btnEdit->click();
    ASSERT_EQ(boxes(), QStringList{});
    EXPECT_FALSE(w.isVisible());

    // The list comes from the program itself and splits the columns into changed and untouched
    // ones. The fixed number makes a column added to it or dropped from it fail here, so that the
    // values in this test are looked at again.
    const QList<PairColumn> written = pairrecord::runningPairColumns();
    EXPECT_EQ(written.size(), 52);
    // Goes over the whole table and not just the written columns. The values stored above have to
    // differ from what the save writes, or a written column would look untouched: the hold time
    // goes from 6 to 7, MAXPOFITTIME from 700 to 720.
    for (int i = 0; i < PairColumnCount; ++i) {
        const PairColumn column = PairColumn(i);
        SCOPED_TRACE(pairColumnName(column).toString().toStdString());
        if (written.contains(column))
            EXPECT_NE(value(column), before[i]);
        else
            EXPECT_EQ(value(column), before[i]);
    }
    // The exact results behind the plain "has changed" above. Commas become points, 5 % of 200
    // gives DEPOPROCENTFIKS 10.00000000, and TIMEPRICE and the times of the freezing end as Null.
    const std::pair<PairColumn, const char16_t*> expected[] = {
        {PairColumn::PROCENTSELL, u"0.8"},
        {PairColumn::PROCENTBUY, u"0.4"},
        {PairColumn::TRADE, u"0"},
        {PairColumn::HOLDORDERBUY, u"7"},
        {PairColumn::HOLDORDERSELL, u"0"},
        {PairColumn::DEPOPROCENT, u"5"},
        {PairColumn::DEPO, u"0"},
        {PairColumn::DEPOPROCENTFIKS, u"10.00000000"},
        {PairColumn::TIMEPRICE, u"NULL"},
        {PairColumn::MAXPROFITBUY, u"0"},
        {PairColumn::MAXPOFITTIME, u"720"},
        {PairColumn::DONOTBUYIFTHEPRICEISHIGH, u"0"},
        {PairColumn::AUTOFREEZBUYTIME, u"NULL"},
        {PairColumn::FREEZPAIRTIME, u"NULL"},
        {PairColumn::ZASHITACENIPROCENT, u"NULL"},
        {PairColumn::ZASHITACENICOUNT, u"1"},
        {PairColumn::VKENABLED, u"нет"},
        {PairColumn::TELPRICELIMIT, u"нет"},
        {PairColumn::TRAILINGSTOP, u"нет"},
        {PairColumn::TRAILINGSTOPFIRSTPROCENT, u"0"},
    };
    for (const auto& [column, text] : expected)
        EXPECT_EQ(value(column), QString::fromUtf16(text)) << pairColumnName(column).toString().toStdString();
    EXPECT_EQ(
        database().scalar(S(u"select PROCENTSELL || DEPO || TRADE from VALUTNAYAPARA where VALPAIR = 'LTC/USDT'")),
        otherPair);
}

// ------------------------------------------------------------------ the board and a failed update

TEST_F(EditValPairFlySave, ThePairsNameTakesTheFreezeColourOrBlack)
{
    // A number different from the standard colour, so the first step shows that the setting is
    // used.
    SetConfValue(conf::section::core, conf::key::LogColorFreez, u"255");
    row(S(u"BTC/USDT"));
    row(S(u"LTC/USDT"));
    priceBoard().addRow(S(u"BTC/USDT"));
    const QString cell = PriceBoard::rowName(S(u"BTC/USDT"));
    // The steps build on each other: the second opens the row that the first has frozen and must
    // bring back both the black name and "нет".
    const struct
    {
        bool notBuy;
        qint64 colour;
        const char16_t* stored;
    } steps[] = {{true, 255, u"да"}, {false, 0, u"нет"}};
    for (const auto& step : steps) {
        ASSERT_TRUE(open(S(u"BTC/USDT")));
        m_window->chkboxNotBuy->setChecked(step.notBuy);
        m_window->btnEdit->click();
        EXPECT_FALSE(m_window->isVisible());
        EXPECT_EQ(priceBoard().colour(cell), step.colour);
        EXPECT_EQ(value(PairColumn::NOTBUY), QString::fromUtf16(step.stored));
    }
    // A setting that is no number gives the standard freeze colour; a pair without a row on the board is saved.
    SetConfValue(conf::section::core, conf::key::LogColorFreez, u"red");
    // The pair was unfrozen by the last step, so the name has to turn from black to the standard
    // colour.
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    m_window->chkboxNotBuy->setChecked(true);
    m_window->btnEdit->click();
    EXPECT_EQ(priceBoard().colour(cell), 13669470);
    ASSERT_TRUE(open(S(u"LTC/USDT")));
    m_window->chkboxNotBuy->setChecked(true);
    m_window->btnEdit->click();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(value(PairColumn::NOTBUY, S(u"LTC/USDT")), S(u"да"));
    // The save does not put a missing pair on the board.
    EXPECT_FALSE(priceBoard().contains(PriceBoard::rowName(S(u"LTC/USDT"))));
}

TEST_F(EditValPairFlySave, AFailedUpdateKeepsTheColourAndTheWindowWithItsInput)
{
    row(S(u"BTC/USDT"), {{S(u"PROCENTSELL"), S(u"0.7")}});
    priceBoard().addRow(S(u"BTC/USDT"));
    const QString cell = PriceBoard::rowName(S(u"BTC/USDT"));
    // Neither black nor the freeze colour, so a change by the failed save would be seen whichever
    // of the two it set.
    priceBoard().setColour(cell, 77);
    // Refuses updates of this one row inside the database. The editor can still read it, so the
    // opening works and the failure comes with the save.
    testsupport::refuseRows(database(), S(u"update"), S(u"VALUTNAYAPARA"), S(u"old.VALPAIR = 'BTC/USDT'"));
    ASSERT_TRUE(open(S(u"BTC/USDT")));
    TFormEditValPairFly& w = *m_window;
    w.chkboxNotBuy->setChecked(true);
    w.edtRaznicaCeni->setText(S(u"1.5"));
    m_ui.clear();
    // Both inputs pass the checks, so the single box expected below comes from the refused update.
    w.btnEdit->click();

    EXPECT_EQ(boxes(), QStringList{S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")});
    const QStringList log = testsupport::dayLogTexts();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const QString& line) {
                                // One line has to hold all three: the mark of an internal error,
                                // the form and the statement. A count of 1 also rules out that the
                                // failure is logged twice.
                                return line.startsWith(S(u"ВНУТРЕННЯЯ ОШИБКА: ")) &&
                                       line.contains(S(u"форма: FormEditValPairFly")) &&
                                       line.contains(S(u"update VALUTNAYAPARA"));
                            }),
              1);
    EXPECT_FALSE(LogErrorWriting.load());
    // The name is recoloured after a successful update, so here it must keep the colour set above.
    EXPECT_EQ(priceBoard().colour(cell), 77);
    EXPECT_TRUE(w.isVisible());
    // The typed values stay in the window while the row keeps the old ones, so the user can try
    // again without typing them anew.
    EXPECT_EQ(w.edtRaznicaCeni->text(), S(u"1.5"));
    EXPECT_TRUE(w.chkboxNotBuy->isChecked());
    EXPECT_EQ(value(PairColumn::PROCENTSELL), S(u"0.7"));
    EXPECT_EQ(value(PairColumn::NOTBUY), S(u"нет"));
}

// What a user does while the bot trades: a click on the pair's name opens the editor, the pair is frozen and its
// profit raised; the name turns the freeze colour and the editor opened again shows both.
TEST_F(EditValPairFlySave, FreezingAndRaisingTheProfitWhileTradingShowsOnTheCurrentPriceWindow)
{
    row(S(u"BTC/USDT"), {{S(u"PROCENTSELL"), S(u"0.7")}});
    row(S(u"LTC/USDT"));
    for (const char16_t* pair : {u"BTC/USDT", u"LTC/USDT"})
        database().execute(S(u"insert into EXMO_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('%1')").arg(S(pair)));
    // The list of traded pairs is global and is emptied again at the end of the test.
    SLValutnayaParaTrade.set({S(u"BTC/USDT"), S(u"LTC/USDT")});
    TFormCurrentPriceValPair prices;
    // Comes before the generation below, which reaches the price window through the installed
    // hooks.
    installCurrentPriceWindow();
    GenerateCurrentPriceValPair(S(u"EXMO"));
    prices.show();
    QCoreApplication::processEvents();
    // The label is found by its object name, in which the pair's slash is written as "_".
    QLabel* name = prices.findChild<QLabel*>(S(u"lblBTC_USDT"));
    ASSERT_NE(name, nullptr);
    const QColor before = name->palette().color(QPalette::WindowText);

    TFormEditValPairFly& w = *m_window;
    // Kept so that the hooks can be put back later; the copy below changes just the way the editor
    // is opened.
    const CurrentPriceWindowHooks kept = currentPriceWindowHooks();
    CurrentPriceWindowHooks hooks = kept;
    // Opens the test's own window, so the code below can reach its widgets. The second argument is
    // left out here, unlike in the fixture, so the call lasts until the editor closes.
    hooks.openFlyEditor = [&w](const QString& pair) { w.open(pair); };
    setCurrentPriceWindowHooks(hooks);
    BotRunning = true;
    // Queued before the click on the name, because that call does not return while the editor is
    // open. The timer fires inside the editor's own loop, and its last click saves and so ends
    // that loop.
    QTimer::singleShot(0, &w, [&] {
        QTest::mouseClick(w.chkboxNotBuy, Qt::LeftButton);
        w.edtRaznicaCeni->setText(S(u"1,2"));
        QTest::mouseClick(w.btnEdit, Qt::LeftButton);
    });
    FormGenerateCurrentTradePriceMouseDown(S(u"BTC/USDT"), true);
    // Lets pending events run before the label's colour is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    // The colour number has red in its lowest byte: 13669470 is 0xD0945E, which gives red 0x5E,
    // green 0x94 and blue 0xD0.
    EXPECT_EQ(name->palette().color(QPalette::WindowText), QColor(0x5e, 0x94, 0xd0))
        << "13669470 as 0x00BBGGRR, was " << before.name().toStdString();
    EXPECT_TRUE(uitest::screenshot(prices, S(u"CurrentPriceAfterFlyEdit")));

    bool reopened = false;
    // Queued ahead of the second opening for the same reason. It reads both fields, where the
    // typed "1,2" must come back as "1.2", and then has to close the editor, or the call below
    // would not return.
    QTimer::singleShot(0, &w, [&] {
        reopened = w.chkboxNotBuy->isChecked() && w.edtRaznicaCeni->text() == S(u"1.2");
        w.reject();
    });
    FormGenerateCurrentTradePriceMouseDown(S(u"BTC/USDT"), true);
    // Global like the hooks, so it is put back before the checks that follow.
    BotRunning = false;
    setCurrentPriceWindowHooks(kept);
    EXPECT_TRUE(reopened);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
    prices.hide();
    // The hooks are global while the price window is a local of this test, so they are emptied
    // before it is destroyed.
    setTickerWindowHooks({});
    setGenerateCurrentPriceValPairHook({});
    pairfreeze::setCurrentPriceValPairVisibleFreez({});
    SLValutnayaParaTrade.set({});
}

} // namespace
