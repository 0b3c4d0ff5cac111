#pragma once
// The real UiBridge: engine calls reach the windows on the GUI thread.
// Threads: on the GUI thread a call runs directly. From another thread boxes and questions wait for the user and
// every other call is queued and returns at once, in order. Once the program's end has begun (ExitRequested) no box
// opens, an open one closes, and a waiting caller gets the answer a box under a lock gets. No thread ever waits for the
// GUI thread while it holds a transaction lock (the GUI thread may be waiting for that lock): there a box is queued and
// the caller goes on, the damaged-record question is handed over whole while the caller parks (ending the program
// itself when the GUI thread has not taken it up in time), and any other question answers No with a log line.
// The start-up window's visibility and step label are kept here, on the engine side, so that they answer at once.

#include <QObject>
#include <atomic>
#include <chrono>
#include <vector>

#include "services/Guarded.h"
#include "services/views/UiBridge.h"

class QWidget;
class THomeForm;
class TFormProgressBar;
class TFormViewBalance;
class InitializationWindow;

// What the start-up window TFormFAQStatus gives the bridge once it exists. GUI thread only.
class StartupWindowPort
{
public:
    virtual ~StartupWindowPort();
    virtual void setStepCaption(const QString& caption) = 0;
    virtual void setStartStepStatus(const QString& status, const QString& labelText, int step) = 0;
    virtual void hideStartStepStatus() = 0;
};

class WindowBridge final : public QObject, public UiBridge
{
public:
    // Lives on the GUI thread; `home` owns the boxes and its heartbeat timer is switched here.
    explicit WindowBridge(THomeForm& home);
    ~WindowBridge() override;

    // Later windows register here once they exist (GUI thread); until then their calls act as the silent bridge.
    void registerProgressWindow(TFormProgressBar* window);
    void registerStartupWindow(StartupWindowPort* window);
    void setStartupWindowVisible(bool visible); // the start-up window says when it shows and hides
    void registerCriticalErrorWindow(std::function<void()> show);
    void registerPumpStatusView(std::function<void(const PumpStatus&)> refresh);
    void registerBalanceWindow(TFormViewBalance* window);
    // A window that applies its part of each exchange activation's record, and the closer of the pair window.
    void registerActivationView(std::function<void(const ActivationRecord&)> apply);
    void registerPairWindowCloser(std::function<void()> close);
    // The pump status window's showing: takes the height (0 keeps it) and shows the window.
    void registerPumpNowWindow(std::function<void(int height)> show);
    // How long a damaged-record question raised under a transaction lock waits to be taken up (30 s).
    static void setDamagedRecordWait(std::chrono::milliseconds wait);

    void messageBox(const QString& text, const QString& caption, Icon icon) override;
    bool askYesNo(const QString& text, const QString& caption, Icon icon) override;
    Answer buttonBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                     const QStringList& buttonCaptions = {}) override;
    CheckedAnswer checkBoxButtonBox(const QString& text, const QString& caption, Icon icon,
                                    const QStringList& buttonCaptions, const QString& checkCaption,
                                    const CheckBoxLayout& layout = {}) override;
    [[noreturn]] void damagedRecordQuestion(const QString& text, const QString& caption,
                                            const std::function<void()>& onYes, int exitStatus) override;
    bool startupWindowVisible() override;
    QString startupStepLabel() override;
    void setStartStepStatus(const QString& status, const QString& labelText, int step) override;
    void hideStartStepStatus() override;
    void showCriticalError() override;
    void showStartupStep(const QString& caption) override;
    void restoreCursor() override;
    void setStatusPanelText(int panel, const QString& text) override;
    void setTimerCheckMonitoring(bool on) override;
    void showProgress(const QString& caption) override;
    void setProgress(int percent) override;
    void closeProgress() override;
    void refreshPumpStatus(const PumpStatus& status) override;
    void setProgressBarNewVersion(qint64 maximum, qint64 position) override;
    bool balanceIconShown() override;
    void rebuildBalanceRows(const QList<BalanceRow>& rows) override;
    void layoutBalanceRows(const QString& caption, const QList<BalanceRow>& rows) override;
    void setBalanceWindowHeights(int scrollBox, int client) override;
    void applyActivationRecord(const ActivationRecord& record) override;
    void showInitializationWindow(const QString& caption, int fontSize) override;
    void freeInitializationWindow() override;
    void closeFormSeveralPair() override;
    // ---- the hand repairs of shorts
    void setInitializationWindowText(const QString& text) override;
    void loadOpenOrdersGrid(const QString& exchange) override;
    void loadOpenOrdersGridWhenEmpty(const QString& exchange) override;
    void runOnGuiThread(const std::function<void()>& work) override;
    // Queued to the GUI thread: the Stop press (behind a running handler), then the box.
    void stopOnWriteFailure(const QString& text, const QString& caption, bool pressStop) override;
    // The same queued Stop press and box.
    void stopTradingWithBox(const QString& text, const QString& caption) override;
    // Presses Stop while BotRunning is set, otherwise Start, on the GUI thread, and returns once the handler has
    // run; from the GUI thread while a handler processes its events, the press is queued behind it.
    void pressStartStop(bool start) override;
    // TimerWBLog; TimerWBLogPump also when switched on only while the pump strategy is enabled for the exchange.
    void setLogViewTimers(bool on) override;
    void showPumpNowWindow(int height) override;
    // The window shown by showInitializationWindow, or nullptr. GUI thread.
    InitializationWindow* initializationWindow() const { return m_initialization; }

private:
    bool onGuiThread() const;
    // The window a box stands over; nullptr for the screen's middle. GUI thread.
    QWidget* boxOwner() const;
    // Runs f on the GUI thread: directly there, queued from elsewhere.
    void post(std::function<void()> f);
    // The box itself, GUI thread only.
    Answer showBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                   const QStringList& buttonCaptions = {});
    // A question from any thread: `show` runs on the GUI thread and the caller waits for its answer, unless the
    // caller holds a transaction lock, where it gets `underLock` and a log line.
    template <typename T>
    T ask(const QString& caption, T underLock, const std::function<T()>& show);
    // A box from any thread: as ask, except that under a transaction lock a box with OK only is queued.
    Answer box(const QString& text, const QString& caption, Icon icon, Buttons buttons, Answer underLock,
               const QStringList& buttonCaptions = {});

    THomeForm& m_home;
    TFormProgressBar* m_progress = nullptr; // GUI thread
    StartupWindowPort* m_startup = nullptr; // GUI thread
    std::atomic<bool> m_startupRegistered{false};
    std::atomic<bool> m_startupVisible{false};
    Guarded<QString> m_startupLabel;
    std::function<void()> m_criticalError;                           // GUI thread
    std::vector<std::function<void(const PumpStatus&)>> m_pumpViews; // GUI thread
    TFormViewBalance* m_balance = nullptr;                           // GUI thread
    std::vector<std::function<void(const ActivationRecord&)>> m_activationViews; // GUI thread
    std::function<void()> m_pairWindowCloser;                                     // GUI thread
    InitializationWindow* m_initialization = nullptr;                             // GUI thread
    std::function<void(int)> m_pumpNowWindow;                                     // GUI thread
};
