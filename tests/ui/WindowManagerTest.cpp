// Every window of bot under a real window manager (openbox on Xvfb, FramedDisplay.h): framed, each lies inside the
// screen's available area with its title bar on it; the price board leaves the main window's status bar free; a
// window opened from another stays directly over it, and its owner stays over the main window once it closes.
// A framed screenshot of each window is kept under screenshots/ ("wm-<window>-<width>x<height>.png").

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFrame>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "FakeExchange.h"
#include "FramedDisplay.h"
#include "HomeForm.h"
#include "ReferenceTestFixture.h"
#include "SmallForms.h"
#include "ToolMessages.h"
#include "WindowManagerScreen.h"

#include "services/ProgramFolder.h"
#include "services/views/MainStatus.h"
#include "ui/WindowPlacement.h"
#include "ui/history/FormBuyOrder.h"
#include "ui/history/FormMyBalance.h"
#include "ui/history/FormMyBalanceSettings.h"
#include "ui/history/FormOrderBuyChart.h"
#include "ui/history/ViewBalanceForm.h"
#include "ui/main/CurrentPriceForm.h"
#include "ui/main/CurrentPriceFormEdit.h"
#include "ui/main/FormBinanceKomissiyaBNB.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowRegistry.h"
#include "ui/orders/FormOrdersMinimal.h"
#include "ui/orders/FormShortOrdersNotBuy.h"
#include "ui/positions/FormShortEmulation.h"
#include "ui/pump/FormPumpSettings.h"
#include "ui/settings/FormEmulationTrailingAndStopLoss.h"
#include "ui/settings/FormTechAnaliz.h"
#include "ui/settings/SettingUnit.h"
#include "ui/settings/pairs/FormSaveLoadSeveralPair.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/SeveralPairWindows.h"
#include "ui/startup/AboutForm.h"
#include "ui/startup/FAQStatusForm.h"
#include "ui/startup/InitializationWindow.h"
#include "ui/startup/WebFAQForm.h"

namespace {

constexpr int Patience = 20000;

// A message box raised while a window opens is closed, so that no window waits on it.
class BoxCloser : public QObject
{
public:
    BoxCloser() { qApp->installEventFilter(this); }
    ~BoxCloser() override { qApp->removeEventFilter(this); }
    // Off while a test looks at a box itself.
    void setClosing(bool closing) { m_closing = closing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_closing)
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                QTimer::singleShot(0, box, [box = QPointer<QMessageBox>(box)] {
                    if (box)
                        box->reject();
                });
        return false;
    }

private:
    bool m_closing = true;
};

