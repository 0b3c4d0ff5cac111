// The main window's commands offscreen, with fakes for the windows they show: the captions, the pair window's
// refusals, the buttons and their missing windows, the day-log menu through a recording opener, the settings window
// modal or not, the balance window at the mouse, the help keys, the auto-scroll boxes and the connection panel.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <thread>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "exchanges/Transport.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/log/LogViews.h"
#include "services/views/MainStatus.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "ui/CutLabel.h"
#include "ui/main/HomeForm.h"

namespace {

using testsupport::S;
using Window = THomeForm::Window;

// Shared ground of the command tests: a temporary database, one main window and recorders for what
// it opens. The exchange name, the status texts, the run flag, the link opener and the clock
// belong to the whole process, so the constructor sets what the tests rely on and the destructor
// puts back what they may have changed. A test that touches further process-wide state has to
// reset it itself, as the auto-scroll and stopped-panel tests do.
class HomeCommands : public DatabaseTest
{
protected:
    HomeCommands()
    {
        // Members are built before this body runs, so the window already exists when the exchange
        // name is set.
        ActiveBirzaName.set(S(u"EXMO"));
        // Records the local path instead of starting a program, and answers true as a successful
        // opening would. The order of m_opened is the order of the openings.
        setUrlOpener([this](const QUrl& url) {
            m_opened << url.toLocalFile();
            return true;
        });
        // With the stopped text in place and BotRunning down, the pair window is not refused. The
        // refusal test replaces this text to look like a bot that is still stopping.
        MainStatus.write([](MainStatusTexts& status) { status.RECurrentOrdersCount = OrdersCountStopped.toString(); });
    }
    ~HomeCommands() override
    {
        // The recorder captures this, so it is taken out here, while m_opened still exists:
        // members go after the destructor's body.
        setUrlOpener({});
        BotRunning = false;
        HomeForm.OnlineStatus = false;
        MainStatus.set(MainStatusTexts{});
        ActiveBirzaName.set({});
        // The log menu test fixes the local time; without this reset the tests after it in the
        // same process would run on that date.
        core::clock::resetForTest();
    }
    // A fake opener per window that counts its showings.
    void installOpeners()
    {
        // The enum value is used as an index into m_shown, so each window listed here must have a
        // value from 0 to 5. A further window needs a larger array as well as an entry in this
        // list.
        for (const Window window : {Window::SeveralPair, Window::BuyOrder, Window::ShortOrdersNotBuy,
                                    Window::OrdersMinimal, Window::MyBalance, Window::WebFAQ})
            m_home.setWindowOpener(window, [this, window] { ++m_shown[int(window)]; });
    }
    // Writes one file into the log folder, replacing what it held. A failed ASSERT leaves this
    // helper but not the calling test, which goes on with its failure recorded.
    void logFile(const QString& name, const QByteArray& bytes = {})
    {
        // Succeeds also when the folder is already there, so the helper can be called several
        // times in a test.
        QDir().mkpath(folder() + S(u"log"));
        QFile file(folder() + S(u"log/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray logBytes(const QString& name) const
    {
        QFile file(folder() + S(u"log/") + name);
        // The "-" marks a file that cannot be opened, which keeps it apart from an empty file,
        // whose bytes are empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("-");
    }
    QStringList entries() const
    {
        QStringList captions;
        for (const QAction* action : m_home.N8->actions())
            captions << action->text();
        return captions;
    }

    THomeForm m_home;
    // Showings counted by int(Window), from zero for each test, as the fixture is built anew for
    // each one.
    int m_shown[6] = {};
    QStringList m_opened;
};

TEST_F(HomeCommands, ControlsHaveTheirCaptionsHintsAndVisibility)
{
    const struct
    {
        const char* name;
        QString caption;
        bool hidden;
    } buttons[] = {
        {"BitBtnSeveralPair", S(u"Настройка валютных пар"), false},
        {"BitBtnBuyOrder", S(u"История торгов"), false},
        {"BitBtnShortOrdersNotNuy", S(u"Ордера   short"), false},
        {"BitBtnOrdersPump", S(u"Ордера  pump (не используется)"), true},
        {"BitBtnOrdersMinimalLimits", S(u"Ордера меньше лимита"), false},
        {"BitBtnHistoryBalance", S(u"История баланса"), false},
        {"btnCurrentPrice", S(u"Текущие цены"), false},
        {"btnLog", S(u"лог файлы"), false},
        {"Button1", S(u"запрос"), true},
        {"btnSettings", {}, false},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        auto* button = m_home.findChild<QPushButton*>(QString::fromLatin1(b.name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), b.caption);
        // isHidden tells whether the button itself was hidden. The window is not shown in this
        // test, so isVisible would be false for every button and prove nothing.
        EXPECT_EQ(button->isHidden(), b.hidden);
    }
    EXPECT_FALSE(m_home.btnSettings->icon().isNull());
    EXPECT_EQ(m_home.btnSettings->toolTip(), S(u"Настройка"));
    ASSERT_NE(m_home.findChild<QKeySequenceEdit*>(S(u"HotKey1")), nullptr);
    EXPECT_TRUE(m_home.HotKey1->isHidden());
    EXPECT_EQ(m_home.HotKey1->keySequence(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(m_home.lblMyBalanceAll->text(), S(u"Баланс биржи"));
    EXPECT_EQ(m_home.lblMyBalanceAll->toolTip(), S(u"Показать окно с балансом (биржи)"));
    EXPECT_EQ(m_home.lblMyBalanceAll->cursor().shape(), Qt::PointingHandCursor);
    QStringList menu;
    // A separator carries no caption, so it is written as "-" to have its place in the menu
    // compared too.
    for (const QAction* action : m_home.PopMenuLog->actions())
        menu << (action->isSeparator() ? S(u"-") : action->text());
    EXPECT_EQ(menu, (QStringList{S(u"Открыть папку с логом"), S(u"-"), S(u"Открыть лог за сегодня"), S(u"-"),
                                 S(u"Открыть лог за")}));
    // These are the entries the submenu has from the window's construction; GeneratePopMenuLog has
    // not been called yet.
    EXPECT_EQ(entries(), (QStringList{S(u"1"), S(u"2"), S(u"3")}));
}

TEST_F(HomeCommands, PairWindowIsRefusedWhileRunningAndWhileStopping)
{
    installOpeners();
    // Two refusals with different causes: first the run flag is up, then it is down but the orders
    // text is not yet OrdersCountStopped. The first gives an error box, the second an information
    // box.
    BotRunning = true;
    m_home.BitBtnSeveralPair->click();
    BotRunning = false;
    MainStatus.write([](MainStatusTexts& status) { status.RECurrentOrdersCount = S(u"Кол-во ордеров buy (3) | sell (1)"); });
    m_home.BitBtnSeveralPair->click();
    EXPECT_EQ(m_shown[int(Window::SeveralPair)], 0);
    EXPECT_EQ(m_ui.calls(),
              (QStringList{S(u"messageBox|Ошибка|Для данного действия остановите бот\r\rЧтобы изменить настройки при "
                             u"работающем боте нажмите на нужную пару в окне текущих цен"),
                           S(u"messageBox|Информация|Бот останавливается, подождите...")}));
    // Back to the stopped text with the flag still down: the third click is the first to reach the
    // opener, so the count goes from 0 to 1.
    MainStatus.write([](MainStatusTexts& status) { status.RECurrentOrdersCount = OrdersCountStopped.toString(); });
    m_home.BitBtnSeveralPair->click();
    EXPECT_EQ(m_shown[int(Window::SeveralPair)], 1);
}

TEST_F(HomeCommands, EachButtonShowsItsWindowAndAMissingOneOnlyLogs)
{
    const std::pair<QPushButton*, Window> buttons[] = {{m_home.BitBtnBuyOrder, Window::BuyOrder},
                                                       {m_home.BitBtnShortOrdersNotNuy, Window::ShortOrdersNotBuy},
                                                       {m_home.BitBtnOrdersMinimalLimits, Window::OrdersMinimal},
                                                       {m_home.BitBtnHistoryBalance, Window::MyBalance}};
    // No opener is installed yet, so these four clicks and the pair button's click below must each
    // leave one "не подключено" line in the day log: 4 + 1 = 5.
    for (const auto& [button, window] : buttons)
        button->click();
    m_home.BitBtnSeveralPair->click();
    EXPECT_EQ(testsupport::dayLogTexts().filter(S(u"не подключено")).size(), 5);
    // The user sees no box for a window without an opener; the log is the sole trace.
    EXPECT_TRUE(m_ui.calls().isEmpty());

    installOpeners();
    for (const auto& [button, window] : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        button->click();
        // Exactly 1, since the clicks made before installOpeners had nothing to count them.
        EXPECT_EQ(m_shown[int(window)], 1);
    }
    // The button is hidden, but click() works on any enabled button, so its handler can still be
    // checked.
    m_home.BitBtnOrdersPump->click();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|Временно отключено")});
    // value(0) gives a default entry when the list is empty, so a box that did not come fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(m_ui.boxes().value(0).icon, UiBridge::Icon::Error);
}

TEST_F(HomeCommands, LogMenuListsTheDayLogsAndOpensTheChosenOne)
{
    // With no day logs the entries from the construction are removed and the submenu is disabled,
    // so it cannot be opened empty.
    m_home.GeneratePopMenuLog();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_FALSE(m_home.N8->menuAction()->isEnabled());

    // A name of eight digits becomes a dotted date, 12052021 to 12.05.2021, and a suffix such as
    // _pump stays behind the date.
    logFile(S(u"12052021.html"), "newer\r\n");
    logFile(S(u"12052021_pump.html"));
    // The older lines of a long day, kept beside its file: no entry of their own, and the day opens whole.
    logFile(S(u"12052021.html.1"), "older\r\n");
    m_home.GeneratePopMenuLog();
    EXPECT_TRUE(m_home.N8->menuAction()->isEnabled());
    // The pump log comes before the plain log of the same day, so index 1 below is the plain one.
    // A change of the sort order would make the trigger open the other file.
    EXPECT_EQ(entries(), (QStringList{S(u"12.05.2021_pump"), S(u"12.05.2021")}));
    m_home.N8->actions().at(1)->trigger();
    // Opening the day appends the older lines after the newer ones in the day's own file and
    // removes the side file, which the "-" below shows.
    EXPECT_EQ(logBytes(S(u"12052021.html")), "newer\r\nolder\r\n");
    EXPECT_EQ(logBytes(S(u"12052021.html.1")), "-");
    // A menu caption may carry an "&" for its shortcut letter. It must be dropped before the
    // caption is turned back into a file name, so this opens the same path as the entry did.
    m_home.GeneratePopMenuLogClick(S(u"&12.05.2021"));
    // Fixes today as 15.12.2026, so that the entry for today's log has a known name,
    // 15122026.html.
    core::clock::setLocalForTest(core::DateTime{2026, 12, 15, 9, 0, 0, 0});
    m_home.MenuItem5->trigger();
    m_home.MenuItem1->trigger();
    EXPECT_EQ(m_opened, (QStringList{folder() + S(u"log/12052021.html"), folder() + S(u"log/12052021.html"),
                                     folder() + S(u"log/15122026.html"), folder() + S(u"log")}));
}

TEST_F(HomeCommands, SettingsWindowIsModalUnlessItStaysOverAllWindows)
{
    QWidget settings;
    QList<bool> modal;
    // Takes the place of the settings window and notes the mode it was asked for. The widget is
    // shown in the non-modal case alone, so the modal request leaves no modal window blocking the
    // test.
    m_home.setSettingsOpener([&](bool isModal) {
        modal << isModal;
        settings.setWindowModality(isModal ? Qt::ApplicationModal : Qt::NonModal);
        if (!isModal)
            settings.show();
    });
    m_home.show();
    // The setting and the flag are opposites: "true" asks for a window that is not modal, "false"
    // for a modal one, hence {false, true} in the list below.
    SetConfValue(conf::section::core, conf::key::OverAllWindows, u"true");
    m_home.btnSettings->click();
    EXPECT_TRUE(settings.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(m_home.isEnabled() && m_home.isVisible());
    SetConfValue(conf::section::core, conf::key::OverAllWindows, u"false");
    m_home.btnSettings->click();
    EXPECT_EQ(modal, (QList<bool>{false, true}));
    // The keys were handed to the settings window before each showing.
    EXPECT_EQ(m_ui.count(S(u"applyActivationRecord")), 2);
}

TEST_F(HomeCommands, BalanceLabelShowsTheWindowAtTheMouseUnlessShowing)
{
    // Qt::Window makes it a top-level widget, so pos() is in screen coordinates like the point
    // given to the click.
    QWidget balance(nullptr, Qt::Window);
    m_home.setViewBalanceWindow(&balance);
    m_home.lblMyBalanceAllClick(QPoint(120, 80));
    EXPECT_TRUE(balance.isVisible());
    EXPECT_EQ(balance.pos(), QPoint(120, 80));
    // The window is already visible, so a click elsewhere must not move it from (120, 80).
    m_home.lblMyBalanceAllClick(QPoint(300, 300));
    EXPECT_EQ(balance.pos(), QPoint(120, 80));

    // Hidden again, so that the visibility checked at the end can come only from the mouse event
    // and not from the direct calls above.
    balance.hide();
    const QPointF at(2, 2);
    QMouseEvent click(QEvent::MouseButtonRelease, at, m_home.lblMyBalanceAll->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_home.lblMyBalanceAll, &click);
    EXPECT_TRUE(balance.isVisible());
}

TEST_F(HomeCommands, F1AndTheHotKeyShowTheHelpOnTheFirstTopic)
{
    installOpeners();
    // Starts at -1 because the expected topic is 0: a callback that did not run would otherwise
    // look like a correct one.
    int topic = -1;
    m_home.setHelpTopic([&](int t) { topic = t; });
    QTest::keyClick(&m_home, Qt::Key_F1);
    EXPECT_EQ(topic, 0);
    EXPECT_EQ(m_shown[int(Window::WebFAQ)], 1);
    // Changing the key sequence is itself the trigger, with no key pressed, so the count rises
    // from 1 to 2.
    m_home.HotKey1->setKeySequence(QKeySequence(Qt::Key_F2));
    EXPECT_EQ(m_shown[int(Window::WebFAQ)], 2);
}

TEST_F(HomeCommands, UntickingAnAutoScrollBoxStopsItsTimerAndRedrawsOnce)
{
    const struct
    {
        QCheckBox* box;
        QTimer* timer;
        LogViewModel& view;
    } boxes[] = {{m_home.chkboxAutoScroll, m_home.TimerWBLog, WBLog()},
                 {m_home.chkboxAutoScrollPump, m_home.TimerWBLogPump, WBLogPump()}};
    // Gives both views lines of their own instead of the real logs. They are process-wide, so they
    // are set back to nullopt at the end.
    LogViewLines.set(QStringList{S(u"строка лога")});
    LogPumpViewLines.set(QStringList{S(u"строка лога pump")});
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box->objectName().toStdString());
        b.view.setDocumentLoaded(true);
        // setChecked signals a change of state only. Unticking first makes the tick below a real
        // change, whatever state the box was built with.
        b.box->setChecked(false);
        b.box->setChecked(true);
        EXPECT_TRUE(b.timer->isActive());
        // Taken after the tick, so the difference of 1 counts the redraw of the untick alone.
        const auto before = b.view.revision();
        b.box->setChecked(false);
        EXPECT_FALSE(b.timer->isActive());
        EXPECT_EQ(b.view.revision(), before + 1);
    }
    LogViewLines.set(std::nullopt);
    LogPumpViewLines.set(std::nullopt);
}

TEST_F(HomeCommands, PanelZeroFollowsTheOnlineFlagThatAnotherThreadSets)
{
    // The ONLINE and OFFLINE texts belong to a running bot; a stopped one shows the texts of the
    // next test.
    BotRunning = true;
    QLabel* panel = m_home.StatusPanels[0];
    m_home.StatusBarDrawPanel();
    EXPECT_EQ(panel->text(), S(u"  OFFLINE"));
    EXPECT_TRUE(panel->styleSheet().contains(u"red") && panel->styleSheet().contains(u"bold"));
    // The thread is joined before the wait, so the flag is already set. What the wait turns is the
    // window thread's event loop, until the panel has taken up the change.
    std::thread([] { HomeForm.OnlineStatus = true; }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->text() == S(u"  ONLINE"); }));
    EXPECT_TRUE(panel->styleSheet().contains(u"green") && panel->styleSheet().contains(u"bold"));
    // The panel's text in the status model does not decide it.
    MainStatus.write([](MainStatusTexts& status) { status.panels[0] = S(u"OFFLINE"); });
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->text(), S(u"  ONLINE"));
    std::thread([] { HomeForm.OnlineStatus = false; }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->text() == S(u"  OFFLINE"); }));
    BotRunning = false;
}

