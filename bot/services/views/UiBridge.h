#pragma once
// How engine code reaches the windows without linking them: the window library installs the real bridge at
// start, tests install a recording fake, and until then a silent bridge answers (no boxes, "No" to questions,
// no start-up window). Any thread may call; the real bridge hands each call to the GUI thread and waits.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct ActivationRecord;

// The buttons of a box (UiBridge::Buttons).
enum class BoxButtons { Ok, YesNo, YesNoAbort };

// Where the check box of a check-box box sits and how the box starts (UiBridge::CheckBoxLayout): the dialog's height,
// the check box's top (it stands at left 8 and is as wide as the dialog), whether it starts ticked, and the buttons
// (Yes, No, Abort; Yes and No; OK). The default is the download-source dialog's.
struct BoxCheckLayout
{
    int height = 160;
    int checkTop = 100;
    bool checked = true;
    BoxButtons buttons = BoxButtons::YesNoAbort;

    friend bool operator==(const BoxCheckLayout&, const BoxCheckLayout&) = default;
};

class UiBridge
{
public:
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~UiBridge();

    // A message box owned by the main window; returns when the user has closed it.
    virtual void messageBox(const QString& text, const QString& caption, Icon icon) = 0;
    // A Yes/No box owned by the main window; true for Yes.
    virtual bool askYesNo(const QString& text, const QString& caption, Icon icon) = 0;

    // The start-up window TFormFAQStatus: whether it is shown, the caption of its step label, the OK/ERR mark
    // after that caption with the gauge at step x 5 %, and hiding both marks.
    virtual bool startupWindowVisible() = 0;
    virtual QString startupStepLabel() = 0;
    virtual void setStartStepStatus(const QString& status, const QString& labelText, int step) = 0;
    virtual void hideStartStepStatus() = 0;

    // Opens the critical-error window, which counts down and restarts the program.
    virtual void showCriticalError() = 0;

    // Sets the caption of the start-up window's step label and lets the windows repaint. Nothing by default.
    virtual void showStartupStep(const QString& caption);
    // Sets the screen cursor back to the default arrow (a window's wait cursor must not stay over a box).
    // Nothing by default.
    virtual void restoreCursor() {}
    // The text of a panel of the main window's status bar (panel 2: the outcome of the last backup). The base
    // shows nothing.
    virtual void setStatusPanelText(int panel, const QString& text);
    // Switches the main window's heartbeat timer TimerCheckMonitoring on or off. Silent unless a bridge drives it.
    virtual void setTimerCheckMonitoring(bool on);

    // The progress window TFormProgressBar, shown not modal. `caption` empty keeps the caption the caller set.
    // setProgress moves the gauge (0..100) and lets the windows repaint with user input held back, so that no
    // window action runs inside the routine that reports. Nothing by default.
    virtual void showProgress(const QString& caption) { (void)caption; }
    virtual void setProgress(int percent) { (void)percent; }
    virtual void closeProgress() {}

    // The pump status controls of the pair window and the "Лог (Pump)" tab: `pumpExchange` false hides the panel
    // and names the one exchange with the pump strategy; otherwise `enabled` gives "НАСТРОЕНО" / "НЕ НАСТРОЕНО" and
    // `tempDisabled` the check mark. Nothing by default.
    struct PumpStatus
    {
        bool pumpExchange = false;
        bool enabled = false;
        bool tempDisabled = false;
    };
    virtual void refreshPumpStatus(const PumpStatus& status) { (void)status; }

    // The main window's download gauge ProgressBarNewVersion: its maximum (the expected bytes) and position (the
    // bytes so far). Nothing by default.
    virtual void setProgressBarNewVersion(qint64 maximum, qint64 position)
    {
        (void)maximum;
        (void)position;
    }