QString text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class WindowManager : public ReferenceTest
{
protected:
    void SetUp() override
    {
        if (!uitest::framedDisplay())
            GTEST_SKIP() << "no framed screen: " << uitest::framedDisplayFailure();
        services::setProgramFolderOverride(folder());
        ui::keepWindowsOnScreen(*qApp);
        startFake(testsupport::ExchangeDialect::Binance);
        m_windows = std::make_unique<WindowRegistry>();
    }
    void TearDown() override
    {
        m_windows.reset();
        services::clearProgramFolderOverride();
    }

    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The frame the window manager drew, as the platform reports it. QWidget::frameGeometry may still be frameless: a
    // window moved before the window manager framed it (in its show handler) keeps Qt's frameless copy there.
    static QRect frameOf(const QWidget& window)
    {
        return window.windowHandle() ? window.windowHandle()->frameGeometry() : window.frameGeometry();
    }

    // Shown, framed by the window manager and at rest inside the screen; false (with a failure) when not.
    static bool framedInside(QWidget& window, const QString& name)
    {
        SCOPED_TRACE(name.toStdString());
        if (!window.isVisible())
            return false; // it refused to open here (its box said why): nothing of it is on the screen
        if (!QTest::qWaitFor([&] { return frameOf(window).top() < window.geometry().top(); }, Patience)) {
            ADD_FAILURE() << "never framed: " << text(window.geometry()).toStdString();
            return false;
        }
        const bool inside = QTest::qWaitFor([&] { return area().contains(frameOf(window)); }, Patience);
        EXPECT_TRUE(inside) << "frame " << text(frameOf(window)).toStdString() << " beyond the screen's area "
                            << text(area()).toStdString();
        keepScreenshot(window, name);
        return inside;
    }

    // The window's frame centred over `target` as far as the screen allows (the title bar's height apart).
    static bool centredOver(const QWidget& window, const QRect& target)
    {
        QRect over = frameOf(window);
        over.moveCenter(target.center());
        over.moveLeft(std::max(area().left(), std::min(over.left(), area().right() + 1 - over.width())));
        over.moveTop(std::max(area().top(), std::min(over.top(), area().bottom() + 1 - over.height())));
        return (frameOf(window).topLeft() - over.topLeft()).manhattanLength() <= 40;
    }

    // What the screen shows of the window with its frame.
    static void keepScreenshot(QWidget& window, const QString& name)
    {
        static_cast<void>(QTest::qWaitForWindowExposed(&window, Patience));
        window.repaint();
        QCoreApplication::processEvents();
        keepScreenshot(frameOf(window), name);
    }

    // What the screen shows in `part` of it.
    static void keepScreenshot(const QRect& part, const QString& name)
    {
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, part.x(), part.y(), part.width(),
                                                                           part.height());
        const QString folder = QDir::currentPath() + QStringLiteral("/screenshots/");
        QDir().mkpath(folder);
        const QSize screen = QGuiApplication::primaryScreen()->size();
        shot.save(folder + QStringLiteral("wm-%1-%2x%3.png").arg(name).arg(screen.width()).arg(screen.height()));
    }

    // Where each window stands in the window manager's stacking, from the bottom (-1: not there).
    static int level(QWidget& window)
    {
        const std::vector<unsigned long> stack = uitest::framedDisplay()->stacking();
        const auto found = std::find(stack.begin(), stack.end(), static_cast<unsigned long>(window.winId()));
        return found == stack.end() ? -1 : static_cast<int>(found - stack.begin());
    }

    static void hideAll()
    {
        // A window may take others with it as it hides.
        QList<QPointer<QWidget>> all;
        for (QWidget* widget : QApplication::topLevelWidgets())
            all << widget;
        for (const QPointer<QWidget>& widget : all)
            if (widget && widget->isVisible())
                widget->hide();
        static_cast<void>(QTest::qWaitFor([] {
            // One list: the begin and end of two separate copies would walk between them.
            const QWidgetList shown = QApplication::topLevelWidgets();
            return std::none_of(shown.cbegin(), shown.cend(), [](QWidget* w) { return w->isVisible(); });
        }));
    }

    // Shows the window and waits until the window manager gave it the keys. Not qWaitForWindowActive: a window
    // counts as active there while the window it is transient for has the keys.
    static bool showActive(QWidget& window)
    {
        window.show();
        window.raise();
        window.activateWindow();
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, Patience);
    }

    std::unique_ptr<WindowRegistry> m_windows;
    BoxCloser m_boxes;
};

bool isWindowToCheck(const QWidget* widget)
{
    if (qobject_cast<const QMenu*>(widget) || qobject_cast<const QMessageBox*>(widget))
        return false;
    const Qt::WindowType type = widget->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !widget->objectName().isEmpty() &&
           !widget->windowFlags().testFlag(Qt::FramelessWindowHint);
}

TEST_F(WindowManager, EveryWindowLiesInsideTheScreenWithItsFrame)
{
    QList<QPointer<QWidget>> all{&m_windows->home()};
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != &m_windows->home() && isWindowToCheck(widget))
            all << widget;
    int shown = 0;
    for (const QPointer<QWidget>& window : all) {
        hideAll();
        if (!window)
            continue;
        window->show();
        shown += framedInside(*window, window->objectName()) ? 1 : 0;
        if (window)
            window->hide();
    }
    EXPECT_GE(shown, 35) << "too few windows framed: is the window manager running?";
    EXPECT_GE(all.size(), 40);
}

