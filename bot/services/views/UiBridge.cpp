#include "services/views/UiBridge.h"

#include "services/HardStop.h"
#include "services/Hooks.h"

#include <atomic>
#include <cstdio>

UiBridge::~UiBridge() = default;

void UiBridge::showStartupStep(const QString&) {}
void UiBridge::setStatusPanelText(int, const QString&) {}
void UiBridge::setTimerCheckMonitoring(bool) {}

void UiBridge::stopOnWriteFailure(const QString& text, const QString& caption, bool)
{
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void UiBridge::stopTradingWithBox(const QString& text, const QString& caption)
{
    UiBridge::stopOnWriteFailure(text, caption, true);
}

UiBridge::Answer UiBridge::buttonBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                                     const QStringList&)
{
    switch (buttons) {
    case Buttons::Ok:
        messageBox(text, caption, icon);
        return Answer::Ok;
    case Buttons::YesNo:
        return askYesNo(text, caption, icon) ? Answer::Yes : Answer::No;
    case Buttons::YesNoAbort:
        break;
    }
    return Answer::Closed;
}

UiBridge::CheckedAnswer UiBridge::checkBoxButtonBox(const QString&, const QString&, Icon, const QStringList&,
                                                    const QString&, const CheckBoxLayout&)
{
    return {};
}

void UiBridge::damagedRecordQuestion(const QString& text, const QString& caption, const std::function<void()>& onYes,
                                     int exitStatus)
{
    if (askYesNo(text, caption, Icon::Question) && onYes)
        onYes();
    TerminateBot(exitStatus);
}

namespace {

class SilentUiBridge final : public UiBridge
{
public:
    void messageBox(const QString&, const QString&, Icon) override {}
    bool askYesNo(const QString&, const QString&, Icon) override { return false; }
    bool startupWindowVisible() override { return false; }
    QString startupStepLabel() override { return {}; }
    void setStartStepStatus(const QString&, const QString&, int) override {}
    void hideStartStepStatus() override {}
    void showCriticalError() override {}
};

SilentUiBridge g_silent;
std::atomic<UiBridge*> g_bridge{&g_silent};

} // namespace

UiBridge& uiBridge()
{
    return *g_bridge.load(std::memory_order_acquire);
}

void setUiBridge(UiBridge* bridge)
{
    g_bridge.store(bridge ? bridge : &g_silent, std::memory_order_release);
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks = hookroll::enrol("UiBridge", [] { return g_bridge.load() != &g_silent; });

} // namespace
