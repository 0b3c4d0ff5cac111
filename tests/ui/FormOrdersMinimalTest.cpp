// The below-minimum orders window on a real database, offscreen: the grid and its row count, the popup's delete of
// the clicked order and of all, the explanation by the setting, a failing delete, a hostile exchange name, the
// caption of an activation, and a screenshot with rows.

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <gtest/gtest.h>

#include "../trading/FakeBuyOrders.h"
#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "exchanges/ActivationRecord.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/commands/MinimalOrders.h"
#include "ui/orders/FormOrdersMinimal.h"

namespace {

using testsupport::S;

// Initialised before main runs, so accumulationInfo() has to work without a database or a chosen
// exchange. The tests compare with the routine's own answer, not with a copied literal, so a new
// wording there needs no change here.
const QString Accumulation = minimalorders::accumulationInfo();

// The window is built together with the fixture and reads MINIMAL when it is shown, so a test
// stores its rows first and calls show() after them. Rows stored while it is open appear after a
// close and a new show(), or after the reload that follows a successful delete.
class FormOrdersMinimal : public DatabaseTest
{
protected:
    // Members are built before this body runs, so m_window already exists when the exchange name
    // is set. That is early enough, because the rows are read at show().
    FormOrdersMinimal() { ActiveBirzaName.set(S(u"EXMO")); }
    ~FormOrdersMinimal() override
    {
        // The name and the count are process-wide and would carry over into the next test.
        // m_window is destroyed after this body but before the base class, so the DatabaseTest
        // part still exists when it goes.
        m_window.close();
        ActiveBirzaName.set({});
        MinimalOrdersRowCount = 0;
    }

    // One row; later rows are newer, so they come first in the grid.
    void row(const QString& orderId, const QString& birza = S(u"EXMO"))
    {
        // Counted up before use: the first row gets 10:01, the second 10:02, whatever its
        // exchange. The order id and the exchange go into the SQL text as they are, so neither may
        // hold an apostrophe.
        ++m_rows;
        database().execute(S(u"insert into MINIMAL (ORDERID, DATETIME, DATETIMELOCAL, VALUTNAYAPARA, QUANTITY, PRICE, "
                             u"ORDERSELLS, SELL, BIRZA) values ('%1', DATEADD(%3 MINUTE TO TIMESTAMP '2026-12-01 "
                             u"10:00:00'), DATEADD(%3 MINUTE TO TIMESTAMP '2026-12-01 10:00:00'), 'LTC/BTC', '0.4', "
                             u"'0.0035', '0.0014', 'Нет', '%2')")
                               .arg(orderId, birza, QString::number(m_rows)));
    }
    // Counts the table across exchanges and kinds of run, whereas the grid's rowCount() covers
    // just the listed rows. Comparing both shows that a delete spared the rows the user does not
    // see.
    int stored() { return database().scalar(S(u"select count(*) from MINIMAL")).toInt(); }
    QString cell(int row, int column) const
    {
        return m_window.DBGridShortOrderNotBuyEh->model()->data(m_window.DBGridShortOrderNotBuyEh->model()->index(row, column), Qt::DisplayRole).toString();
    }

    int m_rows = 0;
    TFormOrdersMinimal m_window;
};

TEST_F(FormOrdersMinimal, ShowsTheExchangesRowsNewestFirstInCentredColumns)
{
    row(S(u"11"));
    row(S(u"12"));
    // The newest row belongs to another exchange: if it were not filtered out, it would stand
    // first and make three rows.
    row(S(u"13"), S(u"BINANCE"));
    m_window.show();
    ASSERT_EQ(m_window.DBGridShortOrderNotBuyEh->model()->rowCount(), 2);
    EXPECT_EQ(MinimalOrdersRowCount.load(), 2);
    EXPECT_EQ(cell(0, 0), S(u"12"));
    // Order 12 was stored second, hence the base time 10:00 plus two minutes.
    EXPECT_EQ(cell(0, 1), S(u"01.12.26 10:02:00"));
    QStringList titles;
    for (int c = 0; c < m_window.DBGridShortOrderNotBuyEh->model()->columnCount(); ++c)
        titles << m_window.DBGridShortOrderNotBuyEh->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titles, (QStringList{S(u"Ордер ID"), S(u"Дата\\Время\nбиржи"), S(u"Дата\\Время\nлокальное"),
                                   S(u"Валютная пара"), S(u"Кол-во"), S(u"Цена"), S(u"Куплено / Продано"),
                                   S(u"Продан")}));
    EXPECT_EQ(m_window.DBGridShortOrderNotBuyEh->model()->data(m_window.DBGridShortOrderNotBuyEh->model()->index(1, 4), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(m_window.windowTitle(), S(u"Ордера меньше лимита"));
}

TEST_F(FormOrdersMinimal, DeleteBeforeAnyRowClickDeletesNothingAfterTheQuestion)
{
    row(S(u"11"));
    m_window.show();
    // The answer has to be queued before trigger(), because the question is asked and answered
    // inside that call.
    m_ui.queueAnswer(true);
    m_window.N1->trigger();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"askYesNo|Очистка БД|Точно удалить ордер?")});
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(m_window.N1->text(), S(u"удалить"));
}