// The board docked in the corner hides no control of the main window: neither its status lines nor the bottom rows of
// its tabs ("лог файлы", "Автоматическая прокрутка лога", the open-orders sort row), on any tab.
TEST_F(WindowManager, PriceBoardLeavesTheMainWindowsControlsFree)
{
    hideAll();
    THomeForm& home = m_windows->home();
    ASSERT_TRUE(showActive(home));
    ASSERT_TRUE(framedInside(home, QStringLiteral("HomeForm")));
    TFormCurrentPriceValPair& board = m_windows->currentPrice();
    board.FormCurrentPriceValPairShowCorner();
    ASSERT_TRUE(framedInside(board, QStringLiteral("FormCurrentPriceValPair")));
    const auto globalRect = [](const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); };
    // The visible controls the board covers, by name.
    const auto covered = [&] {
        QStringList names;
        for (const QWidget* w : home.findChildren<QWidget*>()) {
            const bool control = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
                                 qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
                                 qobject_cast<const QStatusBar*>(w) || w == home.Panel3;
            if (control && w->window() == &home && w->isVisible() && frameOf(board).intersects(globalRect(*w)))
                names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) + u' ' +
                                                          (qobject_cast<const QAbstractButton*>(w)
                                                               ? static_cast<const QAbstractButton*>(w)->text()
                                                               : QString())
                                                    : w->objectName());
        }
        return names;
    };
    for (QWidget* sheet : {home.SheetLog, home.SheetOpenOrders}) {
        SCOPED_TRACE(sheet->objectName().toStdString());
        home.GlobalPage->setCurrentWidget(sheet);
        // The frame may still be on its way, the tabs still giving room: the board docks again once both have come.
        static_cast<void>(QTest::qWaitFor([&] { return covered().isEmpty(); }, Patience));
        home.repaint();
        QCoreApplication::processEvents();
        keepScreenshot(QGuiApplication::primaryScreen()->geometry(),
                       QStringLiteral("PriceBoardOver%1").arg(sheet->objectName()));
        EXPECT_EQ(covered().join(u", ").toStdString(), "")
            << "board " << text(frameOf(board)).toStdString() << ", room " << home.PriceBoardRoom->height();
        EXPECT_TRUE(area().contains(frameOf(home))) << text(frameOf(home)).toStdString();
    }
    // Closed, the board leaves the tabs their whole height again.
    board.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return home.PriceBoardRoom->height() == 0; }, Patience));
}

// Framed and at rest, the main window keeps its size and place however its status texts grow: each panel shows what
// its room holds, side by side with the others inside the window.
TEST_F(WindowManager, TheMainWindowKeepsItsSizeAndPlaceAsItsStatusTextsGrow)
{
    hideAll();
    THomeForm& home = m_windows->home();
    ASSERT_TRUE(showActive(home));
    ASSERT_TRUE(framedInside(home, QStringLiteral("HomeForm")));
    const QRect given = home.geometry();
    // Wider than the screen, so that a window widened by it could be placed only from the screen's left edge on.
    QString wide = QStringLiteral("Cоздана резервная копия backup_16.12.2026_23.59.59.zip");
    while (home.fontMetrics().horizontalAdvance(wide) < area().width())
        wide += QStringLiteral(" 123456789");
    MainStatus.write([&](MainStatusTexts& status) {
        for (int panel = 1; panel < MainStatusTexts::PanelCount; ++panel)
            status.panels[std::size_t(panel)] = wide;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.StatusPanels[7]->text() == wide; }, Patience));
    // A window widened by its texts would have taken its new size by the time its layout has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    EXPECT_EQ(text(home.geometry()).toStdString(), text(given).toStdString());
    keepScreenshot(home, QStringLiteral("HomeForm-long-status"));
    const QRect inside = home.rect();
    for (int panel = 0; panel < MainStatusTexts::PanelCount; ++panel) {
        SCOPED_TRACE(panel);
        const QWidget& label = *home.StatusPanels[panel];
        const QRect place(label.mapTo(&home, QPoint(0, 0)), label.size());
        EXPECT_TRUE(inside.contains(place)) << text(place).toStdString();
        EXPECT_GE(label.width(), THomeForm::StatusPanelWidths[panel]);
        if (panel > 0) {
            EXPECT_GT(place.left(), home.StatusPanels[panel - 1]->mapTo(&home, QPoint(0, 0)).x() +
                                        home.StatusPanels[panel - 1]->width() - 1)
                << "over panel " << panel - 1;
        }
    }
    MainStatus.set(MainStatusTexts{});
}

// The start-up shows the board while its own window "Инициализация бота" is open, then closes that one: the board
// still stands over the main window when the user clicks into the main window, so the room left for it is not empty
// and its rows stay in reach.
TEST_F(WindowManager, PriceBoardShownDuringTheStartUpStaysOverTheMainWindow)
{
    hideAll();
    THomeForm& home = m_windows->home();
    ASSERT_TRUE(showActive(home));
    QWidget& startup = m_windows->faqStatus();
    ASSERT_TRUE(showActive(startup));
    TFormCurrentPriceValPair& board = m_windows->currentPrice();
    board.FormCurrentPriceValPairShowCorner();
    ASSERT_TRUE(framedInside(board, QStringLiteral("FormCurrentPriceValPair-after-start-up")));
    startup.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return level(startup) < 0; }, Patience));
    ASSERT_TRUE(showActive(home));
    EXPECT_TRUE(QTest::qWaitFor([&] { return level(board) > level(home); }, Patience))
        << "board " << level(board) << ", main " << level(home);
    board.hide();
}

