#pragma once
// What a bought quantity tells the user, recorded: the VK and Telegram texts (VK may raise, Telegram answers as
// told) and the sounds of a silent output opened as the program's. Restores the senders and the output at the end.

#include "TextLiteral.h"
#include "positions/Announcement.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/notifications/AudioNotification.h"

#include <QtCore/qstringlist.h>

#include <stdexcept>

namespace tradingtest {

class BuyMessages
{
public:
    static inline const QString Sound = QStringLiteral("/snd/buy.mp3");

    // Needs the program folder (the sound setting goes to its conf.conf).
    BuyMessages()
    {
        setAnnouncementSenders({[this](const QString& text) {
                                    vk << text;
                                    if (vkRaises)
                                        throw std::runtime_error("vk down");
                                    return QStringLiteral("ok");
                                },
                                [this](const QString& text) {
                                    telegram << text;
                                    return telegramReply;
                                }});
        SetConfValue(conf::section::audio_notification, conf::key::NotificationBuyOrder, Sound);
        setAudioOutput(&audio);
        AudioNotificationInit();
    }
    ~BuyMessages()
    {
        setAnnouncementSenders({});
        setAudioOutput(nullptr);
        AudioReady = false;
        NotificationReply.set({});
    }
    BuyMessages(const BuyMessages&) = delete;
    BuyMessages& operator=(const BuyMessages&) = delete;

    void clear()
    {
        vk.clear();
        telegram.clear();
        m_soundsBefore = audio.calls().size();
    }
    // The output's calls since the last clear: "stop", "play|<file>".
    QStringList sounds() const { return audio.calls().mid(m_soundsBefore); }
    // The calls of `plays` buy sounds.
    static QStringList played(int plays)
    {
        QStringList calls;
        for (int i = 0; i < plays; ++i)
            calls << QStringLiteral("stop") << QStringLiteral("play|") + Sound;
        return calls;
    }

    SilentAudioOutput audio;
    QStringList vk;
    QStringList telegram;
    QString telegramReply = QStringLiteral("ok");
    bool vkRaises = false;

private:
    qsizetype m_soundsBefore = 0;
};

} // namespace tradingtest