TEST_F(FormOrdersMinimal, AfterADeleteTheCaptionStillNamesTheOrderAndAgainDeletesNothing)
{
    row(S(u"11"));
    row(S(u"12"));
    // The same order id on another exchange. The delete has to match the exchange too: of three
    // rows two stay, EXMO's 11 and BINANCE's 12.
    row(S(u"12"), S(u"BINANCE"));
    m_window.show();
    // Row 0 is the newest EXMO row, so the click selects 12 and puts its id into the menu caption.
    m_window.DBGridShortOrderNotBuyEhCellClick(0);
    EXPECT_EQ(m_window.N1->text(), S(u"удалить Ордер ID 12"));
    m_ui.queueAnswer(true);
    m_window.N1->trigger();
    EXPECT_EQ(stored(), 2);
    ASSERT_EQ(m_window.DBGridShortOrderNotBuyEh->model()->rowCount(), 1);
    EXPECT_EQ(MinimalOrdersRowCount.load(), 1);
    EXPECT_EQ(m_window.N1->text(), S(u"удалить Ордер ID 12"));
    EXPECT_EQ(m_window.SelectedOrderID, S(u"12"));

    // Kept between showings; the order is gone, so choosing it again removes nothing.
    m_window.close();
    m_window.show();
    m_ui.queueAnswer(true);
    m_window.N1->trigger();
    EXPECT_EQ(stored(), 2);
    EXPECT_EQ(m_window.DBGridShortOrderNotBuyEh->model()->rowCount(), 1);
}

TEST_F(FormOrdersMinimal, DeleteAllOnAnEmptyListAsksNothing)
{
    // The table holds a row, but the EXMO list is empty, and N2 then returns without a question.
    row(S(u"13"), S(u"BINANCE"));
    m_window.show();
    m_window.N2->trigger();
    EXPECT_TRUE(m_ui.calls().isEmpty());
    row(S(u"11"));
    row(S(u"12"));
    m_window.close();
    m_window.show();
    m_ui.queueAnswer(true);
    m_window.N2->trigger();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"askYesNo|Очистка БД|Точно удалить все ордера из БД?")});
    EXPECT_EQ(m_window.DBGridShortOrderNotBuyEh->model()->rowCount(), 0);
    EXPECT_EQ(stored(), 1);
}

TEST_F(FormOrdersMinimal, EachKindOfRunListsAndDeletesOnlyItsOwnRows)
{
    row(S(u"11"));
    row(S(u"b1")); // an emulated buy: its row is in the virtual book
    // The order id is the link: b1 is in VIRTUALORDERS too and so counts as emulated, while 11 has
    // no entry there and counts as real.
    database().execute(S(u"insert into VIRTUALORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, KIND, PRICE, "
                         u"QUANTITY, STATE, PUMP, PLACED) values ('b1', 'LTC/BTC', 'EXMO', 'buy', 'limit', '0.0035', "
                         u"'0.4', 'filled', 'false', '18.02.2021 10:00:00')"));
    const struct
    {
        const char* emul; // [core] Emul while the bot is stopped: the kind the next start makes
        const char16_t* listed;
        const char16_t* kept; // the row "delete all" leaves
    } cases[] = {{"false", u"11", u"b1"}, {"true", u"b1", u"11"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emul);
        SetConfValue(conf::section::core, conf::key::Emul, QString::fromUtf8(c.emul));
        m_window.show();
        ASSERT_EQ(m_window.DBGridShortOrderNotBuyEh->model()->rowCount(), 1);
        EXPECT_EQ(cell(0, 0), QString::fromUtf16(c.listed));
        EXPECT_EQ(MinimalOrdersRowCount.load(), 1);
        m_ui.queueAnswer(true);
        m_window.N2->trigger();
        // list() joins the ids with commas, so a single id means that exactly one row is left.
        EXPECT_EQ(database().scalar(S(u"select list(ORDERID) from MINIMAL")), QString::fromUtf16(c.kept));
        m_window.close();
        // VIRTUALORDERS is left as it is, so the new b1 counts as emulated in the second pass too.
        database().execute(S(u"delete from MINIMAL"));
        row(S(u"11"));
        row(S(u"b1"));
    }
    // The second case leaves Emul at true, so it is set back here.
    SetConfValue(conf::section::core, conf::key::Emul, QStringLiteral("false"));
}