// At the first start the main window comes up while the start-up runs, and a dialog that closes gives it the keys:
// the start-up window "Инициализация бота" still stands over it, so its steps stay in sight.
TEST_F(WindowManager, TheStartUpWindowStaysOverTheMainWindowThatTakesTheKeys)
{
    hideAll();
    THomeForm& home = m_windows->home();
    QWidget& startup = m_windows->faqStatus();
    startup.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return level(startup) >= 0; }, Patience));
    home.show();
    home.raise();
    home.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return level(startup) > level(home) && level(home) >= 0; }, Patience))
        << "start-up window " << level(startup) << ", main " << level(home);
    startup.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return level(startup) < 0; }, Patience));
}

// A click on the main window's balance opens "Текущий баланс" at the mouse (moved in where the screen ends), also on
// its first showing after another window (the guide) has been open, where the window manager would pick a place of its
// own for it.
TEST_F(WindowManager, BalanceWindowOpensAtTheMouse)
{
    hideAll();
    THomeForm& home = m_windows->home();
    ASSERT_TRUE(showActive(home));
    QWidget& guide = m_windows->webFAQ();
    ASSERT_TRUE(showActive(guide));
    guide.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return level(guide) < 0; }, Patience));
    ASSERT_TRUE(showActive(home));
    QWidget& balance = m_windows->viewBalance();
    // Near the right edge, where the window comes in, then in the middle, where it stands at the mouse itself.
    for (const QPoint mouse : {QPoint(area().right() - 60, area().top() + 117), area().center()}) {
        SCOPED_TRACE(text(QRect(mouse, QSize(1, 1))).toStdString());
        home.lblMyBalanceAllClick(mouse);
        ASSERT_TRUE(framedInside(balance, QStringLiteral("FormViewBalance")));
        const QPoint expected(std::min(mouse.x(), area().right() + 1 - frameOf(balance).width()), mouse.y());
        EXPECT_TRUE(QTest::qWaitFor([&] { return frameOf(balance).topLeft() == expected; }, Patience))
            << "frame " << text(frameOf(balance)).toStdString() << ", expected at " << expected.x() << ","
            << expected.y();
        balance.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return level(balance) < 0; }, Patience));
    }
}

// Runs `check` once the window manager has mapped `window`, from whichever loop runs then (a modal window's own, too).
// A window whose show handler waits for work spins a loop before its window exists: nothing is checked there.
class WhenMapped
{
public:
    WhenMapped(QWidget& window, std::function<void()> check)
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, &window, [this, &window, check = std::move(check)] {
            if (m_done || !window.isVisible() || !window.windowHandle() || !window.windowHandle()->isExposed())
                return;
            m_poll.stop();
            check();
            m_done = true;
        });
        m_poll.start();
    }
    bool done() const { return m_done; }

private:
    QTimer m_poll;
    bool m_done = false;
};

// Runs `check` once on the modal message box as soon as it is on the screen, from the box's own loop; the boxes are
// left open meanwhile.
class WhenBoxShown
{
public:
    WhenBoxShown(BoxCloser& boxes, std::function<void(QMessageBox&)> check) : m_boxes(boxes)
    {
        m_boxes.setClosing(false);
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this, check = std::move(check)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (m_done || !box || !box->windowHandle() || !box->windowHandle()->isExposed())
                return;
            m_poll.stop();
            m_done = true;
            check(*box);
        });
        m_poll.start();
    }
    ~WhenBoxShown() { m_boxes.setClosing(true); }
    WhenBoxShown(const WhenBoxShown&) = delete;
    WhenBoxShown& operator=(const WhenBoxShown&) = delete;
    bool done() const { return m_done; }

private:
    BoxCloser& m_boxes;
    QTimer m_poll;
    bool m_done = false;
};