    // A box with the given buttons owned by the main window; the button pressed (Closed when the box was closed
    // without one). `buttonCaptions` name the buttons in their order (a missing one keeps its standard text; the
    // scenario choice captions Yes, No, Abort "1", "2", "3"). The base answers through messageBox and askYesNo,
    // Closed for Yes/No/Abort.
    using Buttons = BoxButtons;
    enum class Answer { Closed, Ok, Yes, No, Abort };
    virtual Answer buttonBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                             const QStringList& buttonCaptions = {});

    // A box with the buttons of `layout` captioned `buttonCaptions` (in their order) and, below the text, a check
    // box `checkCaption`: the button pressed (Closed when the box was closed without one) and whether the check box
    // was ticked then. The base answers Closed.
    struct CheckedAnswer
    {
        Answer answer = Answer::Closed;
        bool checked = false;
    };
    using CheckBoxLayout = BoxCheckLayout;
    virtual CheckedAnswer checkBoxButtonBox(const QString& text, const QString& caption, Icon icon,
                                            const QStringList& buttonCaptions, const QString& checkCaption,
                                            const CheckBoxLayout& layout = {});

    // The damaged-record question of the database-error path, handed over whole: asks `text` Yes/No, runs `onYes`
    // on Yes, then ends the program with `exitStatus`. The base asks through askYesNo on the caller's thread.
    [[noreturn]] virtual void damagedRecordQuestion(const QString& text, const QString& caption,
                                                    const std::function<void()>& onYes, int exitStatus);

    // The current-balance window TFormViewBalance. One row per currency: its code label, its two amounts and, when
    // `icon` names a picture file, the picture "img_" + currency; `top` is where the code label stands.
    struct BalanceRow
    {
        QString currency;
        QString icon;
        int top = 0;
        bool visible = true;

        friend bool operator==(const BalanceRow&, const BalanceRow&) = default;
    };
    // Whether the main window's balance icon ImgBalanceIco shows (the rows get pictures only then). No by default.
    virtual bool balanceIconShown() { return false; }
    // Removes the rows of the previous build (Tag 1; the design-time row stays) and creates these. Nothing by default.
    virtual void rebuildBalanceRows(const QList<BalanceRow>& rows) { (void)rows; }
    // The window caption and where each row of the build stands (by currency; `icon` is not read). Nothing by default.
    virtual void layoutBalanceRows(const QString& caption, const QList<BalanceRow>& rows)
    {
        (void)caption;
        (void)rows;
    }
    // The heights of the scroll box ScrollBoxViewBalance and of the window's client area. Nothing by default.
    virtual void setBalanceWindowHeights(int scrollBox, int client)
    {
        (void)scrollBox;
        (void)client;
    }

    // The exchange activation's record (exchanges/ActivationRecord.h): each window that exists applies its part.
    // Nothing by default.
    virtual void applyActivationRecord(const ActivationRecord& record) { (void)record; }
    // The small window InitializationWindow, shown with this caption and label font size while an activation or
    // the manual pair refresh runs outside start-up, and freed after it. Nothing by default.
    virtual void showInitializationWindow(const QString& caption, int fontSize)
    {
        (void)caption;
        (void)fontSize;
    }
    virtual void freeInitializationWindow() {}
    // Closes the pair settings window TFormSeveralPair. Nothing by default.
    virtual void closeFormSeveralPair() {}
    // Reloads the main window's open-orders grid from OPENORDERS of `exchange`. On the GUI thread it runs at once
    // and throws what the reload throws; from another thread the requests are coalesced into one queued reload
    // whose failure the window logs. Nothing by default.
    virtual void loadOpenOrdersGrid(const QString& exchange) { (void)exchange; }
    // The same reload, made only while the grid shows no rows (the trading run's refill of an empty grid).
    virtual void loadOpenOrdersGridWhenEmpty(const QString& exchange) { (void)exchange; }
    // Runs `work` on the GUI thread and returns once it has run. The caller holds no transaction lock (the GUI
    // thread may be waiting for it). The base runs it at once on the caller's thread.
    virtual void runOnGuiThread(const std::function<void()>& work) { work(); }
    // Presses the main window's Start button (`start`) or its Stop button; a press that finds the bot already so
    // when its turn comes does nothing (a page's second press while the first still runs). Returns once it has run.
    // Called by the web server's command and the auto-update. Nothing by default.
    virtual void pressStartStop(bool start) { (void)start; }
    // The database or the day log cannot be written: presses the main window's Stop button when `pressStop`, then
    // shows `text` as an error box. Returns at once (the caller may hold a transaction or be the log thread). The
    // base writes the text to stderr: with no window, the user must still learn why trading stopped.
    virtual void stopOnWriteFailure(const QString& text, const QString& caption, bool pressStop);
    // The exchange keeps refusing the API key: presses the main window's Stop button, then shows `text` as an error
    // box. Returns at once. The base writes the text to stderr, as stopOnWriteFailure does.
    virtual void stopTradingWithBox(const QString& text, const QString& caption);
    // Switches the main window's two log-view timers (TimerWBLog, TimerWBLogPump) on or off; queued from other
    // threads. Nothing by default.
    virtual void setLogViewTimers(bool on) { (void)on; }

    // ---- the hand repairs of shorts
    // The label text of the window shown by showInitializationWindow, repainted at once. Nothing by default.
    virtual void setInitializationWindowText(const QString& text) { (void)text; }

    // ---- the pump status window
    // The pump status window TFormPumpNow takes `height` pixels (0: keeps its height), moves to the screen's left
    // edge with its bottom on the work area's bottom, and shows itself, not modal. Nothing by default.
    virtual void showPumpNowWindow(int height) { (void)height; }
};

// The installed bridge (the silent one until setUiBridge is called).
UiBridge& uiBridge();
// Installs a bridge that outlives every caller; nullptr restores the silent one.
void setUiBridge(UiBridge* bridge);
