#pragma once
// Sounds of buy, sell, stop-loss and trailing-stop events and the settings window's previews: one sound at a time
// on the default output device. The output sits behind AudioOutput: the window library installs the Qt backend at
// start, tests use the silent one. Any thread may call; the layer's lock guards the current sound, and the Qt
// backend hands the work to the GUI thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <atomic>
#include <mutex>

class AudioOutput
{
public:
    virtual ~AudioOutput();
    // Opens the default output device; false when there is none.
    virtual bool open() = 0;
    // Plays the file from its start in place of the current sound. A file that cannot be opened or decoded plays
    // nothing, and nothing is reported.
    virtual void play(const QString& file) = 0;
    // Stops and releases the current sound; the output stays open.
    virtual void stop() = 0;
    // Position and length of the current sound in ms; 0 when there is none.
    virtual qint64 position() = 0;
    virtual qint64 length() = 0;
    // The current sound has played to its end, or there is none. A file still loading has not ended (its position
    // and length both read 0 then). A backend that cannot tell plays nothing that lasts: true.
    virtual bool ended();
};

// No sound at all: it remembers what it was asked, for tests. Any thread: one mutex guards the record.
class SilentAudioOutput final : public AudioOutput
{
public:
    explicit SilentAudioOutput(bool deviceAvailable = true);
    bool open() override;
    void play(const QString& file) override;
    void stop() override;
    qint64 position() override;
    qint64 length() override;
    // Nothing sounds, so every sound has ended at once.
    bool ended() override;

    // The file playing now ("" when none) and every call so far: "open", "play|<file>", "stop".
    QString current() const;
    QStringList calls() const;

private:
    mutable std::mutex m_mutex;
    bool m_deviceAvailable;
    QString m_current;
    QStringList m_calls;
};

// The output of the program; a silent one without a device until the window library installs its backend. The
// installed output outlives every caller; nullptr restores the default.
void setAudioOutput(AudioOutput* output);

// The audio output was opened at start-up; callers test it before they play a sound.
extern std::atomic<bool> AudioReady;

// The settings window's sound controls that follow AudioReady: the sound panel and the audio error label.
struct AudioPanelState
{
    std::atomic<bool> PanelAudioVisible{true};
    std::atomic<bool> lblAudioErrorVisible{false};
};
extern AudioPanelState SettingUnitAudio;

// Opens the output once at start-up (after the windows exist) and sets AudioReady and the window's controls. A
// missing device keeps the user's sound choices: AudioReady false already silences every caller.
void AudioNotificationInit();

// Test: plays File (the window's preview). Otherwise plays the file of [audio_notification] for the Event
// ("покупка", "продажа", "stoploss", "trailingstop"); an event without a file, or an unknown one, stops the
// current sound and plays nothing. Nothing plays while AudioReady is false.
void PlayAudioNotification(const QString& Event, bool Test, const QString& File);

// For the settings window: its stop buttons, and its timer that sees a preview end.
void StopAudioNotification();
qint64 AudioNotificationPosition();
qint64 AudioNotificationLength();
// The current sound has ended, or there is none (a preview's end).
bool AudioNotificationEnded();
