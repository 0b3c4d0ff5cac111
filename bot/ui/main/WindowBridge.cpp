#include "ui/main/WindowBridge.h"

#include "ui/OffGuiWork.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "database/accessors/PumpAccessors.h"
#include "database/fb/Transaction.h"
#include "exchanges/ActivationRecord.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/log/Log.h"
#include "services/views/MainStatus.h"
#include "ui/history/ViewBalanceForm.h"
#include "ui/main/CheckBoxMessageDialog.h"
#include "ui/main/CoinIcons.h"
#include "ui/main/HomeForm.h"
#include "ui/main/StartStop.h"
#include "ui/orders/OpenOrdersGridView.h"
#include "ui/startup/InitializationWindow.h"
#include "ui/startup/ProgressBarForm.h"

StartupWindowPort::~StartupWindowPort() = default;

namespace {

std::atomic<std::int64_t> g_damagedRecordWaitMs{30000};

QMessageBox::Icon boxIcon(UiBridge::Icon icon)
{
    switch (icon) {
    case UiBridge::Icon::Information:
        return QMessageBox::Information;
    case UiBridge::Icon::Warning:
        return QMessageBox::Warning;
    case UiBridge::Icon::Error:
        return QMessageBox::Critical;
    case UiBridge::Icon::Question:
        return QMessageBox::Question;
    case UiBridge::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A box or a wait window is no window the user works in: the next box stands over the window behind them.
bool worksIn(const QWidget* window)
{
    if (!window || !window->isVisible() || !window->isWindow() || qobject_cast<const QMessageBox*>(window) ||
        qobject_cast<const CheckBoxMessageDialog*>(window) || qobject_cast<const InitializationWindow*>(window))
        return false;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// The window the user last clicked or typed into. A wait window that came and went since may have left another
// window active (the window manager hands the keys on as it likes): the box still belongs to the window that asked.
QPointer<QWidget> g_inputWindow;

class InputWatch final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && watched->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            if (worksIn(window))
                g_inputWindow = window;
        }
        return false;
    }
};

// Kept over its owner: the window placement would otherwise hand a box to the active window (the main window the
// window manager activated meanwhile). Once closed, the owner is the window in front again.
class OwnerInFront
{
public:
    OwnerInFront(QWidget* owner, QWidget& box) : m_owner(owner) { ui::keepOverOwner(box); }
    ~OwnerInFront()
    {
        if (!m_owner || !m_owner->isVisible() || ExitRequested.load())
            return;
        m_owner->raise();
        m_owner->activateWindow();
    }
    OwnerInFront(const OwnerInFront&) = delete;
    OwnerInFront& operator=(const OwnerInFront&) = delete;

private:
    QPointer<QWidget> m_owner;
};

bool underTransactionLock()
{
    return fb::detail::heldTransactionLocks() > 0;
}

// How often an open box and a worker waiting for its answer look whether the program's end has begun.
constexpr std::chrono::milliseconds EndWatch{20};

// Runs the box's own loop, left as soon as the program's end begins: the end must not wait for the user. The watch
// is the box's child, so an owner that takes the box with it takes the watch too.
int execUntilEnd(QDialog& box)
{
    auto* watch = new QTimer(&box);
    QObject::connect(watch, &QTimer::timeout, &box, [&box] {
        if (ExitRequested.load())
            box.reject();
    });
    watch->start(EndWatch);
    return box.exec();
}

} // namespace

WindowBridge::WindowBridge(THomeForm& home) : m_home(home)
{
    qApp->installEventFilter(new InputWatch(this));
}

// The window the user works in: a box stands over it instead of bringing the main window to the front. Where none is
// on the screen (the first start), the start-up window, or else the screen's middle.
QWidget* WindowBridge::boxOwner() const
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (worksIn(g_inputWindow))
        return g_inputWindow;
    if (QWidget* active = QApplication::activeWindow(); worksIn(active))
        return active;
    if (m_home.isVisible())
        return &m_home;
    if (auto* startup = dynamic_cast<QWidget*>(m_startup); startup && startup->isVisible())
        return startup;
    return nullptr;
}

WindowBridge::~WindowBridge()
{
    delete m_initialization;
}

void WindowBridge::setDamagedRecordWait(std::chrono::milliseconds wait)
{
    g_damagedRecordWaitMs = wait.count();
}