// The companions that open at the mouse, from every window that opens them: wherever the mouse is, the title bar is
// on the screen. The balance currencies' "Настройка" (from the balance history and from the settings window's page
// "Интерфейс", tab 2) also closes with Esc.
TEST_F(WindowManager, CompanionsOpenAtTheMouseWithTheirTitleBarOnTheScreen)
{
    using Pick = std::function<QWidget&(WindowRegistry&)>;
    const Pick balanceSettings = [](WindowRegistry& w) -> QWidget& { return w.formMyBalanceSettings(); };
    struct Case
    {
        const char* shot; // the screenshot's name
        Pick companion;
        std::function<void(WindowRegistry&)> open;
        bool closesWithEsc;
    };
    const Case fromHistory{"FormMyBalanceSettings-from-FormMyBalance", balanceSettings,
                           [](WindowRegistry& w) { w.formMyBalance().Button1->click(); }, true};
    const Case fromSettings[] = {
        {"FormMyBalanceSettings-from-SettingUnit", balanceSettings,
         [](WindowRegistry& w) { w.settingUnit().Button3->click(); }, true},
        {"FormCurrentPriceFormEdit-from-SettingUnit",
         [](WindowRegistry& w) -> QWidget& { return w.currentPriceFormEdit(); },
         [](WindowRegistry& w) { w.settingUnit().btnCurrentPriceSettingClick(); }, false},
        {"FormBinanceKomissiyaBNB-from-SettingUnit",
         [](WindowRegistry& w) -> QWidget& { return w.binanceKomissiyaBNB(); },
         [](WindowRegistry& w) { w.settingUnit().lblKomissiyaBNBShowClick(); }, false},
    };
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.shot);
        QWidget& companion = c.companion(*m_windows);
        // The mouse at the top of the screen, where a window placed by its lower right corner would rise above it,
        // and at the bottom right, where one placed by its top left would sink below it.
        for (const QPoint mouse : {QPoint(area().center().x(), 5), QPoint(5, 5), area().bottomRight()}) {
            SCOPED_TRACE(text(QRect(mouse, QSize(1, 1))).toStdString());
            QCursor::setPos(mouse);
            EXPECT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == mouse; }, Patience));
            c.open(*m_windows);
            EXPECT_TRUE(framedInside(companion, QString::fromLatin1(c.shot)));
            if (c.closesWithEsc) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &companion; }, Patience));
                QTest::keyClick(&companion, Qt::Key_Escape);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !companion.isVisible(); }, Patience)) << "Esc closes it";
            }
            companion.hide();
        }
    };

    hideAll();
    QWidget& history = m_windows->formMyBalance();
    ASSERT_TRUE(showActive(history));
    ASSERT_TRUE(framedInside(history, history.objectName()));
    check(fromHistory);

    // The settings window as the main window's button opens it with the settings as shipped: modal, in a loop of its
    // own, where its companions are opened and checked.
    hideAll();
    TSettingUnit& settings = m_windows->settingUnit();
    const WhenMapped inSettings(settings, [&] {
        if (framedInside(settings, settings.objectName()))
            for (const Case& c : fromSettings)
                check(c);
        settings.close();
    });
    settings.open(true);
    EXPECT_TRUE(inSettings.done());
}

struct ChildCase
{
    const char* name;
    std::function<QWidget&(WindowRegistry&)> owner;
    std::function<QWidget&(WindowRegistry&)> child;
    std::function<void(WindowRegistry&)> open;
    // Opens the owner modally (its own loop) instead of showing it.
    std::function<void(WindowRegistry&)> openOwnerModally = {};
};

