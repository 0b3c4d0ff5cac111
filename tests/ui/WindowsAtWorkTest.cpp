// The main window while its off-thread work runs (the open-orders grid's commands, Stop's balance read): Esc, the
// title bar's close and the exit neither close it nor end the program under the work; the exit asked meanwhile waits
// for the work's end, says so in the log, and is asked then. A refresh asked from another window waits for the
// running command; a press of Start or Stop lets no exception out and means what was shown when pressed.

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "FakeExchange.h"
#include "HeldRequest.h"
#include "LogAssert.h"
#include "Screenshot.h"
#include "TempDatabase.h"
#include "TestCertificate.h"
#include "TextLiteral.h"
#include "exchanges/Endpoints.h"
#include "exchanges/Transport.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Waits.h"
#include "services/views/MainStatus.h"
#include "trading/commands/GridCommands.h"
#include "ui/OffGuiWork.h"
#include "ui/main/HomeExit.h"
#include "ui/main/HomeForm.h"
#include "ui/main/StartStop.h"
#include "ui/main/WindowBridge.h"
#include "ui/orders/OpenOrdersCommands.h"
#include "ui/orders/OpenOrdersGridView.h"

namespace {

using testsupport::S;
namespace gc = gridcommands;

const QString WaitLine = S(u"Ожидание завершения операции…");

class WindowsAtWork : public DatabaseTest
{
protected:
    WindowsAtWork()
    {
        database().execute(S(u"insert into OPENORDERS (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, "
                             u"AMOUNT, STOPLOSS, TRAILINGSTOP, BIRZA) values ('102', '01.02.2026 10:00:00', "
                             u"'LTC/BTC', 'buy', '0.1', '1.5', '0.15', '---', '---', 'EXMO')"));
        // The exit question: counted, and answered "no" so that the process goes on.
        homeexit::setExitQuestion([this] {
            ++m_asked;
            m_askedUnderWork = m_askedUnderWork || uiwork::workRunning();
            return UiBridge::CheckedAnswer{};
        });
        m_home.resize(900, 600);
        m_home.GlobalPage->setCurrentWidget(m_home.SheetOpenOrders);
        m_home.openOrdersGrid->LoadOpenOrdersGrid(S(u"EXMO"));
        m_home.show();
    }
    ~WindowsAtWork() override
    {
        homeexit::setExitQuestion({});
        gc::setMarketSellHook({});
        OpenOrdersCommands::setSaleQuestion({});
        startstop::setHooks({});
        exchanges::setLastLink(exchanges::Link::Unknown);
        HomeForm.OnlineStatus = false;
        HomeForm.MarketSellEnabled = false;
        HomeForm.MarketSellEnabledNow = false;
        BotRunning = false;
    }

    OpenOrdersCommands& menu() { return *m_home.openOrdersCommands; }

    // A sale of the grid's order, confirmed, with the sale itself `sell` (run off the window's thread).
    void prepareSale(gc::MarketSellHook sell)
    {
        gc::setMarketSellHook(std::move(sell));
        OpenOrdersCommands::setSaleQuestion([](const gc::SaleQuestion&) { return gc::SaleAnswer{true, false}; });
        database().execute(S(u"update OPENORDERS set TYPEORDER = 'sell'"));
        m_home.openOrdersGrid->LoadOpenOrdersGrid(S(u"EXMO"));
        menu().DBGridOpenOrderCellClick(0);
    }

    // Every way out of the main window, tried while the work runs: what it left is recorded.
    void tryEveryWayOut()
    {
        if (m_tries == 0)
            uitest::screenshot(m_home, QStringLiteral("h7-main-window-under-work"));
        ++m_tries;
        QTest::keyClick(&m_home, Qt::Key_Escape);
        m_home.close();
        m_stayedMeanwhile = m_stayedMeanwhile && m_home.isVisible();
        m_askedMeanwhile += m_asked;
        m_menuOffMeanwhile = m_menuOffMeanwhile && !menu().updateItem()->isEnabled();
    }

