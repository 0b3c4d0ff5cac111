#include "RecordingUiBridge.h"

#include "exchanges/ActivationRecord.h"

RecordingUiBridge::RecordingUiBridge()
{
    setUiBridge(this);
}

RecordingUiBridge::~RecordingUiBridge()
{
    setUiBridge(nullptr);
}

void RecordingUiBridge::record(const QString& line)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(line);
}

void RecordingUiBridge::messageBox(const QString& text, const QString& caption, Icon icon)
{
    recordBox(QStringLiteral("messageBox|") + caption + u'|' + text,
              {QStringLiteral("messageBox"), caption, icon, {}, std::nullopt});
}

bool RecordingUiBridge::askYesNo(const QString& text, const QString& caption, Icon icon)
{
    recordBox(QStringLiteral("askYesNo|") + caption + u'|' + text,
              {QStringLiteral("askYesNo"), caption, icon, {}, std::nullopt});
    return nextAnswer(m_answers, false);
}

bool RecordingUiBridge::startupWindowVisible()
{
    std::lock_guard lock(m_mutex);
    return m_startupVisible;
}

QString RecordingUiBridge::startupStepLabel()
{
    std::lock_guard lock(m_mutex);
    return m_startupLabel;
}

void RecordingUiBridge::setStartStepStatus(const QString& status, const QString& labelText, int step)
{
    record(QStringLiteral("setStartStepStatus|") + status + u'|' + labelText + u'|' + QString::number(step));
}

void RecordingUiBridge::hideStartStepStatus()
{
    record(QStringLiteral("hideStartStepStatus"));
}

void RecordingUiBridge::showCriticalError()
{
    record(QStringLiteral("showCriticalError"));
}

void RecordingUiBridge::showStartupStep(const QString& caption)
{
    record(QStringLiteral("showStartupStep|") + caption);
    std::lock_guard lock(m_mutex);
    m_startupLabel = caption;
}

void RecordingUiBridge::restoreCursor()
{
    record(QStringLiteral("restoreCursor"));
}

void RecordingUiBridge::setStatusPanelText(int panel, const QString& text)
{
    record(QStringLiteral("setStatusPanelText|") + QString::number(panel) + u'|' + text);
}

void RecordingUiBridge::setTimerCheckMonitoring(bool on)
{
    record(QStringLiteral("setTimerCheckMonitoring|") + (on ? QStringLiteral("true") : QStringLiteral("false")));
    std::function<void(bool)> action;
    {
        std::lock_guard lock(m_mutex);
        action = m_timerAction;
    }
    if (action)
        action(on);
}

void RecordingUiBridge::setTimerSwitchAction(std::function<void(bool on)> action)
{
    std::lock_guard lock(m_mutex);
    m_timerAction = std::move(action);
}

void RecordingUiBridge::queueAnswer(bool yes)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(yes);
}

void RecordingUiBridge::setStartupWindowVisible(bool visible)
{
    std::lock_guard lock(m_mutex);
    m_startupVisible = visible;
}

void RecordingUiBridge::setStartupStepLabel(const QString& label)
{
    std::lock_guard lock(m_mutex);
    m_startupLabel = label;
}

QStringList RecordingUiBridge::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

int RecordingUiBridge::count(const QString& callName) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const QString& call : m_calls) {
        if (call == callName || call.startsWith(callName + u'|'))
            ++n;
    }
    return n;
}

void RecordingUiBridge::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_boxes.clear();
}

void RecordingUiBridge::showProgress(const QString& caption)
{
    record(QStringLiteral("showProgress|") + caption);
}

void RecordingUiBridge::setProgress(int percent)
{
    record(QStringLiteral("setProgress|") + QString::number(percent));
}

void RecordingUiBridge::closeProgress()
{
    record(QStringLiteral("closeProgress"));
}

void RecordingUiBridge::refreshPumpStatus(const PumpStatus& status)
{
    record(QStringLiteral("refreshPumpStatus|%1|%2|%3")
               .arg(int(status.pumpExchange))
               .arg(int(status.enabled))
               .arg(int(status.tempDisabled)));
}

void RecordingUiBridge::setProgressBarNewVersion(qint64 maximum, qint64 position)
{
    record(QStringLiteral("setProgressBarNewVersion|%1|%2").arg(maximum).arg(position));
}

UiBridge::Answer RecordingUiBridge::buttonBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                                              const QStringList& buttonCaptions)
{
    if (buttons != Buttons::YesNoAbort) {
        const Answer answer = UiBridge::buttonBox(text, caption, icon, buttons);
        std::lock_guard lock(m_mutex);
        m_boxes.back().buttonCaptions = buttonCaptions;
        return answer;
    }
    recordBox(QStringLiteral("buttonBox|") + caption + u'|' + text + u'|' + buttonCaptions.join(u';'),
              {QStringLiteral("buttonBox"), caption, icon, buttonCaptions, std::nullopt});
    return nextAnswer(m_buttonAnswers, Answer::Closed);
}

