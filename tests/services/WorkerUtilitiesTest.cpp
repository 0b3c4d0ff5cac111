// The worker threads' small routines: the housekeeping trigger, the memory figure, the exchange ping (through a
// recording runner), the processing-time status and the ten-minute test.

#include <gtest/gtest.h>

#include <QtCore/qfile.h>
#include <QtCore/qtemporarydir.h>

#include "ProgramFolderFixture.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Clock.h"
#include "exchanges/Endpoints.h"
#include "platform/RunProgram.h"
#include "services/Globals.h"
#include "services/views/MainStatus.h"
#include "trading/threads/WorkerUtilities.h"

#include <string>
#include <vector>

namespace {

using testsupport::S;

// Day 5 is the base day of these cases, and a case that crosses midnight passes 6: at(12, 20, 0,
// 6) lies 24 hours and 20 minutes after at(12, 0, 0).
QDateTime at(int hour, int minute, int second, int day = 5)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

// The code under test reads this moment as its current local time until the next call. The
// ProcessingTimeStatus destructor gives the real clock back, so a test that freezes the clock
// belongs to that fixture.
void freezeClock(const QDateTime& local)
{
    core::clock::setLocalForTest({local.date().year(), local.date().month(), local.date().day(),
                                  local.time().hour(), local.time().minute(), local.time().second(), 0});
}

// The three flags are globals of the program, so they are cleared both before and after each test.
// A flag left set would change the result of whatever test runs next in the same process.
class TenMinutesTrigger : public ::testing::Test
{
protected:
    TenMinutesTrigger() { clear(); }
    ~TenMinutesTrigger() override { clear(); }
    static void clear()
    {
        TenMinutesTriggerArmed = false;
        TenMinutesFired = false;
        TenMinutesDue = false;
    }
};

// The rows are one timeline, not separate cases: the flags carry over from step to step, so the
// rows can't be reordered or run alone. Due follows the whole minutes since the start: 10 minutes
// 5 seconds and 10 minutes 55 seconds both lie in minute 10 and are due, 11 minutes is not. The
// last row is 1460 minutes on, and taking away 24 hours leaves 20, a mark again.
TEST_F(TenMinutesTrigger, FiresAtEachTenMinuteMarkOfWorkingTime)
{
    const QDateTime start = at(12, 0, 0);
    struct Step
    {
        QDateTime now;
        bool housekeepingDoneBefore; // the housekeeping thread cleared TenMinutesFired after its work
        bool due;
        bool fired;
    };
    const Step steps[] = {
        {at(12, 9, 59), false, false, false},
        {at(12, 10, 5), false, true, true},
        {at(12, 10, 55), false, true, true},
        {at(12, 11, 0), true, false, false},
        {at(12, 59, 59), false, false, false},
        // 60 minutes: the hour is taken away, minute 0 is a mark.
        {at(13, 0, 30), false, true, true},
        {at(13, 1, 0), true, false, false},
        // A day and 20 minutes later.
        {at(12, 20, 0, 6), false, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.now.toString().toStdString());
        // Plays the housekeeping thread's part before the check, so the row's false for fired also
        // shows that the check at minute 11 does not raise the flag again.
        if (step.housekeepingDoneBefore)
            TenMinutesFired = false;
        CheckTenMinutesTrigger(step.now, start);
        EXPECT_EQ(TenMinutesDue.load(), step.due);
        EXPECT_EQ(TenMinutesFired.load(), step.fired);
    }
}

// Minute 3 is no ten-minute mark, so only the armed flag can make this check due. The check
// neither raises TenMinutesFired nor disarms the trigger on this path, so whoever relies on the
// armed state has to clear it elsewhere.
TEST_F(TenMinutesTrigger, FirstCheckAfterStartIsDueWhateverTheMinute)
{
    TenMinutesTriggerArmed = true;
    CheckTenMinutesTrigger(at(12, 3, 17), at(12, 0, 0));
    EXPECT_TRUE(TenMinutesDue);
    EXPECT_FALSE(TenMinutesFired);
    EXPECT_TRUE(TenMinutesTriggerArmed);
}

// The figure is the VmRSS row divided by 1000, not 1024: 102400 kB gives 102.4 Mb and 12340 kB
// gives 12.34 Mb, with no trailing zeros, so 100000 kB is plain 100 Mb. The larger VmSize row
// before it must not be picked up. A row that is absent or not a number gives 0 Mb, as does a file
// that can't be opened.
TEST(BotMemory, ResidentSetOfTheStatusFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char* status;
        const char* text;
    } cases[] = {
        {"Name:\tbot\nVmSize:\t  999999 kB\nVmRSS:\t  102400 kB\nVmData:\t 1 kB\n", "102.4 Mb"},
        {"VmRSS:\t   12340 kB\n", "12.34 Mb"},
        {"VmRSS:\t  100000 kB\n", "100 Mb"},
        {"VmRSS:\t       0 kB\n", "0 Mb"},
        {"VmRSS:\t  broken kB\n", "0 Mb"},
        {"Name:\tbot\n", "0 Mb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const QString path = dir.filePath(QStringLiteral("status"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.status);
        // Closing flushes the buffered text to disk; GetBotMemory opens the same path on its own
        // and could otherwise read an empty file.
        file.close();
        EXPECT_EQ(GetBotMemory(path), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(GetBotMemory(dir.filePath(QStringLiteral("missing"))), QStringLiteral("0 Mb"));
    // Without a path the figure is that of the running test process. Its size can't be known
    // beforehand, so only the unit is checked and that the value is not the 0 Mb of a failed read.
    const QString own = GetBotMemory();
    EXPECT_TRUE(own.endsWith(QStringLiteral(" Mb")));
    EXPECT_NE(own, QStringLiteral("0 Mb"));
}

// Records every run and answers with a scripted result instead of starting ping.
struct RecordingRunner
{
    platform::ProgramResult answer;
    std::vector<platform::ProgramRun> runs;

    // The returned function holds a pointer to this object, so the recorder has to outlive it.
    // Each call stores a copy of the run and hands back a copy of the answer, which must therefore
    // be filled in before the call.
    ProgramRunner runner()
    {
        return [this](const platform::ProgramRun& run) {
            runs.push_back(run);
            return answer;
        };
    }
};

// The three arguments are independent: the count in the summary comes from lost alone, and the rtt
// line is fixed. With a time of 0.045 the summary still says 40.3, so an answer under 1 ms can
// only have come from the reply lines.
std::string pingOutput(int replies, const char* time, int lost)
{
    std::string text = "PING api.exmo.com (1.2.3.4) 56(84) bytes of data.\n";
    for (int i = 1; i <= replies; ++i)
        text += "64 bytes from 1.2.3.4: icmp_seq=" + std::to_string(i) + " ttl=57 time=" + time + " ms\n";
    text += "\n--- api.exmo.com ping statistics ---\n15 packets transmitted, " + std::to_string(15 - lost) +
            " received, time 14021ms\nrtt min/avg/max/mdev = 40.1/40.3/40.9/0.2 ms\n";
    return text;
}

// The sum of the reply times is divided by the 15 requests, not by the replies, so lost packets
// pull the figure down: 5 replies of 40 ms make 200 / 15 = 13.3, shown as 13 ms. Without replies
// the text is null, and a run that timed out gives null even though three replies had arrived.
TEST(PingBirzaAPI, MeanOfTheRepliesOverFifteenRequests)
{
    const struct
    {
        const char* name;
        std::string output;
        bool timedOut;
        const char* text;
    } cases[] = {
        {"15 replies of 40.3 ms", pingOutput(15, "40.3", 0), false, "40 ms"},
        {"5 replies of 40 ms, 10 lost", pingOutput(5, "40", 10), false, "13 ms"},
        {"no reply", pingOutput(0, "40", 15), false, "null"},
        {"replies under 1 ms", pingOutput(15, "0.045", 0), false, "< 1 мс"},
        {"killed after 30 s", pingOutput(3, "40", 0), true, "null"},
        {"empty output", "", false, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRunner fake;
        fake.answer.started = true;
        fake.answer.timedOut = c.timedOut;
        // A killed program never exited by itself, so its result keeps the default exit code.
        if (!c.timedOut)
            fake.answer.exitCode = 0;
        fake.answer.output = c.output;
        EXPECT_EQ(PingBirzaAPI(S(u"EXMO"), fake.runner()), QString::fromUtf8(c.text));
        ASSERT_EQ(fake.runs.size(), 1U);
        // The double dash ends ping's options, so the host after it can't be taken for one.
        // LC_ALL=C keeps ping's wording and decimal point the same on every machine, which reading
        // its output depends on. Fifteen requests at ping's usual one per second take about 14
        // seconds, well inside the 30 second limit.
        const platform::ProgramRun& run = fake.runs.front();
        const std::vector<std::string> expected = {"ping", "-n", "-c", "15", "--",
                                                   exchanges::apiHost(u"EXMO").toStdString()};
        EXPECT_EQ(run.arguments, expected);
        EXPECT_EQ(run.environment, std::vector<std::string>{"LC_ALL=C"});
        EXPECT_TRUE(run.captureOutput);
        EXPECT_EQ(run.timeout, std::chrono::milliseconds(30000));
    }
}

// Exchange names are matched with their case, so exmo is as unknown as an empty name. The empty
// list of runs shows that null is decided before any program starts.
TEST(PingBirzaAPI, UnknownExchangeRunsNothing)
{
    for (const char16_t* name : {u"", u"OTHER", u"exmo"}) {
        RecordingRunner fake;
        EXPECT_EQ(PingBirzaAPI(S(name), fake.runner()), QStringLiteral("null"));
        EXPECT_TRUE(fake.runs.empty());
    }
}

// The hosts that InitBirzaURL reads from the settings outlive a test. The destructor therefore
// empties the file first and then loads again; the other order would leave the last case's host in
// place.
class PingYobitHost : public ProgramFolderTest
{
protected:
    ~PingYobitHost() override
    {
        writeConf({});
        InitBirzaURL();
    }
};

// A value that is no plain host name, or that starts with a dash like ping's own options, falls
// back to yobit.net. A port is cut off, since ping takes a host only: yobit.example:8443 becomes
// yobit.example.
TEST_F(PingYobitHost, OnlyABareHostFromTheSettingReachesPing)
{
    const struct
    {
        const char* setting;
        const char* host;
    } cases[] = {
        {"a;b", "yobit.net"},
        {"-f", "yobit.net"},
        {"yobit.example:8443", "yobit.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        writeConf(QByteArray("[core]\r\nAPI_YOBIT=") + c.setting + "\r\n");
        InitBirzaURL();
        RecordingRunner fake;
        // The output stays empty because the returned text is of no interest here, only the
        // arguments that reached the runner.
        fake.answer.started = true;
        PingBirzaAPI(S(u"YOBIT"), fake.runner());
        ASSERT_EQ(fake.runs.size(), 1U);
        EXPECT_EQ(fake.runs.front().arguments.back(), c.host);
        EXPECT_EQ(fake.runs.front().arguments.at(4), "--");
    }
}

// The limit is inclusive: 9:59 after the start is too early, exactly 10:00 is enough. The
// difference is signed, so 11:40, twenty minutes before the start, does not count as elapsed, and
// the date takes part, so 0:05 on the next day does.
TEST(WorkingTimeElapsed, TenWholeMinutes)
{
    const QDateTime earlier = at(12, 0, 0);
    const struct
    {
        QDateTime later;
        bool elapsed;
    } cases[] = {
        {at(12, 9, 59), false},
        {at(12, 10, 0), true},
        {at(13, 30, 0), true},
        {at(11, 40, 0), false},
        {at(0, 5, 0, 6), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.later.toString().toStdString());
        EXPECT_EQ(WorkingTimeElapsed(earlier, c.later), c.elapsed);
    }
}

class ProcessingTimeStatus : public DatabaseTest
{
protected:
    ProcessingTimeStatus()
    {
        // The state word of a pair is looked up for the active exchange, so the rows that the
        // tests insert for EXMO count only while this name is set.
        ActiveBirzaName.set(S(u"EXMO"));
        RunProcessingTimeText.set({});
        PairProcessingTimeText.set({});
        MainStatus.set({});
    }
    ~ProcessingTimeStatus() override
    {
        core::clock::resetForTest();
        SLValutnayaParaStatus.set({});
        ValPairTradeCount = 0;
        RunProcessingTimeText.set({});
        PairProcessingTimeText.set({});
        ActiveBirzaName.set({});
        MainStatus.set({});
    }

    // The count is held apart from the list and has to match it, because a pair is taken as the
    // last of its run by its index: with three pairs, index 2 ends the run.
    static void setPairs(const QStringList& pairs)
    {
        SLValutnayaParaStatus.set(pairs);
        ValPairTradeCount = static_cast<int>(pairs.size());
    }
    static QString caption() { return MainStatus.get().lblSpeedValPair; }
    static QString hint() { return MainStatus.get().lblSpeedValPairHint; }
};

// The left figure is the clock minus the pair's own start, the right one the clock minus the run's
// start, written only at the last pair. For C that is 12:02:05 - 12:01:55 = 10 seconds and
// 12:02:05 - 12:00:00 = 125 seconds, or 2 min 5 sec.
TEST_F(ProcessingTimeStatus, RunOverThreePairsKeepsTheLastRunTime)
{
    setPairs({S(u"A/USDT"), S(u"B/USDT"), S(u"C/USDT")});
    const QDateTime runStart = at(12, 0, 0);
    freezeClock(at(12, 0, 45));
    UpdateStatusTimeProcessing(S(u"A/USDT"), 0, runStart, runStart);
    EXPECT_EQ(caption(), S(u"Время обработки: 45 сек | "));
    freezeClock(at(12, 1, 0));
    UpdateStatusTimeProcessing(S(u"B/USDT"), 1, at(12, 0, 45), runStart);
    EXPECT_EQ(caption(), S(u"Время обработки: 15 сек | "));
    freezeClock(at(12, 2, 5));
    UpdateStatusTimeProcessing(S(u"C/USDT"), 2, at(12, 1, 55), runStart);
    EXPECT_EQ(caption(), S(u"Время обработки: 10 сек | 2 мин 5 сек"));
    EXPECT_EQ(RunProcessingTimeText.get(), S(u"2 мин 5 сек"));
    EXPECT_EQ(hint(), S(u"A/USDT (long) 45 сек\nB/USDT (long) 15 сек\nC/USDT (long) 10 сек\n\r"
                        u"все валютные пары: 2 мин 5 сек"));

    // The next run: the right part still shows the previous run until its last pair.
    freezeClock(at(12, 2, 12));
    UpdateStatusTimeProcessing(S(u"A/USDT"), 0, at(12, 2, 5), at(12, 2, 5));
    EXPECT_EQ(caption(), S(u"Время обработки: 7 сек | 2 мин 5 сек"));
    // An updated entry leaves its place and goes to the end, so the list runs from the oldest
    // update to the newest.
    EXPECT_EQ(SLValutnayaParaStatus.get(),
              QStringList({S(u"B/USDT (long) 15 сек"), S(u"C/USDT (long) 10 сек"), S(u"A/USDT (long) 7 сек")}));
}

// A null start gives no span to measure and is shown as 0.5 sec. With a single pair, index 0 is
// also the last, so both halves of the caption are filled by one call.
TEST_F(ProcessingTimeStatus, AStartNeverSetShowsTheSpanOfNoTime)
{
    setPairs({S(u"A/USDT")});
    freezeClock(at(12, 0, 45));
    UpdateStatusTimeProcessing(S(u"A/USDT"), 0, QDateTime(), QDateTime());
    EXPECT_EQ(caption(), S(u"Время обработки: 0.5 сек | 0.5 сек"));
    EXPECT_EQ(SLValutnayaParaStatus.get(), QStringList({S(u"A/USDT (long) 0.5 сек")}));
}

// F has both a NOTBUY mark and a short order, and the freeze wins. S has the short order with the
// mark off, and L has neither row, which reads as long. Index 0 with three pairs never ends a run,
// and updating all three in turn brings the list back to its first order.
TEST_F(ProcessingTimeStatus, StateWordFromFreezeAndShort)
{
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY) values ('F/USDT', 'EXMO', 'да')"));
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY) values ('S/USDT', 'EXMO', 'нет')"));
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) values "
                         u"('SH1', 'F/USDT', 'EXMO')"));
    database().execute(S(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) values "
                         u"('SH2', 'S/USDT', 'EXMO')"));
    setPairs({S(u"F/USDT"), S(u"S/USDT"), S(u"L/USDT")});
    freezeClock(at(12, 0, 1));
    for (const char16_t* pair : {u"F/USDT", u"S/USDT", u"L/USDT"})
        UpdateStatusTimeProcessing(S(pair), 0, at(12, 0, 0), at(12, 0, 0));
    EXPECT_EQ(SLValutnayaParaStatus.get(), QStringList({S(u"F/USDT (в заморозке) 1 сек"),
                                                        S(u"S/USDT (short) 1 сек"), S(u"L/USDT (long) 1 сек")}));

    // Marks written between two steps show at the next; another exchange's row of a pair is not its mark.
    database().execute(S(u"update VALUTNAYAPARA set NOTBUY='нет' where VALPAIR='F/USDT'"));
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY) values ('L/USDT', 'EXMO', 'да')"));
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY) values ('S/USDT', 'BINANCE', 'да')"));
    for (const char16_t* pair : {u"F/USDT", u"S/USDT", u"L/USDT"})
        UpdateStatusTimeProcessing(S(pair), 0, at(12, 0, 0), at(12, 0, 0));
    EXPECT_EQ(SLValutnayaParaStatus.get(),
              QStringList({S(u"F/USDT (short) 1 сек"), S(u"S/USDT (short) 1 сек"), S(u"L/USDT (в заморозке) 1 сек")}));
}