// Stopped, the panel says so and tells apart an exchange that answered its last request from one that did not: no
// red alarm for a stopped bot whose exchange answers.
TEST_F(HomeCommands, StoppedPanelZeroShowsTheConnectionApartFromTheRun)
{
    const struct
    {
        const char* name;
        exchanges::Link link;
        const char16_t* text;
        bool red;
    } cases[] = {
        {"nothing asked yet", exchanges::Link::Unknown, u"  Остановлен", false},
        {"the exchange answered", exchanges::Link::Answered, u"  Остановлен, биржа отвечает", false},
        {"no answer", exchanges::Link::NoAnswer, u"  Остановлен, биржа не отвечает", true},
    };
    BotRunning = false;
    // The cast gives access to shownText, the text as drawn, which can be shorter than text().
    auto* panel = static_cast<ui::CutLabel*>(m_home.StatusPanels[0]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exchanges::setLastLink(c.link);
        m_home.StatusBarDrawPanel();
        EXPECT_EQ(panel->text(), S(c.text));
        EXPECT_EQ(panel->styleSheet().contains(u"red"), c.red);
        // Even the longest of the three texts must fit the width of the panel as it is drawn.
        EXPECT_LE(QFontMetrics(panel->font()).horizontalAdvance(panel->shownText()), panel->contentsRect().width());
    }
    // The last link is process-wide and the fixture's destructor does not reset it.
    exchanges::setLastLink(exchanges::Link::Unknown);
}

} // namespace