void RecordingUiBridge::queueButtonAnswer(Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_buttonAnswers.push_back(answer);
}

QList<RecordingUiBridge::Box> RecordingUiBridge::boxes() const
{
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

void RecordingUiBridge::recordBox(const QString& line, Box box)
{
    record(line);
    std::lock_guard lock(m_mutex);
    m_boxes.append(std::move(box));
}

UiBridge::CheckedAnswer RecordingUiBridge::checkBoxButtonBox(const QString& text, const QString& caption, Icon icon,
                                                             const QStringList& buttonCaptions,
                                                             const QString& checkCaption, const CheckBoxLayout& layout)
{
    recordBox(QStringLiteral("checkBoxButtonBox|") + caption + u'|' + text + u'|' + buttonCaptions.join(u';') + u'|' +
                  checkCaption,
              {QStringLiteral("checkBoxButtonBox"), caption, icon, buttonCaptions, layout});
    return nextAnswer(m_checkedAnswers, CheckedAnswer{});
}

void RecordingUiBridge::queueCheckedAnswer(CheckedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_checkedAnswers.push_back(answer);
}

bool RecordingUiBridge::balanceIconShown()
{
    std::lock_guard lock(m_mutex);
    return m_balanceIconShown;
}

void RecordingUiBridge::setBalanceIconShown(bool shown)
{
    std::lock_guard lock(m_mutex);
    m_balanceIconShown = shown;
}

void RecordingUiBridge::rebuildBalanceRows(const QList<BalanceRow>& rows)
{
    record(QStringLiteral("rebuildBalanceRows|%1").arg(rows.size()));
    std::lock_guard lock(m_mutex);
    m_builtRows = rows;
}

void RecordingUiBridge::layoutBalanceRows(const QString& caption, const QList<BalanceRow>& rows)
{
    record(QStringLiteral("layoutBalanceRows|") + caption);
    std::lock_guard lock(m_mutex);
    m_laidOutRows = rows;
}

void RecordingUiBridge::setBalanceWindowHeights(int scrollBox, int client)
{
    record(QStringLiteral("setBalanceWindowHeights|%1|%2").arg(scrollBox).arg(client));
}

void RecordingUiBridge::applyActivationRecord(const ActivationRecord& activation)
{
    QStringList parts;
    if (activation.settingsView)
        parts.append(QStringLiteral("settingsView"));
    if (activation.adaptation)
        parts.append(QStringLiteral("adaptation"));
    if (activation.apiKeys)
        parts.append(QStringLiteral("apiKeys"));
    record(QStringLiteral("applyActivationRecord|") + activation.exchange + u'|' + parts.join(u','));
}

void RecordingUiBridge::showInitializationWindow(const QString& caption, int fontSize)
{
    record(QStringLiteral("showInitializationWindow|%1|%2").arg(caption).arg(fontSize));
}

void RecordingUiBridge::freeInitializationWindow()
{
    record(QStringLiteral("freeInitializationWindow"));
}

void RecordingUiBridge::closeFormSeveralPair()
{
    record(QStringLiteral("closeFormSeveralPair"));
}

void RecordingUiBridge::setLogViewTimers(bool on)
{
    record(QStringLiteral("setLogViewTimers|%1").arg(on ? 1 : 0));
}

void RecordingUiBridge::stopOnWriteFailure(const QString& text, const QString& caption, bool pressStop)
{
    record(QStringLiteral("stopOnWriteFailure|%1|").arg(pressStop ? 1 : 0) + caption + u'|' + text);
}

void RecordingUiBridge::stopTradingWithBox(const QString& text, const QString& caption)
{
    record(QStringLiteral("stopTradingWithBox|") + caption + u'|' + text);
}

void RecordingUiBridge::loadOpenOrdersGridWhenEmpty(const QString& exchange)
{
    record(QStringLiteral("loadOpenOrdersGridWhenEmpty|") + exchange);
}

void RecordingUiBridge::pressStartStop(bool start)
{
    record(QStringLiteral("pressStartStop|") + (start ? QStringLiteral("start") : QStringLiteral("stop")));
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        action = m_pressAction;
    }
    if (action)
        action();
}

void RecordingUiBridge::setPressAction(std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_pressAction = std::move(action);
}

QList<UiBridge::BalanceRow> RecordingUiBridge::builtBalanceRows() const
{
    std::lock_guard lock(m_mutex);
    return m_builtRows;
}

QList<UiBridge::BalanceRow> RecordingUiBridge::laidOutBalanceRows() const
{
    std::lock_guard lock(m_mutex);
    return m_laidOutRows;
}

void RecordingUiBridge::runOnGuiThread(const std::function<void()>& work)
{
    record(QStringLiteral("runOnGuiThread"));
    work();
}

void RecordingUiBridge::setInitializationWindowText(const QString& text)
{
    record(QStringLiteral("setInitializationWindowText|") + text);
}

void RecordingUiBridge::showPumpNowWindow(int height)
{
    record(QStringLiteral("showPumpNowWindow|%1").arg(height));
}