// Most windows are built with the main window as their parent: opened from another window, they stand over that one,
// and the window manager leaves the main window where it was.
TEST_F(WindowManager, WindowOpenedFromAnotherStaysOverItAndLeavesItOverTheMainWindow)
{
    const auto settings = [](WindowRegistry& w) -> QWidget& { return w.settingUnit(); };
    const auto techAnaliz = [](WindowRegistry& w) -> QWidget& { return w.formTechAnaliz(); };
    const auto openTechAnaliz = [](WindowRegistry& w) {
        w.settingUnit().PopupMenuSupport->findChild<QAction*>(QStringLiteral("NTechAnaliz"))->trigger();
    };
    const ChildCase cases[] = {
        {"chart", [](WindowRegistry& w) -> QWidget& { return w.formBuyOrder(); },
         [](WindowRegistry& w) -> QWidget& { return w.orderBuyChart(); },
         [](WindowRegistry& w) { w.formBuyOrder().btnChart->click(); }},
        {"Тех анализ валютных пар", settings, techAnaliz, openTechAnaliz},
        {"Тех анализ валютных пар, the settings window modal", settings, techAnaliz, openTechAnaliz,
         [](WindowRegistry& w) { w.settingUnit().open(true); }},
        {"Импорт/Экспорт", [](WindowRegistry& w) -> QWidget& { return w.formSeveralPair(); },
         [](WindowRegistry& w) -> QWidget& { return w.formSaveLoadSeveralPair(); },
         [](WindowRegistry& w) { w.formSeveralPair().btnSaveLoad->click(); }},
        {"pump settings", [](WindowRegistry& w) -> QWidget& { return w.formSeveralPair(); },
         [](WindowRegistry& w) -> QWidget& { return w.pumpSettings(); },
         [](WindowRegistry&) { severalPairWindowHooks().showPumpSettings(); }},
        {"Эмулятор short", [](WindowRegistry& w) -> QWidget& { return w.formSeveralPair(); },
         [](WindowRegistry& w) -> QWidget& { return w.formShortEmulation(); },
         [](WindowRegistry& w) { w.formSeveralPair().btnShortOrdersReport->click(); }},
    };
    THomeForm& home = m_windows->home();
    for (const ChildCase& c : cases) {
        SCOPED_TRACE(c.name);
        hideAll();
        QWidget& owner = c.owner(*m_windows);
        QWidget& child = c.child(*m_windows);
        ASSERT_TRUE(showActive(home));
        const auto openChild = [&] {
            // A box the owner raised as it opened is gone: the user works in the owner again.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const QWidget* modal = QApplication::activeModalWidget();
                    return !modal || modal == &owner;
                },
                Patience));
            ASSERT_TRUE(showActive(owner));
            ASSERT_TRUE(QTest::qWaitFor([&] { return level(owner) > level(home); }, Patience));
            // A modal child runs its own loop: it is checked and closed from inside it.
            const WhenMapped check(child, [&] {
                const bool over = QTest::qWaitFor([&] { return level(child) > 0; }, Patience) &&
                                  QTest::qWaitFor([&] { return level(owner) == level(child) - 1; }, Patience);
                EXPECT_TRUE(over) << "child " << level(child) << ", owner " << level(owner) << ", main "
                                  << level(home);
                EXPECT_GT(level(owner), level(home));
                // The whole screen: the child over its owner over the main window.
                keepScreenshot(QGuiApplication::primaryScreen()->geometry(),
                               QStringLiteral("over-%1-%2").arg(owner.objectName(), child.objectName()));
                // Raised by the user while its owner is open, it comes to the front.
                child.raise();
                child.activateWindow();
                EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &child; }, Patience));
                child.close();
            });
            c.open(*m_windows);
            ASSERT_TRUE(QTest::qWaitFor([&] { return check.done() && !child.isVisible(); }, Patience));
            // The owner keeps its place over the main window once its child is gone.
            EXPECT_TRUE(QTest::qWaitFor([&] { return level(owner) > level(home); }, Patience))
                << "owner " << level(owner) << ", main " << level(home);
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &owner; }, Patience));
        };
        if (!c.openOwnerModally) {
            ASSERT_TRUE(showActive(owner));
            openChild();
            continue;
        }
        const WhenMapped inOwner(owner, [&] {
            openChild();
            owner.close();
        });
        c.openOwnerModally(*m_windows);
        EXPECT_TRUE(inOwner.done());
    }
}