    // The exit waited for the work: asked once, after it, with one log line of the wait.
    void expectTheExitWaited()
    {
        EXPECT_GT(m_tries, 0) << "no way out was tried while the work ran";
        EXPECT_TRUE(m_stayedMeanwhile);
        EXPECT_EQ(m_askedMeanwhile, 0) << "the exit question came while the work ran";
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_asked == 1; }, 5000)) << "the exit never came";
        EXPECT_FALSE(m_askedUnderWork);
        EXPECT_EQ(waitLines(), m_waitLinesBefore + 1);
        EXPECT_TRUE(m_home.isVisible()) << "the answer was no";
    }

    static int waitLines()
    {
        int lines = 0;
        for (const QString& line : testsupport::dayLogTexts())
            lines += line.contains(WaitLine);
        return lines;
    }

    uitest::WindowCommandExchange m_exchange;
    THomeForm m_home;
    int m_waitLinesBefore = 0;
    int m_asked = 0;
    bool m_askedUnderWork = false;
    int m_tries = 0;
    bool m_stayedMeanwhile = true;
    int m_askedMeanwhile = 0;
    bool m_menuOffMeanwhile = true;
};

// The grid's commands that ask the exchange: the exchange holds the request until a timer, turning while the window
// waits, has tried every way out and lets it go.
TEST_F(WindowsAtWork, GridCommandsEndAndAreBookedBeforeTheExit)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> act;
        QString booked; // the command's last box, shown before the exit is asked
    };
    const Case cases[] = {
        {"cancel of a buy",
         [this] {
             menu().DBGridOpenOrderCellClick(0);
             m_ui.queueAnswer(true);
         },
         [this] { menu().item(gc::ID1)->trigger(); }, S(u"messageBox|")},
        {"refresh of the open orders", [] {}, [this] { menu().updateItem()->trigger(); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeExchange fake(testsupport::ExchangeDialect::Exmo);
        fake.setCredentials("K-mine", "S-mine");
        fake.start();
        m_ui.clear();
        m_waitLinesBefore = waitLines();
        m_asked = 0;
        m_tries = 0;
        m_askedMeanwhile = 0;
        c.prepare();
        fake.holdAt(testsupport::FakeExchange::HoldPoint::NextRequest);
        QTimer timer;
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (m_tries == 0 && fake.holding()) {
                tryEveryWayOut();
                fake.releaseHold();
            }
        });
        timer.start();
        c.act();
        timer.stop();
        const int callsAtEnd = int(m_ui.calls().size());
        expectTheExitWaited();
        EXPECT_TRUE(m_menuOffMeanwhile) << "the menu's items stayed enabled under the work";
        EXPECT_TRUE(menu().updateItem()->isEnabled());
        EXPECT_EQ(m_ui.calls().size(), callsAtEnd) << "the exit asked nothing of the bridge after the command";
        if (!c.booked.isEmpty()) {
            EXPECT_FALSE(m_ui.calls().filter(c.booked).isEmpty()) << m_ui.calls().join(u'\n').toStdString();
        }
    }
}

// The market sale: the ways out are tried from inside the sale's own thread, as the sale waits for its answer.
TEST_F(WindowsAtWork, TheMarketSaleEndsAndIsBookedBeforeTheExit)
{
    // The refresh after the sale asks this exchange.
    testsupport::FakeExchange fake(testsupport::ExchangeDialect::Exmo);
    fake.setCredentials("K-mine", "S-mine");
    fake.start();
    prepareSale([&](const QString&, const QString&, const QString&, const QString&) {
        uiwork::onGuiThread([&] { tryEveryWayOut(); });
        return S(u"OK");
    });
    menu().item(gc::N9)->trigger();
    EXPECT_EQ(m_ui.calls().filter(S(u"messageBox|")).value(0), S(u"messageBox|Успех|Ордер 102 продан"));
    expectTheExitWaited();
}

// Stop's balance read runs off the window's thread: the exit waits for the Stop to end.
TEST_F(WindowsAtWork, StopsBalanceReadEndsBeforeTheExit)
{
    bool stopEnded = false;
    startstop::Hooks hooks;
    hooks.UpdateUserBalanceRepeat = [&](const QString&) {
        uiwork::awaitOffGui([&] { uiwork::onGuiThread([&] { tryEveryWayOut(); }); });
    };
    startstop::setHooks(hooks);
    BotRunning = true;
    m_home.startStop().press(StartStop::Press::Stop, [&] { stopEnded = true; });
    EXPECT_TRUE(stopEnded);
    EXPECT_FALSE(BotRunning.load());
    expectTheExitWaited();
}