bool WindowBridge::onGuiThread() const
{
    return QThread::currentThread() == thread();
}

void WindowBridge::post(std::function<void()> f)
{
    if (onGuiThread())
        f();
    else
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

UiBridge::Answer WindowBridge::showBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                                      const QStringList& buttonCaptions)
{
    // Once the end has begun no box opens: nobody may be asked what the end no longer waits for.
    if (ExitRequested.load())
        return Answer::Closed;
    QList<QMessageBox::StandardButton> order = {QMessageBox::Ok};
    if (buttons == Buttons::YesNo)
        order = {QMessageBox::Yes, QMessageBox::No};
    else if (buttons == Buttons::YesNoAbort)
        order = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Abort};
    QMessageBox::StandardButtons standard;
    for (QMessageBox::StandardButton button : order)
        standard |= button;
    // On the heap: an owner closed meanwhile takes the box with it, and the guard sees that.
    QWidget* owner = boxOwner();
    QPointer<QMessageBox> box = new QMessageBox(boxIcon(icon), caption, boxText(text), standard, owner);
    box->setObjectName(QStringLiteral("BridgeBox"));
    const OwnerInFront front(owner, *box);
    for (qsizetype i = 0; i < order.size() && i < buttonCaptions.size(); ++i)
        box->button(order[i])->setText(buttonCaptions[i]);
    // Esc and the title bar's close answer "Нет" to a Yes/No question. Among three answers (a choice of scenario or
    // of source, or "Да"/"Нет"/"Отмена") they choose none: a button nobody sees takes them.
    if (buttons == Buttons::YesNo) {
        box->setEscapeButton(QMessageBox::No);
        if (defaultsToNo(text, caption))
            box->setDefaultButton(QMessageBox::No);
    } else if (buttons == Buttons::YesNoAbort) {
        QPushButton* none = box->addButton(QMessageBox::Cancel);
        none->setObjectName(QStringLiteral("EscapeOnly"));
        none->hide();
        box->setEscapeButton(none);
    }
    const int pressed = execUntilEnd(*box);
    delete box.data();
    if (ExitRequested.load())
        return Answer::Closed;
    switch (pressed) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Abort:
        return Answer::Abort;
    default:
        return Answer::Closed;
    }
}

template <typename T>
T WindowBridge::ask(const QString& caption, T underLock, const std::function<T()>& show)
{
    if (ExitRequested.load())
        return underLock;
    if (onGuiThread())
        return show();
    if (underTransactionLock()) {
        // The caller's lock may be what the GUI thread waits for: asking would hang both.
        AddLog(QStringLiteral("Вопрос под блокировкой транзакции не задан, ответ \"Нет\": %1"), {caption});
        Q_ASSERT_X(false, "WindowBridge", "question asked under a transaction lock");
        return underLock;
    }
    // Handed over rather than blocking-queued: the GUI thread may end the program from inside this very box, and
    // the end waits for this thread. Once the end has begun the caller leaves with `underLock`; `show` holds only
    // copies, so a box still open then outlives the caller safely.
    struct Handover
    {
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<T> answer;
        bool abandoned = false;
    };
    auto handover = std::make_shared<Handover>();
    post([handover, show] {
        {
            std::lock_guard lock(handover->mutex);
            if (handover->abandoned)
                return;
        }
        T answer = show();
        {
            std::lock_guard lock(handover->mutex);
            handover->answer = std::move(answer);
        }
        handover->answered.notify_all();
    });
    std::unique_lock lock(handover->mutex);
    while (!handover->answer) {
        if (ExitRequested.load()) {
            handover->abandoned = true;
            return underLock;
        }
        handover->answered.wait_for(lock, EndWatch);
    }
    return *handover->answer;
}

UiBridge::Answer WindowBridge::box(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                                   Answer underLock, const QStringList& buttonCaptions)
{
    if (buttons == Buttons::Ok && !onGuiThread() && underTransactionLock()) {
        post([this, text, caption, icon, buttons, buttonCaptions] {
            showBox(text, caption, icon, buttons, buttonCaptions);
        });
        return underLock;
    }
    return ask<Answer>(caption, underLock, [=, this] { return showBox(text, caption, icon, buttons, buttonCaptions); });
}

void WindowBridge::messageBox(const QString& text, const QString& caption, Icon icon)
{
    box(text, caption, icon, Buttons::Ok, Answer::Ok);
}

