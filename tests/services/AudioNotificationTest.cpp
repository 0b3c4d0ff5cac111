/*
 * Runs the notification functions against a recording silent output and compares the calls it
 * logged, so no sound hardware is needed. The fixture stores the file choices in the settings,
 * each test hands its own output to `init`, and play requests then show up in the log as stop and
 * play entries. The registered output, `AudioReady` and `SettingUnitAudio` are shared globals, so
 * the fixture puts them back after each test.
 */
#include "services/notifications/AudioNotification.h"
#include "ProgramFolderFixture.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <thread>
#include <vector>

namespace {

namespace key = conf::key;

// The program folder with the four sound choices set, and a silent output with or without a device.
class AudioNotification : public ProgramFolderTest
{
protected:
    AudioNotification()
    {
        BotPath.set(folder());
        for (const auto& [k, file] : choices())
            SetConfValue(conf::section::audio_notification, k, file);
    }
    ~AudioNotification() override
    {
        // The output is a local of the test body and is already destroyed here, so the registered
        // pointer must be cleared before the next test.
        setAudioOutput(nullptr);
        AudioReady = false;
        SettingUnitAudio.PanelAudioVisible = true;
        SettingUnitAudio.lblAudioErrorVisible = false;
        BotPath.set(QString());
    }

    static std::vector<std::pair<QStringView, QString>> choices()
    {
        return {{key::NotificationBuyOrder, QStringLiteral("/snd/buy.mp3")},
                {key::NotificationSellOrder, QStringLiteral("/snd/sell.mp3")},
                {key::NotificationStopLossOrder, QStringLiteral("/snd/stop loss.wav")},
                {key::NotificationTrailingStopOrder, QStringLiteral("/snd/trailing.mp3")}};
    }
    void init(SilentAudioOutput& output)
    {
        // The output has to be registered first, because initialisation is what opens it and sets
        // `AudioReady`.
        setAudioOutput(&output);
        AudioNotificationInit();
    }
};

TEST_F(AudioNotification, NoDeviceSilencesEverySoundAndKeepsTheChoices)
{
    SilentAudioOutput output(false);
    init(output);
    EXPECT_FALSE(AudioReady);
    EXPECT_FALSE(SettingUnitAudio.PanelAudioVisible);
    EXPECT_TRUE(SettingUnitAudio.lblAudioErrorVisible);
    for (const auto& [k, file] : choices())
        EXPECT_EQ(GetConfValue(conf::section::audio_notification, k, u"unset"), file);

    // Tries both routes, a file looked up by event and a file passed directly; neither may add to
    // the single "open" logged by `init`.
    PlayAudioNotification(QStringLiteral("покупка"), false, {});
    PlayAudioNotification({}, true, QStringLiteral("/snd/x.wav"));
    EXPECT_EQ(output.calls(), QStringList{QStringLiteral("open")});
}

TEST_F(AudioNotification, EachEventPlaysItsFileAndASecondSoundCutsTheFirst)
{
    SilentAudioOutput output;
    init(output);
    EXPECT_TRUE(AudioReady);
    EXPECT_TRUE(SettingUnitAudio.PanelAudioVisible);
    EXPECT_FALSE(SettingUnitAudio.lblAudioErrorVisible);

    // With false the event selects the file from the settings and the path is ignored; with true
    // the path is played and the event is ignored.
    PlayAudioNotification(QStringLiteral("покупка"), false, QStringLiteral("/ignored.wav"));
    PlayAudioNotification(QStringLiteral("продажа"), false, {});
    PlayAudioNotification(QStringLiteral("stoploss"), false, {});
    PlayAudioNotification(QStringLiteral("trailingstop"), false, {});
    PlayAudioNotification(QStringLiteral("покупка"), true, QStringLiteral("/preview.wav"));
    EXPECT_EQ(output.calls(),
              (QStringList{u"open"_qs, u"stop"_qs, u"play|/snd/buy.mp3"_qs, u"stop"_qs, u"play|/snd/sell.mp3"_qs,
                           u"stop"_qs, u"play|/snd/stop loss.wav"_qs, u"stop"_qs, u"play|/snd/trailing.mp3"_qs,
                           u"stop"_qs, u"play|/preview.wav"_qs}));
    EXPECT_EQ(output.current(), QStringLiteral("/preview.wav"));
}

TEST_F(AudioNotification, UnknownOrUnsetEventStopsTheSoundAndTheNextStillPlays)
{
    SilentAudioOutput output;
    init(output);
    SetConfValue(conf::section::audio_notification, key::NotificationSellOrder, u"");
    for (const QString& event : {u"неизвестно"_qs, u""_qs, u"продажа"_qs}) {
        SCOPED_TRACE(event.toStdString());
        // A sound is started first, so an empty `current()` afterwards proves that the event
        // stopped it.
        PlayAudioNotification(QStringLiteral("покупка"), false, {});
        PlayAudioNotification(event, false, {});
        EXPECT_EQ(output.current(), QString());
        EXPECT_TRUE(AudioReady);
        PlayAudioNotification(QStringLiteral("stoploss"), false, {});
        EXPECT_EQ(output.current(), QStringLiteral("/snd/stop loss.wav"));
    }
    StopAudioNotification();
    EXPECT_EQ(output.current(), QString());
}

TEST_F(AudioNotification, ThreadsPlayOneSoundAtATime)
{
    SilentAudioOutput output;
    init(output);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                PlayAudioNotification({}, true, QStringLiteral("/t%1.wav").arg(t));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const QStringList calls = output.calls();
    // One open plus 200 stop/play pairs gives 401 entries. The assertion ends the test on a
    // mismatch, since the loop below reads `calls[i + 1]`, up to index 400.
    ASSERT_EQ(calls.size(), 1 + 4 * 50 * 2);
    // Every sound is stopped before the next starts: stop and play alternate.
    for (int i = 1; i < calls.size(); i += 2) {
        EXPECT_EQ(calls[i], QStringLiteral("stop"));
        EXPECT_TRUE(calls[i + 1].startsWith(u"play|/t"));
    }
    // Which thread plays last varies between runs, so the current file is compared with the last
    // log entry instead of a fixed name.
    EXPECT_EQ(QStringLiteral("play|") + output.current(), calls.last());
}

} // namespace
