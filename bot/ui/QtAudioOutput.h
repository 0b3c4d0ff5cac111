#pragma once
// The sound of the program: Qt Multimedia's media player on the default output device. The player lives on the
// GUI thread; calls from other threads are posted there (play, stop) or wait for it (open, position, length), so
// a worker never touches the player itself. Built on the GUI thread.

#include "services/notifications/AudioNotification.h"

#include <QtCore/qobject.h>

#include <atomic>

class QAudioOutput;
class QMediaPlayer;

class QtAudioOutput final : public QObject, public AudioOutput
{
public:
    explicit QtAudioOutput(QObject* parent = nullptr);
    ~QtAudioOutput() override;

    // False when the system has no default output device (no sound server).
    bool open() override;
    void play(const QString& file) override;
    void stop() override;
    qint64 position() override;
    qint64 length() override;
    // The player is not playing: the sound ended, was stopped, or could not be opened.
    bool ended() override;

    // How many sounds have played to their end since the output was opened.
    int finishedCount() const { return m_finished.load(); }

private:
    template <typename Result, typename Work> Result onGuiThread(Work work);

    QAudioOutput* m_audio = nullptr;
    QMediaPlayer* m_player = nullptr;
    std::atomic<int> m_finished{0};
};
