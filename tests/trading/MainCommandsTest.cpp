// The main window's commands apart from the window, on a real database: the below-minimum orders' read (the
// exchange bound, never pasted), their deletes with the questions and refusals, the explanation by the setting, the
// day-log menu's captions and files, and the pair window's refusals.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "FakeBuyOrders.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "services/Globals.h"
#include "services/log/DayLogs.h"
#include "services/views/MainStatus.h"
#include "trading/commands/MainCommands.h"
#include "trading/commands/MinimalOrders.h"
#include "trading/prices/CurrentPriceWindow.h"

namespace {

using testsupport::S;
namespace mo = minimalorders;

// Rows go in by plain SQL and stored() reads them back the same way, so the deletes are judged
// without relying on readMinimal(), which ids() goes through.
class MinimalOrders : public DatabaseTest
{
protected:
    void row(const QString& orderId, const QString& birza, const QString& time)
    {
        // The one time fills both DATETIME and DATETIMELOCAL. ORDERID does not identify a row by
        // itself: a test stores order 7 for two exchanges, so BIRZA is needed as well.
        database().execute(S(u"insert into MINIMAL (ORDERID, DATETIME, DATETIMELOCAL, VALUTNAYAPARA, QUANTITY, PRICE, "
                             u"ORDERSELLS, SELL, BIRZA) values ('%1', TIMESTAMP '%3', TIMESTAMP '%3', 'LTC/BTC', '0.4', "
                             u"'0.0035', '0.0014', 'Нет', '%2')")
                               .arg(orderId, birza, time));
    }
    QStringList ids(const QString& birza = S(u"EXMO"))
    {
        const std::optional<TextRows> rows = mo::readMinimal(birza);
        // No value means the read failed, which is different from a read without rows. EXPECT is
        // used because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(rows.has_value());
        QStringList result;
        if (rows)
            for (const QStringList& values : rows->values)
                result.append(values.at(rows->field(u"ORDERID")));
        return result;
    }
    QStringList stored()
    {
        // The database does not promise an order for list(), so the parts are sorted before
        // comparing. Skipping empty parts turns an empty table into an empty list rather than a
        // list with one empty text.
        QStringList rows = database()
                               .scalar(S(u"select list(BIRZA || ':' || ORDERID, ',') from MINIMAL"))
                               .split(u',', Qt::SkipEmptyParts);
        rows.sort();
        return rows;
    }
};

TEST_F(MinimalOrders, ReadsTheExchangesRowsNewestFirstWithTheExchangeBound)
{
    // The ids rise with the dates for EXMO, so the expected 2, 1 is newest first. The BINANCE row
    // lies between them in time and would show up in the middle if the exchange were ignored.
    row(S(u"1"), S(u"EXMO"), S(u"2026-12-01 10:00:00"));
    row(S(u"2"), S(u"EXMO"), S(u"2026-12-03 10:00:00"));
    row(S(u"3"), S(u"BINANCE"), S(u"2026-12-02 10:00:00"));
    EXPECT_EQ(ids(), (QStringList{S(u"2"), S(u"1")}));
    // A name pasted into the statement would have listed every row.
    EXPECT_TRUE(ids(S(u"X' OR '1'='1")).isEmpty());
    // Reading, even for an unknown exchange, must not open a box.
    EXPECT_TRUE(m_ui.calls().isEmpty());

    const std::optional<TextRows> rows = mo::readMinimal(S(u"EXMO"));
    ASSERT_TRUE(rows && rows->size() == 2);
    // The arguments are row, then column. Row 5 is beyond the two rows read and gives an empty
    // text instead of failing; the stored 2026-12-03 is shown as 03.12.26.
    const QStringList shown = {mo::cellText(*rows, 0, 0), mo::cellText(*rows, 0, 1), mo::cellText(*rows, 0, 3),
                               mo::cellText(*rows, 0, 7), mo::cellText(*rows, 5, 0)};
    EXPECT_EQ(shown, (QStringList{S(u"2"), S(u"03.12.26 10:00:00"), S(u"LTC/BTC"), S(u"Нет"), {}}));
}

TEST_F(MinimalOrders, DeletingOneAsksFirstAndActsOnlyWithRowsAndASelectedOrder)
{
    row(S(u"7"), S(u"EXMO"), S(u"2026-12-01 10:00:00"));
    row(S(u"8"), S(u"EXMO"), S(u"2026-12-01 10:00:00"));
    row(S(u"7"), S(u"BINANCE"), S(u"2026-12-01 10:00:00"));
    // Written in the sorted order that stored() returns.
    const QStringList all = {S(u"BINANCE:7"), S(u"EXMO:7"), S(u"EXMO:8")};
    const struct
    {
        const char* name;
        QString orderId;
        int rowCount;
        bool yes;
        mo::Result result;
        QStringList left;
    } cases[] = {
        {"no order selected", {}, 2, true, mo::Result::Refused, all},
        {"no rows loaded", S(u"7"), 0, true, mo::Result::Refused, all},
        {"answered No", S(u"7"), 2, false, mo::Result::Declined, all},
        {"answered Yes", S(u"7"), 2, true, mo::Result::Done, {S(u"BINANCE:7"), S(u"EXMO:8")}},
        {"the deleted order again", S(u"7"), 1, true, mo::Result::Done, {S(u"BINANCE:7"), S(u"EXMO:8")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_ui.clear();
        m_ui.queueAnswer(c.yes);
        EXPECT_EQ(mo::deleteOrder(c.orderId, c.rowCount, S(u"EXMO")), c.result);
        // The question is the one call in every case, the refused ones included: the missing order
        // or row count is looked at after the answer and refused without a further box.
        EXPECT_EQ(m_ui.calls(), QStringList{S(u"askYesNo|Очистка БД|Точно удалить ордер?")});
        EXPECT_EQ(stored(), c.left);
    }
}

TEST_F(MinimalOrders, DeletingAllAsksOnlyWithRowsAndKeepsOtherExchanges)
{
    // Unlike the delete of one order, this checks the row count first, so with nothing loaded
    // there is no question at all.
    EXPECT_EQ(mo::deleteAllOrders(0, S(u"EXMO")), mo::Result::Refused);
    EXPECT_TRUE(m_ui.calls().isEmpty());

    row(S(u"1"), S(u"EXMO"), S(u"2026-12-01 10:00:00"));
    row(S(u"2"), S(u"EXMO"), S(u"2026-12-01 10:00:00"));
    row(S(u"3"), S(u"BINANCE"), S(u"2026-12-01 10:00:00"));
    // No answer is queued here, and the recording bridge then answers No.
    EXPECT_EQ(mo::deleteAllOrders(2, S(u"EXMO")), mo::Result::Declined);
    EXPECT_EQ(stored().size(), 3);
    m_ui.clear();
    m_ui.queueAnswer(true);
    EXPECT_EQ(mo::deleteAllOrders(2, S(u"EXMO")), mo::Result::Done);
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"askYesNo|Очистка БД|Точно удалить все ордера из БД?")});
    EXPECT_EQ(stored(), QStringList{S(u"BINANCE:3")});
}

