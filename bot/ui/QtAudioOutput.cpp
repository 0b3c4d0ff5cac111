/*
 * Plays one sound at a time through a media player that is created by the first successful open().
 * Each call is carried to the thread this object lives in: play and stop are posted without
 * waiting, the questions wait for their answer. Posted calls keep their order, so a worker's
 * play() runs before the position() it asks next.
 */
#include "ui/QtAudioOutput.h"

#include "ui/OffGuiWork.h"

#include <QtCore/qthread.h>
#include <QtCore/qurl.h>
#include <QtMultimedia/qaudiodevice.h>
#include <QtMultimedia/qaudiooutput.h>
#include <QtMultimedia/qmediadevices.h>
#include <QtMultimedia/qmediaplayer.h>

QtAudioOutput::QtAudioOutput(QObject* parent) : QObject(parent) {}

QtAudioOutput::~QtAudioOutput() = default;

template <typename Result, typename Work> Result QtAudioOutput::onGuiThread(Work work)
{
    if (QThread::currentThread() == thread())
        return work();
    // Let go by the program's end, the result stays Result{}.
    Result result{};
    uiwork::awaitOnGuiThread(this, [&] { result = work(); }, uiwork::programEnding);
    return result;
}

bool QtAudioOutput::open()
{
    return onGuiThread<bool>([this] {
        // A repeated open keeps the player. Without a device nothing is created, so a later call
        // tries afresh.
        if (m_player)
            return true;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        m_audio = new QAudioOutput(device, this);
        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(m_audio);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                ++m_finished;
        });
        return true;
    });
}

void QtAudioOutput::play(const QString& file)
{
    // Runs at once on the object's own thread, otherwise queued; the file name is captured by
    // value because the caller may have returned by then.
    QMetaObject::invokeMethod(this, [this, file] {
        if (!m_player)
            return;
        // Stopping resets the position, so the same file played again starts from its beginning.
        m_player->stop();
        m_player->setSource(QUrl::fromLocalFile(file));
        m_player->play();
    });
}

void QtAudioOutput::stop()
{
    QMetaObject::invokeMethod(this, [this] {
        if (!m_player)
            return;
        m_player->stop();
        m_player->setSource(QUrl());
    });
}

qint64 QtAudioOutput::position()
{
    return onGuiThread<qint64>([this] { return m_player ? m_player->position() : qint64{0}; });
}

qint64 QtAudioOutput::length()
{
    return onGuiThread<qint64>([this] { return m_player ? m_player->duration() : qint64{0}; });
}

bool QtAudioOutput::ended()
{
    // True without a player as well; a paused player would also count as ended.
    return onGuiThread<bool>([this] { return !m_player || m_player->playbackState() != QMediaPlayer::PlayingState; });
}