// A refresh another window asks while a grid command waits for the exchange runs after that command, not inside it.
TEST_F(WindowsAtWork, ARefreshAskedDuringAGridCommandFollowsIt)
{
    testsupport::FakeExchange fake(testsupport::ExchangeDialect::Exmo);
    fake.setCredentials("K-mine", "S-mine");
    fake.start();
    const auto openOrderRequests = [&] { return fake.requestsTo("/v1/user_open_orders").size(); };
    std::size_t insideTheSale = 0;
    prepareSale([&](const QString&, const QString&, const QString&, const QString&) {
        const std::size_t before = openOrderRequests();
        uiwork::onGuiThread([&] { menu().UpdateOpenOrdersClick(); });
        insideTheSale = openOrderRequests() - before;
        return S(u"OK");
    });
    menu().item(gc::N9)->trigger();
    EXPECT_EQ(insideTheSale, 0u) << "the refresh ran inside the sale";
    EXPECT_GT(openOrderRequests(), 0u) << "the refresh asked for never ran";
    EXPECT_FALSE(menu().running());
}

// Running, ONLINE needs both the network and an exchange that answered its last request.
TEST_F(WindowsAtWork, OnlineJudgesTheExchangesLastAnswer)
{
    BotRunning = true;
    HomeForm.OnlineStatus = true;
    const struct
    {
        exchanges::Link link;
        const char16_t* shown;
    } cases[] = {{exchanges::Link::Answered, u"  ONLINE"},
                 {exchanges::Link::NoAnswer, u"  OFFLINE"},
                 {exchanges::Link::Unknown, u"  ONLINE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.shown).toStdString() + std::to_string(int(c.link)));
        exchanges::setLastLink(c.link);
        m_home.StatusBarDrawPanel();
        EXPECT_EQ(m_home.StatusPanels[0]->text(), S(c.shown));
    }
    uitest::screenshot(m_home, QStringLiteral("h7-main-window-status-bar"));
    // Every figure of the bar says what it counts.
    for (QLabel* panel : m_home.StatusPanels)
        EXPECT_FALSE(panel->toolTip().isEmpty()) << panel->objectName().toStdString();
    // The panel of running bots shows its count only, never the bare caption beside "Остановлен".
    BotRunning = false;
    MainStatus.write([](MainStatusTexts& status) { status.panels[1] = S(u"Онлайн: 7"); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_home.StatusPanels[1]->text() == S(u"Онлайн: 7"); }, 5000));
    MainStatus.set({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_home.StatusPanels[1]->text().isEmpty(); }, 5000));
}

// A press from the status page means what the page showed: a second Stop pressed while the first still reads the
// balance stops no more and starts nothing.
TEST_F(WindowsAtWork, ASecondPageStopDuringStopStartsNothing)
{
    WindowBridge bridge(m_home);
    std::thread second;
    std::atomic<bool> secondReturned{false};
    startstop::Hooks hooks;
    hooks.UpdateUserBalanceRepeat = [&](const QString&) {
        if (second.joinable())
            return;
        // The page's second press arrives while the first Stop still waits for the exchange.
        second = std::thread([&] {
            bridge.pressStartStop(false);
            secondReturned = true;
        });
        uiwork::awaitOffGui([&] {
            while (uiwork::onGuiThread([&] { return m_home.startStop().pendingPresses(); }) == 0)
                std::this_thread::yield();
        });
    };
    startstop::setHooks(hooks);
    BotRunning = true;
    bridge.pressStartStop(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondReturned.load(); }, 5000));
    second.join();
    EXPECT_FALSE(BotRunning.load());
    int starts = 0;
    int stops = 0;
    for (const QString& line : testsupport::dayLogTexts()) {
        starts += line.contains(S(u"Запуск бота, подождите..."));
        stops += line.contains(S(u"Остановка бота, подождите..."));
    }
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(stops, 1);
}

// Whatever a handler throws ends in the one failure path: stopped, a box and a log line, the presser told.
TEST_F(WindowsAtWork, AnExceptionOfAPressEndsStoppedWithABox)
{
    startstop::Hooks hooks;
    hooks.UpdateUserBalanceRepeat = [](const QString&) { throw std::runtime_error("balance"); };
    startstop::setHooks(hooks);
    BotRunning = true;
    bool told = false;
    EXPECT_NO_THROW(m_home.startStop().press(StartStop::Press::Stop, [&] { told = true; }));
    EXPECT_TRUE(told);
    EXPECT_FALSE(BotRunning.load());
    EXPECT_FALSE(m_home.startStop().handlerRunning());
    EXPECT_EQ(m_ui.calls().filter(S(u"messageBox|")),
              QStringList{S(u"messageBox|Ошибка|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")});
    EXPECT_TRUE(testsupport::dayLogTexts().contains(
        S(u"ВНУТРЕННЯЯ ОШИБКА! Запуск или остановка бота не выполнены. balance")))
        << testsupport::dayLogTexts().join(u'\n').toStdString();
}

} // namespace