TEST_F(MinimalOrders, AFailingDeleteShowsTheDataErrorBox)
{
    row(S(u"1"), S(u"EXMO"), S(u"2026-12-01 10:00:00"));
    // The condition 1 = 1 makes the database refuse the delete of any row in MINIMAL, so both
    // commands meet a real database error after the Yes.
    testsupport::refuseRows(database(), S(u"delete"), S(u"MINIMAL"), S(u"1 = 1"));
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all);
        m_ui.clear();
        m_ui.queueAnswer(true);
        const mo::Result result = all ? mo::deleteAllOrders(1, S(u"EXMO")) : mo::deleteOrder(S(u"1"), 1, S(u"EXMO"));
        EXPECT_EQ(result, mo::Result::Failed);
        // Call 0 is the question and call 1 the error box. value() gives an empty text when the
        // box is missing, so the test fails without reading past the end.
        EXPECT_EQ(m_ui.calls().value(1), S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
        // The row must survive the failed delete; the second turn of the loop also needs it.
        EXPECT_EQ(stored(), QStringList{S(u"EXMO:1")});
    }
}

TEST(MinimalOrdersInfo, FollowsTheSellTypeAndLeavesOtherValues)
{
    EXPECT_EQ(mo::infoText(u"продажа"),
              S(u"  * ордер будет продан автоматически с другими ордерами, которые равны минимальному лимиту или "
                u"больше минимального лимита"));
    EXPECT_EQ(mo::infoText(u"накопление"), mo::accumulationInfo());
    EXPECT_TRUE(mo::accumulationInfo().startsWith(u"  * как только наберется минимальное количество"));
    // The match is exact and case-sensitive: the capitalised word is not the sell type. No value
    // tells the caller to leave the shown text alone.
    for (const QStringView other : {u"", u"Продажа", u"sell"})
        EXPECT_FALSE(mo::infoText(other).has_value());
}

