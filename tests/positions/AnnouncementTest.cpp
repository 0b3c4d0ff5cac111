// The announcement step with scripted senders: which messengers are asked, where each reply goes, a raising send
// that leaves the other one and the sound going, and the sound only while the output is ready.

#include <gtest/gtest.h>

#include <QtCore/qfile.h>

#include <stdexcept>

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "TextLiteral.h"
#include "positions/Announcement.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/notifications/AudioNotification.h"
#include "services/notifications/Messengers.h"

namespace {

using testsupport::S;

// Points the program's globals at the test's folder and at an output whose calls can be read back.
// Senders, output, ready flag and last reply are process-wide, so the destructor resets them, or
// the next test would start with this one's.
class Announce : public ProgramFolderTest
{
protected:
    Announce()
    {
        BotPath.set(folder());
        SetConfValue(conf::section::audio_notification, conf::key::NotificationBuyOrder, S(u"/snd/buy.mp3"));
        setAudioOutput(&output);
        AudioNotificationInit();
    }
    ~Announce() override
    {
        setAnnouncementSenders({});
        // The output is a member and is destroyed right after this body, so the global pointer to
        // it must be cleared first.
        setAudioOutput(nullptr);
        AudioReady = false;
        NotificationReply.set({});
        BotPath.set(QString());
    }
    SilentAudioOutput output;
};

TEST_F(Announce, SendsBySwitchesKeepsRepliesAndPlaysTheSound)
{
    const struct Case
    {
        const char* what;
        // storeReply decides only whether NotificationReply changes; the caller's logger gets the
        // reply either way, as the second case shows.
        bool vk, telegram, storeReply, vkRaises, audioReady;
        QString replyAfter;   // NotificationReply afterwards (it starts as "before")
        QStringList logged;   // replies handed to the caller's logger
        QStringList sent;     // "vk|text", "tg|text"
        bool failureLines;
        bool played;
    } cases[] = {
        {"both", true, true, true, false, true, S(u"tg-reply"), {S(u"vk-reply"), S(u"tg-reply")},
         {S(u"vk|m"), S(u"tg|m")}, false, true},
        {"telegram only, reply kept local", false, true, false, false, true, S(u"before"), {S(u"tg-reply")},
         {S(u"tg|m")}, false, true},
        {"VK raises, Telegram still sent", true, true, true, true, true, S(u"tg-reply"), {S(u"tg-reply")},
         {S(u"vk|m"), S(u"tg|m")}, true, true},
        {"nothing switched on, no audio", false, false, true, false, false, S(u"before"), {}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log file, the stored reply and the ready flag outlive a pass, so each case sets them
        // anew before it announces.
        QFile::remove(testsupport::dayLogPath());
        NotificationReply.set(S(u"before"));
        AudioReady = c.audioReady;
        // The output keeps its calls for the whole test, so a case is judged by the difference to
        // this count.
        const qsizetype playsBefore = output.calls().filter(S(u"play|")).size();
        QStringList sent;
        setAnnouncementSenders({[&](const QString& text) -> QString {
                                    sent << S(u"vk|") + text;
                                    // The attempt is noted before the throw, so a raising VK send
                                    // still shows as "vk|m" in sent while its reply is missing
                                    // from logged.
                                    if (c.vkRaises)
                                        throw messengers::SendError(S(u"<down>"));
                                    return S(u"vk-reply");
                                },
                                [&](const QString& text) {
                                    sent << S(u"tg|") + text;
                                    return S(u"tg-reply");
                                }});
        QStringList logged;
        Announcement a;
        a.text = S(u"m");
        a.vk = c.vk;
        a.telegram = c.telegram;
        a.storeReply = c.storeReply;
        a.logReply = [&](const QString& reply) { logged << reply; };
        a.routine = S(u"ShortDisable");
        a.soundEvent = S(u"покупка");

        announce(a);

        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(logged, c.logged);
        // With both messengers on, the Telegram reply is stored last and replaces the VK one,
        // hence "tg-reply".
        EXPECT_EQ(NotificationReply.get(), c.replyAfter);
        const QStringList lines = testsupport::dayLogTexts();
        if (c.failureLines) {
            // A raised send leaves a general line and then one made of the routine's name and the
            // error's text: "ShortDisable" and "<down>" give "ShortDisable<down>".
            EXPECT_EQ(lines, (QStringList{S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                                          S(u"ВНУТРЕННЯЯ ОШИБКА: процедура: ShortDisable<down>")}));
        } else {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        }
        EXPECT_EQ(output.calls().filter(S(u"play|")).size() - playsBefore, c.played ? 1 : 0);
    }
}

} // namespace
