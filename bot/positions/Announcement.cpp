/*
 * Sends one text through up to two messengers in turn and then plays the sound. announce works on
 * a copy of the senders, and sendOne catches what a send throws and turns it into text for
 * onFailure or the log, so a failed VK send does not keep Telegram or the sound from following.
 */
#include "positions/Announcement.h"

#include <exception>
#include <mutex>

#include "services/Globals.h"
#include "services/log/Log.h"
#include "services/notifications/AudioNotification.h"
#include "services/notifications/Messengers.h"

namespace {

std::mutex sendersMutex;
AnnouncementSenders installedSenders;

// Returning a copy releases the mutex before a send starts, so a slow messenger does not block
// setAnnouncementSenders.
AnnouncementSenders senders()
{
    std::lock_guard lock(sendersMutex);
    AnnouncementSenders result = installedSenders;
    if (!result.vk)
        result.vk = [](const QString& text) { return SendMessageVK(text); };
    if (!result.telegram)
        result.telegram = [](const QString& text) { return SendMessageTelegram(text, 1); };
    return result;
}

QString failureText(std::exception_ptr failure)
{
    try {
        // Rethrowing sorts the failure by type; one of unknown type gives an empty text.
        std::rethrow_exception(failure);
    } catch (const messengers::SendError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return {};
    }
}

void sendOne(const Announcement& a, const std::function<QString(const QString&)>& send)
{
    try {
        const QString reply = send(a.text);
        if (a.storeReply)
            NotificationReply.set(reply);
        // Still inside the try: an exception from logReply is reported like a failed send, with
        // the reply already stored.
        if (a.logReply)
            a.logReply(reply);
    } catch (...) {
        const QString failure = failureText(std::current_exception());
        if (a.onFailure) {
            a.onFailure(failure);
            return;
        }
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
        WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: процедура: ") + a.routine + QStringLiteral("%1"),
                     logstyle::Error, {failure});
    }
}

} // namespace

void announce(const Announcement& announcement)
{
    const AnnouncementSenders send = senders();
    if (announcement.vk)
        sendOne(announcement, send.vk);
    if (announcement.telegram)
        sendOne(announcement, send.telegram);
    if (!announcement.soundEvent.isEmpty() && AudioReady)
        PlayAudioNotification(announcement.soundEvent, false, {});
}

void setAnnouncementSenders(AnnouncementSenders senders)
{
    std::lock_guard lock(sendersMutex);
    installedSenders = std::move(senders);
}