// Windows their code does not place open over the window they open from (a program of its own in the screen's
// middle), not where the window manager finds room (the screen's corner, its bottom left); and Esc closes them, as
// it closes the program's other windows. A window opened from another by a press that did not give that one the keys
// (the trial's driver presses so) still opens over it.
TEST_F(WindowManager, WindowsOpenOverTheWindowTheyOpenFromAndCloseWithEsc)
{
    toolui::setMessageSink([](const QString&, const QString&, toolui::MessageIcon) {});
    velmora::TFormPleaseWait pleaseWait;
    velmora::TFormActiveBirza activeBirza;
    velmora::TFormEdtProxyList edtProxyList;
    velmora::TFormHome velmoraHome(pleaseWait, activeBirza, edtProxyList);
    // nullptr: the screen's middle.
    using Pick = std::function<QWidget*(WindowRegistry&)>;
    const Pick home = [](WindowRegistry& w) -> QWidget* { return &w.home(); };
    const Pick settings = [](WindowRegistry& w) -> QWidget* { return &w.settingUnit(); };
    const Pick buyOrder = [](WindowRegistry& w) -> QWidget* { return &w.formBuyOrder(); };
    const Pick pairs = [](WindowRegistry& w) -> QWidget* { return &w.formSeveralPair(); };
    struct Case
    {
        const char* name;
        Pick owner;
        Pick window;
        std::function<void(WindowRegistry&)> open;
        // The main window has the keys as the owner's button is pressed.
        bool keysWithMain = false;
        bool escCloses = true;
    };
    const Pick chart = [](WindowRegistry& w) -> QWidget* { return &w.orderBuyChart(); };
    const Pick calculator = [](WindowRegistry& w) -> QWidget* { return &w.formEmulationTrailingAndStopLoss(); };
    const auto openChart = [](WindowRegistry& w) { w.formBuyOrder().btnChart->click(); };
    const auto openCalculator = [](WindowRegistry& w) { w.formSeveralPair().btnEmulationTrailingAndStopLoss->click(); };
    const Case cases[] = {
        {"Velmora", [](WindowRegistry&) -> QWidget* { return nullptr; },
         [&](WindowRegistry&) -> QWidget* { return &velmoraHome; }, [&](WindowRegistry&) { velmoraHome.show(); }, false,
         false},
        {"Связь с разработчиком", settings, [](WindowRegistry& w) -> QWidget* { return &w.about(); },
         [](WindowRegistry& w) {
             w.settingUnit().PopupMenuSupport->findChild<QAction*>(QStringLiteral("N5"))->trigger();
         }},
        {"Ордера short", home, [](WindowRegistry& w) -> QWidget* { return &w.shortOrdersNotBuy(); },
         [](WindowRegistry& w) { w.home().BitBtnShortOrdersNotNuy->click(); }},
        {"Ордера меньше лимита", home, [](WindowRegistry& w) -> QWidget* { return &w.ordersMinimal(); },
         [](WindowRegistry& w) { w.home().BitBtnOrdersMinimalLimits->click(); }},
        {"График", buyOrder, chart, openChart},
        {"График, the main window with the keys", buyOrder, chart, openChart, true},
        {"Расчет цен TrailingStop и StopLoss", pairs, calculator, openCalculator},
        {"Расчет цен TrailingStop и StopLoss, the main window with the keys", pairs, calculator, openCalculator, true},
        {"Тех анализ валютных пар", settings, [](WindowRegistry& w) -> QWidget* { return &w.formTechAnaliz(); },
         [](WindowRegistry& w) {
             w.settingUnit().PopupMenuSupport->findChild<QAction*>(QStringLiteral("NTechAnaliz"))->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hideAll();
        QWidget* owner = c.owner(*m_windows);
        QWidget& window = *c.window(*m_windows);
        if (owner) {
            ASSERT_TRUE(showActive(m_windows->home()));
            // A box the owner raised as it opened is gone first.
            ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, Patience));
            ASSERT_TRUE(showActive(*owner));
            ASSERT_TRUE(framedInside(*owner, owner->objectName()));
            if (c.keysWithMain) {
                ASSERT_TRUE(showActive(m_windows->home()));
            }
        }
        // A window opened modally runs its own loop: it is checked and closed from inside it.
        const WhenMapped check(window, [&] {
            if (!framedInside(window, QStringLiteral("over-") + window.objectName()))
                return;
            const QRect target = owner ? frameOf(*owner) : area();
            EXPECT_TRUE(QTest::qWaitFor([&] { return centredOver(window, target); }, Patience))
                << "window " << text(frameOf(window)).toStdString() << ", owner " << text(target).toStdString();
            if (owner && owner != &m_windows->home()) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return level(window) > level(*owner); }, Patience))
                    << "window " << level(window) << ", owner " << level(*owner);
            }
            if (c.escCloses) {
                // The keys are the window manager's to give: the user clicks into the window.
                EXPECT_TRUE(showActive(window));
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, Patience)) << "Esc closes it";
            }
            window.hide();
        });
        c.open(*m_windows);
        EXPECT_TRUE(QTest::qWaitFor([&] { return check.done(); }, Patience));
    }
    toolui::setMessageSink({});

    // "Текущий баланс" opens at the mouse and closes with Esc too.
    hideAll();
    THomeForm& main = m_windows->home();
    ASSERT_TRUE(showActive(main));
    QWidget& balance = m_windows->viewBalance();
    main.lblMyBalanceAllClick(area().center());
    ASSERT_TRUE(framedInside(balance, QStringLiteral("FormViewBalance-Esc")));
    ASSERT_TRUE(showActive(balance));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &balance, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !balance.isVisible(); }, Patience)) << "Esc closes it";
}

// The calculator opened from the pair window stays over it while "Импорт/Экспорт" opens from the pair window too, and
// once that one is closed: neither comes to stand behind the pair window.
TEST_F(WindowManager, TheCalculatorStaysOverThePairWindowWhileImportExportOpens)
{
    TFormSeveralPair& pairs = m_windows->formSeveralPair();
    QWidget& calculator = m_windows->formEmulationTrailingAndStopLoss();
    QWidget& importExport = m_windows->formSaveLoadSeveralPair();
    for (const bool keysWithMain : {false, true}) {
        SCOPED_TRACE(keysWithMain ? "buttons pressed while the main window has the keys" : "buttons clicked");
        hideAll();
        THomeForm& home = m_windows->home();
        ASSERT_TRUE(showActive(home));
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, Patience));
        ASSERT_TRUE(showActive(pairs));
        ASSERT_TRUE(framedInside(pairs, QStringLiteral("TFormSeveralPair-calculator")));
        if (keysWithMain) {
            ASSERT_TRUE(showActive(home));
        }
        pairs.btnEmulationTrailingAndStopLoss->click();
        ASSERT_TRUE(framedInside(calculator, QStringLiteral("calculator-over-TFormSeveralPair")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return level(calculator) > level(pairs); }, Patience))
            << "calculator " << level(calculator) << ", pair window " << level(pairs);
        ASSERT_TRUE(showActive(keysWithMain ? static_cast<QWidget&>(home) : pairs));
        const WhenMapped check(importExport, [&] {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return level(importExport) > level(pairs) && level(calculator) > level(pairs); }, Patience))
                << "import/export " << level(importExport) << ", calculator " << level(calculator) << ", pair window "
                << level(pairs) << ", main " << level(home);
            keepScreenshot(QGuiApplication::primaryScreen()->geometry(),
                           QStringLiteral("import-export-beside-calculator"));
            importExport.close();
        });
        pairs.btnSaveLoad->click();
        ASSERT_TRUE(check.done());
        EXPECT_TRUE(QTest::qWaitFor([&] { return level(calculator) > level(pairs); }, Patience))
            << "calculator " << level(calculator) << ", pair window " << level(pairs);
    }
}