// BTC/USD is the beginning of BTC/USDT, which stands first in the list, so a search by part of the
// text would overwrite the wrong entry. The later calls repeat this once the entries carry a state
// and a time after the name.
TEST_F(ProcessingTimeStatus, PairInsideAnotherPairKeepsItsOwnEntry)
{
    setPairs({S(u"BTC/USDT"), S(u"BTC/USD")});
    freezeClock(at(12, 0, 3));
    UpdateStatusTimeProcessing(S(u"BTC/USD"), 0, at(12, 0, 0), at(12, 0, 0));
    EXPECT_EQ(SLValutnayaParaStatus.get(), QStringList({S(u"BTC/USDT"), S(u"BTC/USD (long) 3 сек")}));
    freezeClock(at(12, 0, 5));
    UpdateStatusTimeProcessing(S(u"BTC/USDT"), 1, at(12, 0, 3), at(12, 0, 0));
    UpdateStatusTimeProcessing(S(u"BTC/USD"), 0, at(12, 0, 4), at(12, 0, 0));
    EXPECT_EQ(SLValutnayaParaStatus.get(),
              QStringList({S(u"BTC/USDT (long) 2 сек"), S(u"BTC/USD (long) 1 сек")}));

    // A pair without an entry gets none.
    UpdateStatusTimeProcessing(S(u"ETH/USDT"), 0, at(12, 0, 4), at(12, 0, 0));
    EXPECT_EQ(SLValutnayaParaStatus.get().size(), 2);
    // The caption is still updated for the unlisted pair: 12:00:05 - 12:00:04 = 1 sec. The 5 sec
    // on the right remain from the BTC/USDT call, whose index 1 was the last of two.
    EXPECT_EQ(caption(), S(u"Время обработки: 1 сек | 5 сек"));
}

} // namespace