bool WindowBridge::askYesNo(const QString& text, const QString& caption, Icon icon)
{
    return box(text, caption, icon, Buttons::YesNo, Answer::No) == Answer::Yes;
}

UiBridge::Answer WindowBridge::buttonBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                                         const QStringList& buttonCaptions)
{
    return box(text, caption, icon, buttons, buttons == Buttons::Ok ? Answer::Ok : Answer::No, buttonCaptions);
}

UiBridge::CheckedAnswer WindowBridge::checkBoxButtonBox(const QString& text, const QString& caption, Icon icon,
                                                        const QStringList& buttonCaptions,
                                                        const QString& checkCaption, const CheckBoxLayout& layout)
{
    return ask<CheckedAnswer>(caption, CheckedAnswer{}, [=, this] {
        QWidget* owner = boxOwner();
        QPointer<CheckBoxMessageDialog> dialog = new CheckBoxMessageDialog(text, caption, boxIcon(icon), buttonCaptions,
                                                                           checkCaption, layout, owner);
        const OwnerInFront front(owner, *dialog);
        execUntilEnd(*dialog);
        const CheckedAnswer answer = dialog && !ExitRequested.load() ? dialog->answer() : CheckedAnswer{};
        delete dialog.data();
        return answer;
    });
}

void WindowBridge::damagedRecordQuestion(const QString& text, const QString& caption,
                                         const std::function<void()>& onYes, int exitStatus)
{
    if (onGuiThread() || !underTransactionLock()) {
        // The GUI thread asks; it ends the program, so a waiting caller never comes back.
        std::function<void()> ask = [this, text, caption, onYes, exitStatus] {
            if (showBox(text, caption, Icon::Question, Buttons::YesNo) == Answer::Yes && onYes)
                onYes();
            TerminateBot(exitStatus);
        };
        if (onGuiThread())
            ask();
        uiwork::awaitOnGuiThread(this, ask, uiwork::programEnding);
        TerminateBot(exitStatus);
    }

    // Under a lock: hand the question over and park. Whoever comes first (the GUI thread taking it up, or the
    // deadline) decides; the other side does nothing.
    struct Handover
    {
        std::mutex mutex;
        std::condition_variable cv;
        enum { Waiting, Taken, Abandoned } state = Waiting;
    };
    auto handover = std::make_shared<Handover>();
    post([this, handover, text, caption, onYes, exitStatus] {
        {
            std::lock_guard lock(handover->mutex);
            if (handover->state != Handover::Waiting)
                return;
            handover->state = Handover::Taken;
        }
        handover->cv.notify_all();
        if (showBox(text, caption, Icon::Question, Buttons::YesNo) == Answer::Yes && onYes)
            onYes();
        TerminateBot(exitStatus);
    });
    std::unique_lock lock(handover->mutex);
    if (!handover->cv.wait_for(lock, std::chrono::milliseconds(g_damagedRecordWaitMs.load()),
                               [&] { return handover->state != Handover::Waiting; })) {
        handover->state = Handover::Abandoned;
        lock.unlock();
        AddLog(QStringLiteral("ОШИБКА! Поврежденная запись в БД, окно вопроса недоступно. Работа бота прекращена"));
        TerminateBot(exitStatus);
    }
    // Taken up: the GUI thread ends the program.
    handover->cv.wait(lock, [] { return false; });
    TerminateBot(exitStatus);
}

bool WindowBridge::startupWindowVisible()
{
    return m_startupRegistered && m_startupVisible;
}

QString WindowBridge::startupStepLabel()
{
    return m_startupRegistered ? m_startupLabel.get() : QString();
}

void WindowBridge::registerProgressWindow(TFormProgressBar* window)
{
    m_progress = window;
}

void WindowBridge::registerStartupWindow(StartupWindowPort* window)
{
    m_startup = window;
    m_startupRegistered = window != nullptr;
}

void WindowBridge::setStartupWindowVisible(bool visible)
{
    m_startupVisible = visible;
}

void WindowBridge::registerCriticalErrorWindow(std::function<void()> show)
{
    m_criticalError = std::move(show);
}

void WindowBridge::registerPumpStatusView(std::function<void(const PumpStatus&)> refresh)
{
    m_pumpViews.push_back(std::move(refresh));
}