// At the first start only the start-up window is on the screen: the question about the missing API keys stands over
// it, not at the screen's corner, and Esc answers it "Нет".
TEST_F(WindowManager, TheFirstStartsQuestionStandsOverTheStartUpWindow)
{
    hideAll();
    QWidget& startup = m_windows->faqStatus();
    ASSERT_TRUE(showActive(startup));
    ASSERT_TRUE(framedInside(startup, QStringLiteral("FAQStatus-question")));
    const WhenBoxShown check(m_boxes, [&](QMessageBox& box) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return centredOver(box, frameOf(startup)); }, Patience))
            << "box " << text(frameOf(box)).toStdString() << ", start-up window "
            << text(frameOf(startup)).toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return level(box) > level(startup); }, Patience));
        keepScreenshot(QGuiApplication::primaryScreen()->geometry(), QStringLiteral("box-over-FAQStatus"));
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    const bool yes = m_windows->bridge().askYesNo(QStringLiteral("Нет данных API\r\rХотите ввести их сейчас?"),
                                                  QStringLiteral("Уточнение"), UiBridge::Icon::Question);
    EXPECT_TRUE(check.done());
    EXPECT_FALSE(yes) << "Esc answers \"Нет\"";
}

// A box the pair window raises ("Добавить пару" with a value missing, the loss question) stands over it, also when a
// wait window came and went before it and the window manager gave the keys to the main window meanwhile; once the box
// is closed, the pair window is in front again.
TEST_F(WindowManager, ABoxOfThePairWindowStandsOverItAndLeavesItInFront)
{
    hideAll();
    THomeForm& home = m_windows->home();
    ASSERT_TRUE(showActive(home));
    TFormSeveralPair& pairs = m_windows->formSeveralPair();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, Patience));
    ASSERT_TRUE(showActive(pairs));
    ASSERT_TRUE(framedInside(pairs, QStringLiteral("TFormSeveralPair-box")));
    // The user clicks in the pair window; the save shows its wait window and frees it.
    QTest::mouseClick(pairs.edtFindValPair, Qt::LeftButton);
    m_windows->bridge().showInitializationWindow(QStringLiteral("Обновление баланса"), 12);
    ASSERT_TRUE(m_windows->bridge().initializationWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_windows->bridge().initializationWindow(), Patience));
    m_windows->bridge().freeInitializationWindow();
    // Where the window manager hands the keys on to is its own choice: here the main window.
    ASSERT_TRUE(showActive(home));

    {
        const WhenBoxShown check(m_boxes, [&](QMessageBox& box) {
            const bool over =
                QTest::qWaitFor([&] { return level(box) > level(pairs) && level(pairs) > level(home); }, Patience);
            EXPECT_TRUE(over) << "box " << level(box) << ", pair window " << level(pairs) << ", main " << level(home);
            EXPECT_TRUE(frameOf(pairs).contains(frameOf(box).center()))
                << "box " << text(frameOf(box)).toStdString() << ", pair window " << text(frameOf(pairs)).toStdString();
            keepScreenshot(QGuiApplication::primaryScreen()->geometry(), QStringLiteral("box-over-TFormSeveralPair"));
            box.button(QMessageBox::Ok)->click();
        });
        m_windows->bridge().messageBox(QStringLiteral("Не выбрана валютная пара"), QStringLiteral("Ошибка добавления"),
                                       UiBridge::Icon::Error);
        EXPECT_TRUE(check.done());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &pairs; }, Patience));
    EXPECT_TRUE(QTest::qWaitFor([&] { return level(pairs) > level(home); }, Patience))
        << "pair window " << level(pairs) << ", main " << level(home);
}

} // namespace