class DayLogs : public ProgramFolderTest
{
protected:
    // The old path is taken in the initialiser list, before the body replaces it; the destructor
    // puts it back.
    DayLogs() : m_oldBotPath(BotPath.get()) { BotPath.set(folder()); }
    ~DayLogs() override
    {
        BotPath.set(m_oldBotPath);
        core::clock::resetForTest();
    }
    // The file is left empty, because the menu works from names alone.
    void file(const QString& name)
    {
        QDir().mkpath(folder() + S(u"log"));
        QFile f(folder() + S(u"log/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QString m_oldBotPath;
};

TEST_F(DayLogs, CaptionsComeFromTheHtmlFilesTheLastListedFirst)
{
    EXPECT_TRUE(daylogs::dayLogNames().isEmpty()); // no log folder at all
    // Just the three names ending in .html are listed; .txt and .htm are passed over. The captions
    // then run through that list backwards.
    for (const char* name : {"12052021.html", "12052021_pump.html", "13052021.html", "notes.txt", "01012020.htm"})
        file(QString::fromLatin1(name));
    const QStringList names = daylogs::dayLogNames();
    EXPECT_EQ(names, (QStringList{S(u"12052021.html"), S(u"12052021_pump.html"), S(u"13052021.html")}));
    EXPECT_EQ(daylogs::menuCaptions(names),
              (QStringList{S(u"13.05.2021"), S(u"12.05.2021_pump"), S(u"12.05.2021")}));
    const std::pair<QString, QString> captions[] = {
        {S(u"12052021.html"), S(u"12.05.2021")},
        {S(u"12052021_pump.html"), S(u"12.05.2021_pump")},
        {S(u"1.html"), S(u"1..")},
        {S(u"abc"), S(u"ab.c.")},
    };
    for (const auto& [name, caption] : captions) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(daylogs::caption(name), caption);
    }
}

TEST_F(DayLogs, AnEntryTodayAndTheFolderNameTheirFiles)
{
    // The way back from caption to file name. The ampersand, which Qt uses to mark a menu entry's
    // shortcut letter, is dropped together with the dots.
    EXPECT_EQ(daylogs::pathOfCaption(S(u"&12.05.2021")), folder() + S(u"log/12052021.html"));
    EXPECT_EQ(daylogs::pathOfCaption(S(u"12.05.2021_pump")), folder() + S(u"log/12052021_pump.html"));
    core::clock::setLocalForTest(core::DateTime{2026, 12, 15, 9, 30, 0, 0});
    EXPECT_EQ(daylogs::todayLogPath(), folder() + S(u"log/15122026.html"));
    EXPECT_EQ(daylogs::logFolderPath(), folder() + S(u"log"));
}

TEST(PairWindowRefusals, WhileRunningAndUntilTheOrderCountLineIsReset)
{
    RecordingUiBridge ui;
    const QString stopped = OrdersCountStopped.toString();
    const struct
    {
        bool running;
        QString line;
        bool allowed;
        // Running refuses even with the idle line shown. Once stopped, any line but the idle one,
        // even one with zero orders, means the bot is still stopping. Only not running and the
        // idle line together allow the window.
        QString box;
    } cases[] = {
        {true, stopped, false,
         S(u"messageBox|Ошибка|Для данного действия остановите бот\r\rЧтобы изменить настройки при работающем боте "
           u"нажмите на нужную пару в окне текущих цен")},
        {false, S(u"Кол-во ордеров buy (2) | sell (1)"), false,
         S(u"messageBox|Информация|Бот останавливается, подождите...")},
        {false, S(u"LTC/BTC buy (0) | sell (0)"), false, S(u"messageBox|Информация|Бот останавливается, подождите...")},
        {false, stopped, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ui.clear();
        BotRunning = c.running;
        MainStatus.write([&](MainStatusTexts& status) { status.RECurrentOrdersCount = c.line; });
        EXPECT_EQ(maincommands::pairWindowAllowed(), c.allowed);
        EXPECT_EQ(ui.calls(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
    }
    // There is no fixture here to restore these process-wide values, so the test does it.
    BotRunning = false;
    MainStatus.set(MainStatusTexts{});
}

} // namespace