TEST_F(FormOrdersMinimal, ExplanationFollowsTheSellTypeAndOtherValuesLeaveIt)
{
    // The label has its text from construction, before the first show().
    EXPECT_EQ(m_window.lblInfo->text(), Accumulation);
    // The order of the cases matters: the second has no text of its own and expects the one that
    // the first put there.
    const struct
    {
        const char* value;
        QString text;
    } cases[] = {
        {"продажа",
         S(u"  * ордер будет продан автоматически с другими ордерами, которые равны минимальному лимиту или больше "
           u"минимального лимита")},
        {"другое", {}}, // stays as the previous showing left it
        {"накопление", Accumulation},
    };
    QString expected = Accumulation;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SetConfValue(conf::section::core, conf::key::OrderMinimalSellType, QString::fromUtf8(c.value));
        m_window.show();
        if (!c.text.isEmpty())
            expected = c.text;
        EXPECT_EQ(m_window.lblInfo->text(), expected);
        m_window.close();
    }
}

TEST_F(FormOrdersMinimal, AFailingDeleteShowsTheBoxAndDoesNotReload)
{
    row(S(u"11"));
    // The condition 1 = 1 holds for each row, so a delete from MINIMAL fails while the insert
    // further down still works.
    testsupport::refuseRows(database(), S(u"delete"), S(u"MINIMAL"), S(u"1 = 1"));
    m_window.show();
    m_window.DBGridShortOrderNotBuyEhCellClick(0);
    row(S(u"12")); // would show after a reload
    m_ui.queueAnswer(true);
    m_window.N1->trigger();
    // Entry 0 is the question. value(1) gives an empty string if no box came, so the check fails
    // instead of reading past the end.
    EXPECT_EQ(m_ui.calls().value(1), S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
    EXPECT_EQ(m_window.DBGridShortOrderNotBuyEh->model()->rowCount(), 1);
}

TEST_F(FormOrdersMinimal, AnExchangeNameWithQuotesShowsNothing)
{
    row(S(u"11"));
    row(S(u"12"), S(u"BINANCE"));
    // Pasted into a where clause as it stands, this name would make the condition true for both
    // rows. A count of 0 shows that it is compared as one string.
    ActiveBirzaName.set(S(u"X' OR '1'='1"));
    m_window.show();
    EXPECT_EQ(m_window.DBGridShortOrderNotBuyEh->model()->rowCount(), 0);
    EXPECT_EQ(MinimalOrdersRowCount.load(), 0);
    EXPECT_TRUE(m_ui.calls().isEmpty());
}

TEST_F(FormOrdersMinimal, CaptionFollowsAnActivation)
{
    ActivationRecord record;
    record.adaptation.emplace();
    // Captions are found by the window's class name, so the entry for TFormBuyOrder, though it
    // comes first, must not end up on this window.
    record.adaptation->windowCaptions = {{S(u"TFormBuyOrder"), S(u"История (BINANCE)")},
                                         {S(u"TFormOrdersMinimal"), S(u"Ордера меньше лимита (BINANCE)")}};
    m_window.applyActivationRecord(record);
    EXPECT_EQ(m_window.windowTitle(), S(u"Ордера меньше лимита (BINANCE)"));
}

TEST_F(FormOrdersMinimal, ScreenshotWithRowsIsNotBlank)
{
    row(S(u"11"));
    row(S(u"12"));
    row(S(u"13"));
    m_window.show();
    EXPECT_TRUE(uitest::screenshot(m_window, S(u"TFormOrdersMinimal")));
}

} // namespace
