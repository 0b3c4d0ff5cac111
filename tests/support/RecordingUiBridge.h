#pragma once
// A UiBridge for tests: records every call in order and answers questions from a script.
// Any thread may call it; one mutex guards the record. Installs itself for its lifetime.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "services/views/UiBridge.h"

class RecordingUiBridge final : public UiBridge
{
public:
    RecordingUiBridge();
    ~RecordingUiBridge() override;

    void messageBox(const QString& text, const QString& caption, Icon icon) override;
    bool askYesNo(const QString& text, const QString& caption, Icon icon) override;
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
    // Ok and YesNo are recorded and answered as messageBox and askYesNo; YesNoAbort as "buttonBox".
    Answer buttonBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                     const QStringList& buttonCaptions = {}) override;
    CheckedAnswer checkBoxButtonBox(const QString& text, const QString& caption, Icon icon,
                                    const QStringList& buttonCaptions, const QString& checkCaption,
                                    const CheckBoxLayout& layout = {}) override;
    bool balanceIconShown() override;
    void rebuildBalanceRows(const QList<BalanceRow>& rows) override;
    void layoutBalanceRows(const QString& caption, const QList<BalanceRow>& rows) override;
    void setBalanceWindowHeights(int scrollBox, int client) override;
    void applyActivationRecord(const ActivationRecord& record) override;
    void showInitializationWindow(const QString& caption, int fontSize) override;
    void freeInitializationWindow() override;
    void closeFormSeveralPair() override;
    // Recorded, then the work runs at once on the caller's thread.
    void runOnGuiThread(const std::function<void()>& work) override;
    void pressStartStop(bool start) override;
    void setLogViewTimers(bool on) override;
    void stopOnWriteFailure(const QString& text, const QString& caption, bool pressStop) override;
    void stopTradingWithBox(const QString& text, const QString& caption) override;
    void loadOpenOrdersGridWhenEmpty(const QString& exchange) override;
    // ---- the hand repairs of shorts: "setInitializationWindowText|<text>".
    void setInitializationWindowText(const QString& text) override;
    // ---- the pump status window: "showPumpNowWindow|<height>".
    void showPumpNowWindow(int height) override;

    // Script: answers for the next questions (then "No"), the start-up window's state and step label.
    void queueAnswer(bool yes);
    // Answers for the next check-box boxes (then Closed, unticked).
    void queueCheckedAnswer(CheckedAnswer answer);
    // Answers for the next Yes/No/Abort boxes (then Closed).
    void queueButtonAnswer(Answer answer);

    // What each box showed beyond its recorded line, in the order of the boxes: the call's name, its caption, icon
    // and button captions, and the check box's layout (check-box boxes only).
    struct Box
    {
        QString call;
        QString caption;
        Icon icon = Icon::None;
        QStringList buttonCaptions;
        std::optional<CheckBoxLayout> layout;
    };
    QList<Box> boxes() const;
    void setStartupWindowVisible(bool visible);
    void setStartupStepLabel(const QString& label);
    // Runs after each recorded switch of the heartbeat timer (on the caller's thread), e.g. to stop the bot.
    void setTimerSwitchAction(std::function<void(bool on)> action);
    // Runs after each recorded press of Start or Stop (on the caller's thread), e.g. to flip BotRunning.
    void setPressAction(std::function<void()> action);
    // The answer of balanceIconShown (false until set).
    void setBalanceIconShown(bool shown);
    // The rows of the last rebuildBalanceRows and of the last layoutBalanceRows.
    QList<BalanceRow> builtBalanceRows() const;
    QList<BalanceRow> laidOutBalanceRows() const;

    // Every call so far, one line each: "messageBox|<caption>|<text>", "askYesNo|<caption>|<text>",
    // "setStartStepStatus|<status>|<label>|<step>", "hideStartStepStatus", "showCriticalError",
    // "showStartupStep|<caption>" (which also becomes the step label), "restoreCursor",
    // "setStatusPanelText|<panel>|<text>", "setTimerCheckMonitoring|<true or false>", "showProgress|<caption>",
    // "setProgress|<percent>", "closeProgress", "refreshPumpStatus|<pumpExchange>|<enabled>|<tempDisabled>" (0/1),
    // "setProgressBarNewVersion|<maximum>|<position>", "rebuildBalanceRows|<row count>",
    // "layoutBalanceRows|<caption>", "setBalanceWindowHeights|<scroll box>|<client>",
    // "checkBoxButtonBox|<caption>|<text>|<button captions joined by \";\">|<check box caption>",
    // "buttonBox|<caption>|<text>|<button captions joined by \";\">" (Yes/No/Abort boxes),
    // "applyActivationRecord|<exchange>|<parts present among settingsView, adaptation, apiKeys, joined by \",\">"
    // (never the texts: the record may carry a secret), "showInitializationWindow|<caption>|<font size>",
    // "freeInitializationWindow", "closeFormSeveralPair", "runOnGuiThread", "pressStartStop|<start or stop>",
    // "setLogViewTimers|<on>" with on "1" or "0",
    // "stopOnWriteFailure|<pressStop 1 or 0>|<caption>|<text>", "stopTradingWithBox|<caption>|<text>",
    // "loadOpenOrdersGridWhenEmpty|<exchange>".
    QStringList calls() const;
    int count(const QString& callName) const;
    void clear();

private:
    void record(const QString& line);
    void recordBox(const QString& line, Box box);
    // The front of a script, taken under the lock; `none` when the script is used up.
    template <typename T>
    T nextAnswer(std::deque<T>& script, T none)
    {
        std::lock_guard lock(m_mutex);
        if (script.empty())
            return none;
        T answer = script.front();
        script.pop_front();
        return answer;
    }

    mutable std::mutex m_mutex;
    QStringList m_calls;
    std::deque<bool> m_answers;
    std::deque<CheckedAnswer> m_checkedAnswers;
    std::deque<Answer> m_buttonAnswers;
    QList<Box> m_boxes;
    bool m_startupVisible = false;
    QString m_startupLabel;
    std::function<void(bool)> m_timerAction;
    std::function<void()> m_pressAction;
    bool m_balanceIconShown = false;
    QList<BalanceRow> m_builtRows;
    QList<BalanceRow> m_laidOutRows;
};
