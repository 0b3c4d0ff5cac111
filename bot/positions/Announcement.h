#pragma once
// The one announcement step of the position and pump routines: the message by VK and by Telegram (mode 1) as the
// pair's switches say, each reply kept and logged as the calling routine wants, each send in its own guard, then
// the event's sound. Runs on the calling thread.

#include <QtCore/qstring.h>

#include <functional>

struct Announcement
{
    QString text;
    bool vk = false;       // the pair's VK switch of the event
    bool telegram = false; // the pair's Telegram switch of the event
    // The reply is kept in NotificationReply; false: the caller keeps it to itself (the global stays untouched).
    bool storeReply = true;
    // Logs one reply as the calling routine does (the reply is an outside fragment); empty: not logged.
    std::function<void(const QString& reply)> logReply;
    // A send that raised: the routine's internal-error lines with the failure text (an outside fragment). Empty:
    // "ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе" and "ВНУТРЕННЯЯ ОШИБКА: процедура: " + routine + the text.
    std::function<void(const QString& failure)> onFailure;
    QString routine;
    // The event word of the sound ("покупка", "продажа", "stoploss", "trailingstop"); empty: no sound.
    QString soundEvent;
};

void announce(const Announcement& announcement);

// The senders the step uses; tests put their own in place. Empty members restore the messengers' own.
struct AnnouncementSenders
{
    std::function<QString(const QString& text)> vk;
    std::function<QString(const QString& text)> telegram;
};
void setAnnouncementSenders(AnnouncementSenders senders);
