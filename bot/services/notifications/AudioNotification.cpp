#include "services/notifications/AudioNotification.h"

#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <array>

AudioOutput::~AudioOutput() = default;

bool AudioOutput::ended()
{
    return true;
}

SilentAudioOutput::SilentAudioOutput(bool deviceAvailable) : m_deviceAvailable(deviceAvailable) {}

bool SilentAudioOutput::open()
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("open"));
    return m_deviceAvailable;
}

void SilentAudioOutput::play(const QString& file)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("play|") + file);
    m_current = file;
}

void SilentAudioOutput::stop()
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("stop"));
    m_current.clear();
}

qint64 SilentAudioOutput::position()
{
    return 0;
}

qint64 SilentAudioOutput::length()
{
    return 0;
}

bool SilentAudioOutput::ended()
{
    return true;
}

QString SilentAudioOutput::current() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

QStringList SilentAudioOutput::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::atomic<bool> AudioReady{false};
AudioPanelState SettingUnitAudio;

namespace {

SilentAudioOutput g_noDevice(false);
std::atomic<AudioOutput*> g_output{&g_noDevice};
// The layer's lock: one sound at a time, whichever thread asks.
std::mutex g_soundMutex;

struct EventSetting
{
    QStringView event;
    QStringView key;
};

constexpr std::array<EventSetting, 4> EventSettings = {{
    {u"покупка", conf::key::NotificationBuyOrder},
    {u"продажа", conf::key::NotificationSellOrder},
    {u"stoploss", conf::key::NotificationStopLossOrder},
    {u"trailingstop", conf::key::NotificationTrailingStopOrder},
}};

AudioOutput& output()
{
    return *g_output.load(std::memory_order_acquire);
}

} // namespace

void setAudioOutput(AudioOutput* output)
{
    g_output.store(output ? output : &g_noDevice, std::memory_order_release);
}

void AudioNotificationInit()
{
    std::lock_guard lock(g_soundMutex);
    const bool opened = output().open();
    SettingUnitAudio.PanelAudioVisible = opened;
    SettingUnitAudio.lblAudioErrorVisible = !opened;
    AudioReady = opened;
}

void PlayAudioNotification(const QString& Event, bool Test, const QString& File)
{
    if (!AudioReady)
        return;
    QString file = File;
    if (!Test) {
        file.clear();
        for (const EventSetting& setting : EventSettings) {
            if (setting.event == Event)
                file = GetConfValue(conf::section::audio_notification, setting.key, u"");
        }
    }
    std::lock_guard lock(g_soundMutex);
    output().stop();
    if (!file.isEmpty())
        output().play(file);
}

void StopAudioNotification()
{
    std::lock_guard lock(g_soundMutex);
    output().stop();
}

qint64 AudioNotificationPosition()
{
    return output().position();
}

qint64 AudioNotificationLength()
{
    return output().length();
}

bool AudioNotificationEnded()
{
    return output().ended();
}