void WindowBridge::setStartStepStatus(const QString& status, const QString& labelText, int step)
{
    if (m_startupRegistered)
        m_startupLabel.set(labelText);
    post([this, status, labelText, step] {
        if (m_startup)
            m_startup->setStartStepStatus(status, labelText, step);
    });
}

void WindowBridge::hideStartStepStatus()
{
    post([this] {
        if (m_startup)
            m_startup->hideStartStepStatus();
    });
}

void WindowBridge::showCriticalError()
{
    post([this] {
        if (m_criticalError && !ExitRequested.load())
            m_criticalError();
    });
}

void WindowBridge::showStartupStep(const QString& caption)
{
    if (m_startupRegistered)
        m_startupLabel.set(caption);
    post([this, caption] {
        if (!m_startup)
            return;
        m_startup->setStepCaption(caption);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void WindowBridge::restoreCursor()
{
    post([] {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    });
}

void WindowBridge::setStatusPanelText(int panel, const QString& text)
{
    if (panel < 0 || panel >= MainStatusTexts::PanelCount)
        return;
    MainStatus.write([&](MainStatusTexts& status) { status.panels[std::size_t(panel)] = text; });
}

void WindowBridge::setTimerCheckMonitoring(bool on)
{
    post([this, on] {
        // Switching on a running timer would restart its interval; it keeps running.
        if (!on)
            m_home.TimerCheckMonitoring->stop();
        else if (!m_home.TimerCheckMonitoring->isActive())
            m_home.TimerCheckMonitoring->start();
    });
}

void WindowBridge::showProgress(const QString& caption)
{
    post([this, caption] {
        if (!m_progress)
            return;
        if (!caption.isEmpty())
            m_progress->setWindowTitle(caption);
        m_progress->show();
    });
}

void WindowBridge::setProgress(int percent)
{
    post([this, percent] {
        if (!m_progress)
            return;
        m_progress->Gauge->setValue(std::clamp(percent, 0, 100));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void WindowBridge::closeProgress()
{
    post([this] {
        if (m_progress)
            m_progress->hide();
    });
}

void WindowBridge::refreshPumpStatus(const PumpStatus& status)
{
    post([this, status] {
        for (const auto& view : m_pumpViews)
            view(status);
    });
}

void WindowBridge::setProgressBarNewVersion(qint64 maximum, qint64 position)
{
    MainStatus.write([&](MainStatusTexts& status) {
        status.ProgressBarNewVersionMaximum = maximum;
        status.ProgressBarNewVersionPosition = position;
    });
}

void WindowBridge::registerBalanceWindow(TFormViewBalance* window)
{
    m_balance = window;
}

bool WindowBridge::balanceIconShown()
{
    if (onGuiThread())
        return CoinIcons::instance().balanceIconShown();
    // The GUI thread may be waiting for the caller's lock: no question then, and no pictures.
    if (underTransactionLock())
        return false;
    bool shown = false;
    uiwork::awaitOnGuiThread(
        this, [&shown] { shown = CoinIcons::instance().balanceIconShown(); }, uiwork::programEnding);
    return shown;
}

void WindowBridge::rebuildBalanceRows(const QList<BalanceRow>& rows)
{
    post([this, rows] {
        if (m_balance)
            m_balance->rebuildRows(rows);
    });
}

void WindowBridge::layoutBalanceRows(const QString& caption, const QList<BalanceRow>& rows)
{
    post([this, caption, rows] {
        if (m_balance)
            m_balance->layoutRows(caption, rows);
    });
}

void WindowBridge::setBalanceWindowHeights(int scrollBox, int client)
{
    post([this, scrollBox, client] {
        if (m_balance)
            m_balance->setHeights(scrollBox, client);
    });
}

void WindowBridge::registerActivationView(std::function<void(const ActivationRecord&)> apply)
{
    m_activationViews.push_back(std::move(apply));
}

void WindowBridge::registerPairWindowCloser(std::function<void()> close)
{
    m_pairWindowCloser = std::move(close);
}

void WindowBridge::registerPumpNowWindow(std::function<void(int height)> show)
{
    m_pumpNowWindow = std::move(show);
}

void WindowBridge::showPumpNowWindow(int height)
{
    post([this, height] {
        if (m_pumpNowWindow)
            m_pumpNowWindow(height);
    });
}

void WindowBridge::applyActivationRecord(const ActivationRecord& record)
{
    post([this, record] {
        m_home.applyActivationRecord(record);
        for (const auto& view : m_activationViews)
            view(record);
    });
}

void WindowBridge::showInitializationWindow(const QString& caption, int fontSize)
{
    post([this, caption, fontSize] {
        delete m_initialization;
        m_initialization = new InitializationWindow(caption, fontSize);
        m_initialization->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void WindowBridge::freeInitializationWindow()
{
    post([this] {
        delete m_initialization;
        m_initialization = nullptr;
    });
}

void WindowBridge::setInitializationWindowText(const QString& text)
{
    post([this, text] {
        if (!m_initialization)
            return;
        m_initialization->label->setText(text);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void WindowBridge::closeFormSeveralPair()
{
    post([this] {
        if (m_pairWindowCloser)
            m_pairWindowCloser();
    });
}

void WindowBridge::loadOpenOrdersGrid(const QString& exchange)
{
    if (!m_home.openOrdersGrid)
        return;
    if (onGuiThread())
        m_home.openOrdersGrid->LoadOpenOrdersGrid(exchange);
    else
        m_home.openOrdersGrid->requestReload(exchange);
}

void WindowBridge::loadOpenOrdersGridWhenEmpty(const QString& exchange)
{
    if (!m_home.openOrdersGrid)
        return;
    if (!onGuiThread())
        m_home.openOrdersGrid->requestReload(exchange, true);
    else if (m_home.openOrdersGrid->model().rowCount() == 0)
        m_home.openOrdersGrid->LoadOpenOrdersGrid(exchange);
}

void WindowBridge::runOnGuiThread(const std::function<void()>& work)
{
    if (onGuiThread()) {
        work();
        return;
    }
    Q_ASSERT_X(!underTransactionLock(), "WindowBridge", "GUI work awaited under a transaction lock");
    uiwork::awaitOnGuiThread(this, work, uiwork::programEnding);
}

void WindowBridge::stopOnWriteFailure(const QString& text, const QString& caption, bool pressStop)
{
    // Queued even on the GUI thread: the caller may be inside a routine that must finish before Stop runs.
    QMetaObject::invokeMethod(
        this,
        [this, text, caption, pressStop] {
            if (pressStop)
                m_home.startStop().press(StartStop::Press::Stop);
            showBox(text, caption, Icon::Error, Buttons::Ok);
        },
        Qt::QueuedConnection);
}

void WindowBridge::stopTradingWithBox(const QString& text, const QString& caption)
{
    stopOnWriteFailure(text, caption, true);
}

void WindowBridge::pressStartStop(bool start)
{
    const StartStop::Press which = start ? StartStop::Press::StartIfStopped : StartStop::Press::StopIfRunning;
    if (onGuiThread()) {
        m_home.startStop().press(which);
        return;
    }
    Q_ASSERT_X(!underTransactionLock(), "WindowBridge", "Start or Stop awaited under a transaction lock");
    struct Done
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    QMetaObject::invokeMethod(
        this,
        [this, done, which] {
            m_home.startStop().press(which, [done] {
                {
                    std::lock_guard lock(done->mutex);
                    done->done = true;
                }
                done->changed.notify_all();
            });
        },
        Qt::QueuedConnection);
    std::unique_lock lock(done->mutex);
    done->changed.wait(lock, [&] { return done->done; });
}

void WindowBridge::setLogViewTimers(bool on)
{
    post([this, on] {
        if (!on) {
            // Only the switch from on to off refreshes the tabs: a stopped thread asks for "off" at every pass, and a
            // refresh draws the whole log anew.
            const bool wasOn = m_home.TimerWBLog->isActive() || m_home.TimerWBLogPump->isActive();
            m_home.TimerWBLog->stop();
            m_home.TimerWBLogPump->stop();
            // The lines logged up to here ("Бот остановлен" last) reach the tabs: no later tick would show them.
            if (wasOn) {
                m_home.TimerWBLogTimer();
                m_home.TimerWBLogPumpTimer();
            }
            return;
        }
        if (!m_home.TimerWBLog->isActive())
            m_home.TimerWBLog->start();
        if (!m_home.TimerWBLogPump->isActive() && GetPumpEnabled(ActiveBirzaName.get()))
            m_home.TimerWBLogPump->start();
    });
}

bool uiwork::programEnding()
{
    return ExitRequested.load();
}
