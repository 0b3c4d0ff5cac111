#include "TextLiteral.h"
#include "LogFixture.h"
#include "SecondProcess.h"
#include "SmallFileSystem.h"
#include "../trading/ThreadChecks.h"

#include "platform/Cp1251.h"
#include "platform/Files.h"
#include "services/Numbers.h"
#include "services/log/DayFileReplace.h"
#include "services/log/DayLog.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"
#include "services/log/StorageFailure.h"
#include "services/notifications/Notifications.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::S;

class WriteLogHTMLTest : public LogFixture
{
protected:
    // Every line the writer tagged `tag` wrote (`count` of them, numbered from 0) stands in `written` once, newest
    // first.
    static void expectEveryLineOf(const QStringList& written, char16_t tag, int count)
    {
        int expected = count - 1;
        for (const QString& line : written) {
            if (line.contains(S(u"9:05:03 ") + QChar(tag))) {
                EXPECT_EQ(line, dated(S(u"000000"), QString(QChar(tag)) + QString::number(expected)));
                --expected;
            }
        }
        EXPECT_EQ(expected, -1) << "writer " << char(tag);
    }
};
using WriteLogPumpHTMLTest = LogFixture;

// Descriptors of this process open on anything in `folder` (a replaced day file shows as "… (deleted)").
int openFilesIn(const std::filesystem::path& folder)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().starts_with(folder.string()))
            ++count;
    }
    return count;
}

constexpr char ChildFolderVariable[] = "KORVEX_LOG_CHILD_FOLDER";
constexpr int PerProcess = 200;

} // namespace

TEST_F(WriteLogHTMLTest, FirstLineOfTheDayCreatesTheFolderAndAFileOfThatLine)
{
    ASSERT_FALSE(exists((m_dir.path() / "log").string()));
    WriteLogHTML(S(u"ОШИБКА сети"), logstyle::Error);

    const QByteArray expected =
        codec::toCp1251(S(u"<font color=\"BB0004\" size=\"3\" face=\"Times New Roman\">07.03.2026 9:05:03 ОШИБКА "
                          u"сети</font><br>")) +
        "\r\n";
    EXPECT_EQ(bytes(mainPath()), expected);
    EXPECT_FALSE(exists(pumpPath()));
}

TEST_F(WriteLogHTMLTest, WithoutBotPathTheLogGoesIntoTheProgramFolder)
{
    BotPath.set(QString());
    WriteLogHTML(S(u"a"), logstyle::Plain);
    EXPECT_EQ(lines(mainPath()), QStringList{dated(S(u"000000"), S(u"a"))});
}

TEST_F(WriteLogHTMLTest, LinesTakeColourAndTextStyleFromTheirStyleSettings)
{
    struct Case
    {
        const char* name;
        const char16_t* settings; // "key=value;key=value"
        const char16_t* exchange;
        QStringView style;
        const char16_t* colour;
        const char16_t* open;
        const char16_t* close;
    };
    const Case cases[] = {
        {"error with defaults", u"", u"", logstyle::Error, u"BB0004", u"", u""},
        {"bold italic error", u"LogStyleError=ж,к", u"", logstyle::Error, u"BB0004", u"<b><i>", u"</i></b>"},
        {"error colour", u"LogColorError=255", u"", logstyle::Error, u"FF0000", u"", u""},
        {"buy limit", u"LogStyleHight=ч", u"", logstyle::BuyLimit, u"8D05A5", u"<u>", u"</u>"},
        {"freeze", u"LogStyleFreez=к", u"", logstyle::Freeze, u"5E94D0", u"<i>", u"</i>"},
        {"stop loss", u"LogStyleStopLoss=ж,к,ч", u"", logstyle::StopLoss, u"1CA303", u"<b><i><u>", u"</u></i></b>"},
        {"trailing stop", u"LogStyleTrailingStop=к,ч", u"", logstyle::TrailingStop, u"255565", u"<i><u>", u"</u></i>"},
        {"bold underlined", u"LogStyleTrailingStop=ж,ч", u"", logstyle::TrailingStop, u"255565", u"<b><u>",
         u"</u></b>"},
        {"plain code", u"LogStyleError=0", u"", logstyle::Error, u"BB0004", u"", u""},
        {"unknown code is plain", u"LogStyleError=жирный", u"", logstyle::Error, u"BB0004", u"", u""},
        {"buy, no exchange yet", u"", u"", logstyle::Buy, u"00A45B", u"", u""},
        {"sell, no exchange yet", u"", u"", logstyle::Sell, u"F75535", u"", u""},
        {"buy EXMO", u"", u"EXMO", logstyle::Buy, u"66BB6A", u"", u""},
        {"sell EXMO", u"", u"EXMO", logstyle::Sell, u"FF707E", u"", u""},
        {"buy BINANCE", u"", u"BINANCE", logstyle::Buy, u"72A800", u"", u""},
        {"sell BINANCE", u"", u"BINANCE", logstyle::Sell, u"EA0070", u"", u""},
        {"buy YOBIT", u"", u"YOBIT", logstyle::Buy, u"3AB53F", u"", u""},
        {"sell YOBIT", u"", u"YOBIT", logstyle::Sell, u"FF1B1B", u"", u""},
        {"buy HITBTC", u"", u"HITBTC", logstyle::Buy, u"66BB6A", u"", u""},
        {"sell HITBTC", u"", u"HITBTC", logstyle::Sell, u"E57373", u"", u""},
        {"buy KUNA", u"", u"KUNA", logstyle::Buy, u"2E71F0", u"", u""},
        {"sell KUNA", u"", u"KUNA", logstyle::Sell, u"FD2A47", u"", u""},
        {"unknown exchange", u"", u"BITFOO", logstyle::Sell, u"F75535", u"", u""},
        {"buy key of the exchange", u"LogColorBuyKUNA=65280;LogColorBuy=255", u"KUNA", logstyle::Buy, u"00FF00", u"",
         u""},
        {"bare buy key, no exchange", u"LogColorBuyKUNA=65280;LogColorBuy=255", u"", logstyle::Buy, u"FF0000", u"",
         u""},
        {"buy style", u"LogStyleBuy=к", u"YOBIT", logstyle::Buy, u"3AB53F", u"<i>", u"</i>"},
        {"sell style", u"LogStyleSell=ж", u"EXMO", logstyle::Sell, u"FF707E", u"<b>", u"</b>"},
        {"high byte of a colour ignored", u"LogColorError=33554687", u"", logstyle::Error, u"FF0000", u"", u""},
        {"clWindowText is black", u"LogColorError=-2147483640", u"", logstyle::Error, u"000000", u"", u""},
        {"clHighlight", u"LogColorError=-2147483635", u"", logstyle::Error, u"0078D7", u"", u""},
        {"plain ignores the settings", u"LogColorError=255;LogStyleError=ж", u"", logstyle::Plain, u"000000", u"", u""},
        {"unknown style name is plain", u"", u"", u"нечто", u"000000", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConf({});
        for (const QString& setting : S(c.settings).split(u';', Qt::SkipEmptyParts))
            setCore(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        ActiveBirzaName.set(S(c.exchange));
        std::filesystem::remove(mainPath());
        WriteLogHTML(S(u"x"), c.style);
        EXPECT_EQ(lines(mainPath()), QStringList{dated(S(c.colour), S(u"x"), S(c.open), S(c.close))});
    }
}

TEST_F(WriteLogHTMLTest, LinesTakeSizeAndFaceFromTheSettings)
{
    setCore(conf::key::LogSize, S(u"5"));
    setCore(conf::key::LogFontError, S(u"Arial"));
    setCore(conf::key::LogFontSell, S(u"Tahoma"));
    WriteLogHTML(S(u"e"), logstyle::Error);
    WriteLogHTML(S(u"s"), logstyle::Sell);
    WriteLogHTML(S(u"p"), logstyle::Plain);
    EXPECT_EQ(lines(mainPath()), (QStringList{dated(S(u"000000"), S(u"p"), {}, {}, S(u"5")),
                                              dated(S(u"F75535"), S(u"s"), {}, {}, S(u"5"), S(u"Tahoma")),
                                              dated(S(u"BB0004"), S(u"e"), {}, {}, S(u"5"), S(u"Arial"))}));
}

TEST_F(WriteLogHTMLTest, ManualRefreshIsBoldAndOwnMarkupStays)
{
    WriteLogHTML(S(u"Ручное обновление цен"), logstyle::Plain);
    WriteLogHTML(S(u"<b>Баланс</b> & <a href=\"x\">итог</a>"), logstyle::Plain);
    EXPECT_EQ(lines(mainPath()),
              (QStringList{dated(S(u"000000"), S(u"<b>Баланс</b> & <a href=\"x\">итог</a>")),
                           dated(S(u"000000"), S(u"Ручное обновление цен"), S(u"<b>"), S(u"</b>"))}));
}

TEST_F(WriteLogPumpHTMLTest, LinesFollowThePumpStyleTable)
{
    struct Case
    {
        QStringView style;
        QString expected;
    };
    setCore(conf::key::LogStyleFreez, S(u"к"));
    const Case cases[] = {
        {logstyle::PairSkipped, dated(S(u"5E94D0"), S(u"x"), S(u"<i>"), S(u"</i>"))},
        {logstyle::Error, dated(S(u"BB0004"), S(u"x"))},
        {logstyle::Buy, dated(S(u"00A45B"), S(u"x"))},
        {logstyle::Sell, dated(S(u"F75535"), S(u"x"))},
        {logstyle::StopLoss, dated(S(u"1CA303"), S(u"x"))},
        {logstyle::TrailingStop, dated(S(u"255565"), S(u"x"))},
        // Styles the pump log does not have are written plain.
        {logstyle::Freeze, dated(S(u"000000"), S(u"x"))},
        {logstyle::BuyLimit, dated(S(u"000000"), S(u"x"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style.toString().toStdString());
        std::filesystem::remove(pumpPath());
        WriteLogPumpHTML(S(u"x"), c.style);
        EXPECT_EQ(lines(pumpPath()), QStringList{c.expected});
    }
    EXPECT_FALSE(exists(mainPath()));
}

TEST_F(WriteLogPumpHTMLTest, HasNoRuleLineNorManualRefreshRule)
{
    WriteLogPumpHTML(S(u"x"), logstyle::Plain);
    WriteLogPumpHTML(S(u"<hr>"), logstyle::Plain);
    WriteLogPumpHTML(S(u"Ручное обновление"), logstyle::Plain);
    EXPECT_EQ(lines(pumpPath()), (QStringList{dated(S(u"000000"), S(u"Ручное обновление")),
                                              dated(S(u"000000"), S(u"<hr>")), dated(S(u"000000"), S(u"x"))}));
}

TEST_F(WriteLogHTMLTest, RuleLineIsBareInAnExistingFileAndDatedInANewOne)
{
    WriteLogHTML(S(u"<hr>"), logstyle::Plain);
    EXPECT_EQ(lines(mainPath()), QStringList{dated(S(u"000000"), S(u"<hr>"))});

    setCore(conf::key::LogSize, S(u"2"));
    WriteLogHTML(S(u"<hr>"), logstyle::Plain);
    EXPECT_EQ(lines(mainPath()),
              (QStringList{S(u"<font color=\"000000\" size=\"2\" face=\"Times New Roman\"><hr></font>"),
                           dated(S(u"000000"), S(u"<hr>"))}));
    EXPECT_EQ(HomeForm.LastLogValue.get(),
              S(u"<font color=\"000000\" size=\"2\" face=\"Times New Roman\"><hr></font>"));

    // Only the plain style draws the rule.
    WriteLogHTML(S(u"<hr>"), logstyle::Error);
    EXPECT_EQ(lines(mainPath()).first(), dated(S(u"BB0004"), S(u"<hr>"), {}, {}, S(u"2")));
}

TEST_F(WriteLogHTMLTest, NewestLineGoesFirstAndTheFileKeepsItsBytes)
{
    // Lines written earlier (by anyone), the last one without its line break.
    const QByteArray earlier = codec::toCp1251(S(u"старая строка 2\r\nстарая строка 1"));
    writeBytes(mainPath(), earlier);

    WriteLogHTML(S(u"первая"), logstyle::Plain);
    core::clock::advanceForTest(1000);
    WriteLogHTML(S(u"вторая ✓"), logstyle::Plain); // ✓ has no place in windows-1251

    const QString second =
        S(u"<font color=\"000000\" size=\"3\" face=\"Times New Roman\">07.03.2026 9:05:04 вторая ?</font><br>");
    EXPECT_EQ(bytes(mainPath()),
              codec::toCp1251(second + S(u"\r\n") + dated(S(u"000000"), S(u"первая")) + S(u"\r\n")) + earlier + "\r\n");
    EXPECT_EQ(HomeForm.LastLogValue.get(), second);
}

TEST_F(WriteLogHTMLTest, ChangesMadeByOthersBetweenWritesAreKept)
{
    WriteLogHTML(S(u"a"), logstyle::Plain);
    // Another process puts its line in front, as the writer would.
    QByteArray content = bytes(mainPath());
    writeBytes(mainPath(), codec::toCp1251(S(u"чужая строка\r\n")) + content);
    WriteLogHTML(S(u"b"), logstyle::Plain);
    EXPECT_EQ(lines(mainPath()),
              (QStringList{dated(S(u"000000"), S(u"b")), S(u"чужая строка"), dated(S(u"000000"), S(u"a"))}));

    // The file removed (housekeeping): the next line starts a new file.
    std::filesystem::remove(mainPath());
    WriteLogHTML(S(u"c"), logstyle::Plain);
    EXPECT_EQ(lines(mainPath()), QStringList{dated(S(u"000000"), S(u"c"))});
}

TEST_F(WriteLogHTMLTest, FileReplacedByOneOfTheSameSizeAndTimeIsReadAgain)
{
    WriteLogHTML(S(u"a"), logstyle::Plain);
    ASSERT_TRUE(flushLogs());
    const auto written = std::filesystem::last_write_time(mainPath());
    // Another writer replaced the file by one of the same length, and its time happens to be the same.
    const std::string other = mainPath() + ".other";
    writeBytes(other, codec::toCp1251(dated(S(u"000000"), S(u"z")) + S(u"\r\n")));
    std::filesystem::last_write_time(other, written);
    std::filesystem::rename(other, mainPath());

    WriteLogHTML(S(u"b"), logstyle::Plain);
    EXPECT_EQ(lines(mainPath()), (QStringList{dated(S(u"000000"), S(u"b")), dated(S(u"000000"), S(u"z"))}));
}

TEST_F(WriteLogHTMLTest, NewDayFilesAndTheirFolderAreTheUsersAlone)
{
    WriteLogHTML(S(u"a"), logstyle::Plain);
    WriteLogPumpHTML(S(u"a"), logstyle::Plain);
    ASSERT_TRUE(flushLogs());
    EXPECT_EQ(testsupport::fileMode(m_dir.path() / "log"), 0700);
    EXPECT_EQ(testsupport::fileMode(mainPath()), 0600);
    EXPECT_EQ(testsupport::fileMode(pumpPath()), 0600);
}

TEST_F(WriteLogHTMLTest, RewriteKeepsTheFileRightsAndLeavesNoOtherFile)
{
    WriteLogHTML(S(u"a"), logstyle::Plain);
    WriteLogPumpHTML(S(u"a"), logstyle::Plain);
    ASSERT_TRUE(flushLogs());
    using std::filesystem::perms;
    std::filesystem::permissions(mainPath(), perms::owner_read | perms::owner_write | perms::group_read);
    WriteLogHTML(S(u"b"), logstyle::Plain);
    WriteLogPumpHTML(S(u"b"), logstyle::Plain);
    ASSERT_TRUE(flushLogs());
    EXPECT_EQ(std::filesystem::status(mainPath()).permissions(),
              perms::owner_read | perms::owner_write | perms::group_read);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path() / "log"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"07032026.html", "07032026_pump.html"}));
}

// Another process running from the same folder holds the day files while it rewrites one: a rewrite of ours
// without its lock could drop the lines it just wrote, so a lock not had in time writes nothing then. The lines are
// kept and written at the next chance, before any later line: with the next line, or after the retry pause.
TEST_F(WriteLogHTMLTest, LinesWaitingForTheLockOfTheLogFolderAreWrittenLaterInOrder)
{
    platform::FileLock::setDefaultWait(100);
    logtext::setRetryPause(std::chrono::milliseconds(50));
    struct Back
    {
        ~Back()
        {
            platform::FileLock::setDefaultWait(platform::FileLock::ConfiguredWait);
            logtext::setRetryPause(std::chrono::seconds(5));
        }
    } back;
    for (const bool nextLine : {true, false}) {
        SCOPED_TRACE(nextLine ? "with the next line" : "after the pause");
        std::filesystem::remove(mainPath());
        WriteLogHTML(S(u"a"), logstyle::Plain);
        ASSERT_TRUE(flushLogs());
        const int holder = ::open((m_dir.path() / "log").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        testing::internal::CaptureStderr();
        WriteLogHTML(S(u"b"), logstyle::Plain);
        WriteLogPumpHTML(S(u"p"), logstyle::Plain);
        WriteLogHTML(S(u"c"), logstyle::Plain);
        EXPECT_FALSE(flushLogs());
        // The file is not touched while another holds it.
        EXPECT_EQ(lines(mainPath()), (QStringList{dated(S(u"000000"), S(u"a"))}));
        EXPECT_FALSE(std::filesystem::exists(pumpPath()));
        ::close(holder);

        QStringList expected{dated(S(u"000000"), S(u"c")), dated(S(u"000000"), S(u"b")),
                             dated(S(u"000000"), S(u"a"))};
        if (nextLine) {
            WriteLogHTML(S(u"d"), logstyle::Plain);
            EXPECT_TRUE(flushLogs());
            expected.prepend(dated(S(u"000000"), S(u"d")));
        } else {
            // The retry writes the main log, then the pump log: both are awaited.
            EXPECT_TRUE(testsupport::waitFor(
                [&] {
                    std::ifstream in(mainPath(), std::ios::binary);
                    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    return data.find("9:05:03 c") != std::string::npos && std::filesystem::exists(pumpPath());
                },
                std::chrono::seconds(30)));
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines(mainPath()), expected);
        EXPECT_EQ(lines(pumpPath()), (QStringList{dated(S(u"000000"), S(u"p"))}));
        std::filesystem::remove(pumpPath());
    }
}

TEST_F(WriteLogHTMLTest, LinesAfterMidnightGoToTheNextDaysFile)
{
    WriteLogHTML(S(u"a"), logstyle::Plain);
    core::clock::setLocalForTest({2026, 3, 8, 0, 0, 1, 0});
    WriteLogHTML(S(u"b"), logstyle::Plain);
    EXPECT_EQ(lines(mainPath()).size(), 1);
    const QStringList next = lines((m_dir.path() / "log" / "08032026.html").string());
    ASSERT_EQ(next.size(), 1);
    EXPECT_TRUE(next.first().contains(S(u"08.03.2026 0:00:01 b")));
}

TEST_F(WriteLogHTMLTest, OutsideFragmentsAreEscapedAndOwnMarkupStays)
{
    const QString own = S(u"<a href=\"https://example.org/order\">Ордер</a>: %1 (%2) %3 100%");
    const QStringList outside = {S(u"<script>alert('x')</script> & \"%2\""), S(u"строка 1\r\nстрока 2")};
    WriteLogHTML(own, logstyle::Plain, outside);
    EXPECT_EQ(lines(mainPath()),
              QStringList{dated(S(u"000000"),
                                S(u"<a href=\"https://example.org/order\">Ордер</a>: &lt;script&gt;alert(&#39;x&#39;)"
                                  u"&lt;/script&gt; &amp; &quot;%2&quot; (строка 1  строка 2) %3 100%"))});

    WriteLogPumpHTML(S(u"<b>%1</b>"), logstyle::Error, {S(u"</font><h1>")});
    EXPECT_EQ(lines(pumpPath()), QStringList{dated(S(u"BB0004"), S(u"<b>&lt;/font&gt;&lt;h1&gt;</b>"))});
}

namespace {

// Notes how many lines the day file held when the critical-error window was asked for.
class CriticalErrorProbe final : public UiBridge
{
public:
    explicit CriticalErrorProbe(std::string path) : m_path(std::move(path)) { setUiBridge(this); }
    ~CriticalErrorProbe() override { setUiBridge(nullptr); }

    void messageBox(const QString&, const QString&, Icon) override {}
    bool askYesNo(const QString&, const QString&, Icon) override { return false; }
    bool startupWindowVisible() override { return false; }
    QString startupStepLabel() override { return {}; }
    void setStartStepStatus(const QString&, const QString&, int) override {}
    void hideStartStepStatus() override {}
    void showCriticalError() override { linesAtCall.push_back(LogFixture::lineCount(m_path)); }

    std::vector<qsizetype> linesAtCall;

private:
    std::string m_path;
};

} // namespace

TEST_F(WriteLogHTMLTest, OwnTextNamingAModuleOpensTheCriticalErrorWindowOnceTheLineIsSaved)
{
    CriticalErrorProbe probe(mainPath());
    struct Case
    {
        const char* name;
        QString text;
        QStringList outside;
        bool opens;
    };
    const Case cases[] = {
        {"own .dll", S(u"Не найден core.dll"), {}, true},
        {"own bot.exe", S(u"Ошибка в модуле bot.exe"), {}, true},
        {"own .dll beside a fragment", S(u"%1: отказ ssleay32.dll"), {S(u"ответ")}, true},
        {"outside .dll and bot.exe", S(u"Ответ биржи: %1"), {S(u"core.dll bot.exe")}, false},
        {"case-sensitive", S(u"CORE.DLL BOT.EXE"), {}, false},
    };
    qsizetype written = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe.linesAtCall.clear();
        WriteLogHTML(c.text, logstyle::Error, c.outside);
        ++written;
        EXPECT_EQ(probe.linesAtCall, c.opens ? std::vector<qsizetype>{written} : std::vector<qsizetype>{});
    }

    probe.linesAtCall.clear();
    WriteLogPumpHTML(S(u"Не найден core.dll и bot.exe"), logstyle::Error);
    EXPECT_TRUE(probe.linesAtCall.empty());
}

TEST_F(WriteLogHTMLTest, LastLogValueIsTheNewestMainLine)
{
    WriteLogHTML(S(u"a"), logstyle::Plain);
    EXPECT_EQ(HomeForm.LastLogValue.get(), dated(S(u"000000"), S(u"a")));
    WriteLogPumpHTML(S(u"b"), logstyle::Plain);
    EXPECT_EQ(HomeForm.LastLogValue.get(), dated(S(u"000000"), S(u"a")));
}

TEST_F(WriteLogHTMLTest, PendingListsGetTheLinesTheFlagsAndLogSettingLetThrough)
{
    // Before the first Start there are no lists: lines are only written to disk.
    LogViewOn = true;
    LogPumpViewOn = true;
    WriteLogHTML(S(u"ВНУТРЕННЯЯ ОШИБКА 0"), logstyle::Error);
    WriteLogPumpHTML(S(u"p0"), logstyle::Plain);
    EXPECT_FALSE(LogViewLines.get().has_value());
    EXPECT_FALSE(LogPumpViewLines.get().has_value());

    LogViewLines.set(QStringList());
    LogPumpViewLines.set(QStringList());
    WriteLogHTML(S(u"m1"), logstyle::Plain);
    WriteLogPumpHTML(S(u"p1"), logstyle::Plain);

    LogViewOn = false;
    LogPumpViewOn = false;
    WriteLogHTML(S(u"m2"), logstyle::Plain);
    WriteLogHTML(S(u"ВНУТРЕННЯЯ ОШИБКА 3"), logstyle::Error);
    WriteLogPumpHTML(S(u"ВНУТРЕННЯЯ ОШИБКА p2"), logstyle::Error);

    LogViewOn = true;
    LogPumpViewOn = true;
    setCore(conf::key::Log, S(u"True")); // only exactly "true" lets ordinary lines through
    WriteLogHTML(S(u"m4"), logstyle::Plain);
    WriteLogHTML(S(u"%1"), logstyle::Error, {S(u"ВНУТРЕННЯЯ ОШИБКА 5")});
    WriteLogPumpHTML(S(u"p3"), logstyle::Plain);

    EXPECT_EQ(LogViewLines.get(),
              (QStringList{dated(S(u"BB0004"), S(u"ВНУТРЕННЯЯ ОШИБКА 5")),
                           dated(S(u"BB0004"), S(u"ВНУТРЕННЯЯ ОШИБКА 3")), dated(S(u"000000"), S(u"m1"))}));
    EXPECT_EQ(LogPumpViewLines.get(), QStringList{dated(S(u"000000"), S(u"p1"))});
    EXPECT_EQ(lines(mainPath()).size(), 6);
    EXPECT_EQ(lines(pumpPath()).size(), 4);
}

TEST_F(WriteLogHTMLTest, ColourThatIsNotANumberWritesTheLineInItsDefaultColour)
{
    const QStringList values = {S(u"красный"), S(u""), S(u"12.5"), S(u"0x10"), S(u"4294967296")};
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        setCore(conf::key::LogColorError, value);
        EXPECT_NO_THROW(WriteLogHTML(S(u"x"), logstyle::Error));
        EXPECT_NO_THROW(WriteLogPumpHTML(S(u"x"), logstyle::Error));
    }
    const QStringList expected(values.size(), dated(S(u"BB0004"), S(u"x")));
    EXPECT_EQ(lines(mainPath()), expected) << "no line is lost to a bad colour";
    EXPECT_EQ(lines(pumpPath()), expected);
}

TEST_F(WriteLogHTMLTest, TwoThreadsWritingAtOnceLoseNoLine)
{
    constexpr int PerThread = 1000;
    LogViewLines.set(QStringList());
    LogViewOn = true;
    auto writer = [](char16_t tag) {
        for (int i = 0; i < PerThread; ++i)
            WriteLogHTML(QString(QChar(tag)) + QString::number(i), logstyle::Plain);
    };
    std::thread first(writer, u'a');
    std::thread second(writer, u'b');
    first.join();
    second.join();

    const QStringList written = lines(mainPath());
    ASSERT_EQ(written.size(), 2 * PerThread);
    // Each thread's lines are all there, newest first; the on-screen list holds the same lines in the same order.
    for (const char16_t tag : {u'a', u'b'})
        expectEveryLineOf(written, tag, PerThread);
    EXPECT_EQ(LogViewLines.get(), written);
}

// The second process of AnotherProcessWritingTheSameDayFileLosesNoLine; a normal run neither runs nor lists it.
TEST_F(WriteLogHTMLTest, DISABLED_WritesLinesForAnotherProcess)
{
    const char* folder = std::getenv(ChildFolderVariable);
    if (!folder)
        GTEST_SKIP() << "runs only as the second process of AnotherProcessWritingTheSameDayFileLosesNoLine";
    BotPath.set(QFile::decodeName(folder));
    ASSERT_TRUE(testsupport::SecondProcess::signalReady());
    for (int i = 0; i < PerProcess; ++i)
        WriteLogHTML(u'c' + QString::number(i), logstyle::Plain);
}

// Two programs running from one folder (one per exchange) write the same day file in turn: each keeps the file's
// bytes from its own last write, and a line the other put in meanwhile must not be overwritten by that copy.
TEST_F(WriteLogHTMLTest, AnotherProcessWritingTheSameDayFileLosesNoLine)
{
    WriteLogHTML(S(u"p"), logstyle::Plain); // our copy of the file is current when the other process starts
    testsupport::SecondProcess child("WriteLogHTMLTest.DISABLED_WritesLinesForAnotherProcess", ChildFolderVariable,
                                     m_dir.path().string() + '/');
    ASSERT_TRUE(child.started());
    const bool ready = child.waitReady();
    if (ready) {
        for (int i = 0; i < PerProcess; ++i)
            WriteLogHTML(u'a' + QString::number(i), logstyle::Plain);
    }
    ASSERT_TRUE(child.succeeded());
    ASSERT_TRUE(ready) << "the child never started writing";

    const QStringList written = lines(mainPath());
    EXPECT_EQ(written.size(), 2 * PerProcess + 1);
    expectEveryLineOf(written, u'a', PerProcess);
    expectEveryLineOf(written, u'c', PerProcess);
    EXPECT_EQ(written.last(), dated(S(u"000000"), S(u"p")));
}

// The file a rename replaced is let go on a thread of its own (its freeing is slow); none may stay open for good,
// and that thread does not go by the name of the worker whose line started it.
TEST_F(WriteLogHTMLTest, ReplacedDayFilesAreAllLetGo)
{
    constexpr int Lines = 100;
    std::thread worker([] {
        ::pthread_setname_np(::pthread_self(), "LogTestWorker");
        for (int i = 0; i < Lines; ++i) {
            WriteLogHTML(QString::number(i), logstyle::Plain);
            WriteLogPumpHTML(QString::number(i), logstyle::Plain);
        }
    });
    worker.join();
    ASSERT_TRUE(flushLogs());
    const std::filesystem::path folder = m_dir.path() / "log";
    EXPECT_TRUE(testsupport::waitFor([&] { return openFilesIn(folder) == 0; }, std::chrono::seconds(10)))
        << openFilesIn(folder) << " still open";
    EXPECT_FALSE(testsupport::threadNames().contains(S(u"LogTestWorker")));
    EXPECT_EQ(lineCount(mainPath()), Lines);
    EXPECT_EQ(lineCount(pumpPath()), Lines);
}

TEST_F(WriteLogHTMLTest, MainAndPumpLogsWrittenAtOnceLoseNoLine)
{
    constexpr int PerThread = 300;
    std::thread main([] {
        for (int i = 0; i < PerThread; ++i)
            WriteLogHTML(QString::number(i), logstyle::Plain);
    });
    std::thread pump([] {
        for (int i = 0; i < PerThread; ++i)
            WriteLogPumpHTML(QString::number(i), logstyle::Plain);
    });
    main.join();
    pump.join();
    EXPECT_EQ(lines(mainPath()).size(), PerThread);
    EXPECT_EQ(lines(pumpPath()).size(), PerThread);
}

// A day file that cannot be read (here a folder in its place) loses the lines in it; the views have shown them
// already, and as the disk itself takes writes, trading goes on.
TEST_F(WriteLogHTMLTest, UnreadableDayFileLosesTheLineWithoutStoppingOutsideStartUp)
{
    std::filesystem::create_directories(mainPath()); // a folder where the day file should be
    std::filesystem::create_directories(pumpPath());
    LogViewLines.set(QStringList());
    LogViewOn = true;
    BotRunning = true;

    WriteLogHTML(S(u"Не найден core.dll"), logstyle::Error);
    EXPECT_FALSE(flushLogs());
    EXPECT_EQ(HomeForm.LastLogValue.get(), dated(S(u"BB0004"), S(u"Не найден core.dll")));
    EXPECT_EQ(LogViewLines.get(), QStringList{dated(S(u"BB0004"), S(u"Не найден core.dll"))});
    EXPECT_EQ(m_bridge.count(S(u"showCriticalError")), 0);
    EXPECT_EQ(m_bridge.count(S(u"stopOnWriteFailure")), 0);
    EXPECT_TRUE(BotRunning);

    // The pump log drops the line even during start-up.
    m_bridge.setStartupWindowVisible(true);
    WriteLogPumpHTML(S(u"x"), logstyle::Plain);
    EXPECT_FALSE(flushLogs());
    EXPECT_TRUE(std::filesystem::is_directory(pumpPath()));
}

TEST_F(WriteLogHTMLTest, UnreadableDayFileDuringStartUpEndsTheProcessWithAFailureStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::filesystem::create_directories(mainPath());
    m_bridge.setStartupWindowVisible(true);
    // The user learns why before the process ends (stderr here; the box on the screen).
    EXPECT_EXIT(WriteLogHTML(S(u"x"), logstyle::Plain), ::testing::ExitedWithCode(1), "Не удается записать лог в папку");
}

// A disk that takes nothing more used to lose every line of a run while trading went on. Now the bot stops as Stop
// stops it, and the user is told (box and messengers) once, not on every failed line; the lines wait for the room.
TEST_F(WriteLogHTMLTest, DiskThatTakesNothingMoreStopsTradingTellsTheUserOnceAndKeepsTheLinesForTheRoom)
{
    const std::filesystem::path logFolder = m_dir.path() / "log";
    testsupport::SmallFileSystem disk(logFolder, 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    std::mutex sentMutex;
    QStringList sent;
    setSendNotificationHook([&](const QString& text) {
        std::lock_guard lock(sentMutex);
        sent << text;
    });
    const auto sentCount = [&] {
        std::lock_guard lock(sentMutex);
        return sent.size();
    };

    struct Case
    {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
        QString reason;
    };
    const Case cases[] = {
        {"full", [&] { disk.fill(); }, [&] { disk.makeRoom(); }, S(u"на диске нет свободного места")},
    };
    const QString folderText = QFile::decodeName(QByteArray::fromStdString(logFolder.string() + '/'));
    int told = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services::resetStorageFailureForTest();
        WriteLogHTML(S(u"до"), logstyle::Plain);
        ASSERT_TRUE(flushLogs());
        c.spoil();

        BotRunning = true;
        testing::internal::CaptureStderr();
        WriteLogHTML(S(u"Создан ордер на продажу"), logstyle::Sell);
        EXPECT_FALSE(flushLogs());
        EXPECT_FALSE(BotRunning);
        // The log cannot take the reason: it is on the standard error stream at once.
        EXPECT_NE(testing::internal::GetCapturedStderr().find(
                      "ОШИБКА! Не удается записать лог, работа бота остановлена. Причина: " + c.reason.toStdString()),
                  std::string::npos);
        ++told;
        EXPECT_EQ(m_bridge.count(S(u"stopOnWriteFailure")), told);
        EXPECT_EQ(m_bridge.calls().filter(S(u"stopOnWriteFailure")).last(),
                  S(u"stopOnWriteFailure|1|Ошибка записи|Не удается записать лог, работа бота остановлена\r\rПричина: ") +
                      c.reason + S(u"\rПапка: ") + folderText);
        EXPECT_TRUE(testsupport::waitFor([&] { return sentCount() == told; }, std::chrono::seconds(10)));

        // The bot stopped: later failed lines tell nobody again.
        WriteLogHTML(S(u"Бот остановлен"), logstyle::Plain);
        EXPECT_FALSE(flushLogs());
        EXPECT_EQ(m_bridge.count(S(u"stopOnWriteFailure")), told);

        // Room returns: every line kept meanwhile is written, in the order of logging, before the next one.
        c.mend();
        WriteLogHTML(S(u"после"), logstyle::Plain);
        EXPECT_TRUE(flushLogs());
        QStringList texts;
        for (const QString& line : lines(mainPath())) {
            const qsizetype start = line.indexOf(S(u"9:05:03 ")) + 8;
            texts << line.mid(start, line.indexOf(u'<', start) - start);
        }
        EXPECT_EQ(texts, (QStringList{S(u"после"), S(u"Бот остановлен"),
                                      S(u"ОШИБКА! Не удается записать лог, работа бота остановлена. Причина: ") +
                                          c.reason + S(u". Папка: ") + folderText,
                                      S(u"Создан ордер на продажу"), S(u"до")}));
        std::filesystem::remove(mainPath());
    }
    EXPECT_EQ(sentCount(), told);
    setSendNotificationHook({});
    services::resetStorageFailureForTest();
}

// A full disk at the end: the end's flush waited for the 3 s pause before the one retry of a write that had just
// failed, so a SIGTERM took 5 s. Whether the end comes before the write or while its retry waits, the end waits for
// neither; the lines stay kept for the room, and a write that fails outside an end still waits for its retry.
TEST_F(WriteLogHTMLTest, TheEndDoesNotWaitForTheRetryOfAFailedWrite)
{
    const std::filesystem::path logFolder = m_dir.path() / "log";
    testsupport::SmallFileSystem disk(logFolder, 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    struct EndOver
    {
        ~EndOver() { ExitRequested = false; }
    } endOver;
    services::resetStorageFailureForTest();
    WriteLogHTML(S(u"до"), logstyle::Plain);
    ASSERT_TRUE(flushLogs());
    disk.fill();
    testing::internal::CaptureStderr();
    const auto flushedWithin = [](std::chrono::seconds bound) {
        auto flushed = std::async(std::launch::async, [] { return flushLogs(); });
        EXPECT_EQ(flushed.wait_for(bound), std::future_status::ready) << "the flush hangs";
        return flushed.get();
    };

    // The end came first: no pause begins.
    const daylog::RetryWaits before = daylog::retryWaits();
    ExitRequested = true;
    WriteLogHTML(S(u"Бот остановлен"), logstyle::Plain);
    EXPECT_FALSE(flushedWithin(std::chrono::seconds(30)));
    EXPECT_EQ(daylog::retryWaits().begun, before.begun);

    // The end comes while a failed write waits for its retry: the pause ends there, without the retry.
    ExitRequested = false;
    WriteLogHTML(S(u"Создан ордер на продажу"), logstyle::Sell);
    ASSERT_TRUE(testsupport::waitFor([&] { return daylog::retryWaits().begun == before.begun + 1; },
                                     std::chrono::seconds(30)));
    ExitRequested = true;
    WriteLogHTML(S(u"<hr>"), logstyle::Plain);
    EXPECT_FALSE(flushedWithin(std::chrono::seconds(30)));
    EXPECT_EQ(daylog::retryWaits().waitedOut, before.waitedOut);
    testing::internal::GetCapturedStderr();

    // Room again: every line kept meanwhile is written, in order.
    ExitRequested = false;
    disk.makeRoom();
    EXPECT_TRUE(flushLogs());
    QStringList texts;
    for (const QString& line : lines(mainPath())) {
        const qsizetype start = line.indexOf(S(u"9:05:03 ")) + 8;
        texts << line.mid(start, line.indexOf(u'<', start) - start);
    }
    const qsizetype order = texts.indexOf(S(u"Создан ордер на продажу"));
    const qsizetype end = texts.indexOf(S(u"Бот остановлен"));
    EXPECT_TRUE(order >= 0 && order < end && end < texts.indexOf(S(u"до"))) << texts.join(u'\n').toStdString();
    services::resetStorageFailureForTest();
}

TEST_F(WriteLogHTMLTest, LogFolderThatCannotBeMadeLosesTheLineQuietly)
{
    writeBytes((m_dir.path() / "log").string(), "not a folder");
    m_bridge.setStartupWindowVisible(true);
    LogViewLines.set(QStringList());
    LogViewOn = true;
    WriteLogHTML(S(u"x"), logstyle::Plain);
    WriteLogPumpHTML(S(u"x"), logstyle::Plain);
    EXPECT_EQ(LogViewLines.get(), QStringList());
    EXPECT_TRUE(HomeForm.LastLogValue.get().isEmpty());
}

// A change in place that keeps the size and the time (cp -p, touch -r, or a write within one timestamp tick) must
// not be overwritten by the copy kept in memory.
TEST_F(WriteLogHTMLTest, InPlaceChangeThatKeepsSizeAndTimeIsNotOverwritten)
{
    WriteLogHTML(S(u"a"), logstyle::Plain);
    ASSERT_TRUE(flushLogs());
    struct stat before = {};
    ASSERT_EQ(::stat(mainPath().c_str(), &before), 0);

    const QByteArray outside = codec::toCp1251(dated(S(u"000000"), S(u"z")) + S(u"\r\n"));
    ASSERT_EQ(outside.size(), before.st_size);
    const int fd = ::open(mainPath().c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, outside.constData(), std::size_t(outside.size())), outside.size());
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);

    WriteLogHTML(S(u"b"), logstyle::Plain);
    EXPECT_EQ(lines(mainPath()).join(u'\n').toStdString(),
              (QStringList{dated(S(u"000000"), S(u"b")), dated(S(u"000000"), S(u"z"))}).join(u'\n').toStdString());
}

// A long day is kept in parts: the day file holds the newest lines, its parts the older ones, and the whole day read
// as one (the status page) or made one file when the day is over has the bytes one file would have had.
class DayFileInPartsTest : public WriteLogHTMLTest
{
protected:
    static constexpr std::size_t PartSize = 600; // about four lines

    void SetUp() override
    {
        WriteLogHTMLTest::SetUp();
        logtext::setDayFilePartSize(PartSize);
    }
    void TearDown() override
    {
        flushLogs();
        logtext::setDayFilePartSize(1024 * 1024);
        WriteLogHTMLTest::TearDown();
    }

    // Lines "n0" .. "n<count-1>", each in its own write, as the day file's lines: newest first, with CR LF.
    QByteArray writeNumbered(int count)
    {
        QByteArray expected;
        for (int i = 0; i < count; ++i) {
            WriteLogHTML(S(u"n") + QString::number(i), logstyle::Plain);
            flushLogs();
            expected.prepend(codec::toCp1251(dated(S(u"000000"), S(u"n") + QString::number(i)) + S(u"\r\n")));
        }
        return expected;
    }

    std::string partPath(const std::string& path, int part) const { return path + '.' + std::to_string(part); }
    QByteArray wholeDay() const { return logtext::readDayLog(QByteArray::fromStdString(mainPath())).value_or("-"); }
};

TEST_F(DayFileInPartsTest, DayFileHoldsTheNewestLinesAndTheWholeDayReadsAsOneFile)
{
    const QByteArray expected = writeNumbered(20);

    ASSERT_TRUE(std::filesystem::exists(partPath(mainPath(), 1)));
    EXPECT_LE(std::filesystem::file_size(mainPath()), PartSize);
    EXPECT_EQ(lines(mainPath()).first(), dated(S(u"000000"), S(u"n19")));
    EXPECT_EQ(wholeDay(), expected);
    // Each part is a piece of the day as it stands, newest first: the oldest part ends with the first line.
    EXPECT_TRUE(expected.endsWith(bytes(partPath(mainPath(), 1))));
    EXPECT_TRUE(expected.startsWith(bytes(mainPath())));
}

TEST_F(DayFileInPartsTest, FinishedDayBecomesOneFileAgain)
{
    const QByteArray expected = writeNumbered(20);
    ASSERT_TRUE(std::filesystem::exists(partPath(mainPath(), 1)));

    core::clock::setLocalForTest({2026, 3, 8, 0, 0, 1, 0});
    WriteLogHTML(S(u"next day"), logstyle::Plain);
    flushLogs();

    EXPECT_EQ(bytes(mainPath()), expected);
    EXPECT_FALSE(std::filesystem::exists(partPath(mainPath(), 1)));
}

// Opened outside the program, the day is one file; the lines after that start a new part again.
TEST_F(DayFileInPartsTest, DayJoinedForAViewerGoesOnInParts)
{
    const QByteArray expected = writeNumbered(20);
    logtext::joinDayLog(QByteArray::fromStdString(mainPath()));
    EXPECT_EQ(bytes(mainPath()), expected);
    EXPECT_FALSE(std::filesystem::exists(partPath(mainPath(), 1)));

    WriteLogHTML(S(u"after"), logstyle::Plain);
    flushLogs();
    const QByteArray after = codec::toCp1251(dated(S(u"000000"), S(u"after")) + S(u"\r\n"));
    EXPECT_EQ(bytes(mainPath()), after);
    EXPECT_EQ(wholeDay(), after + expected);
}

// What a crash can leave: a day file in parts from a run that ended before midnight, a new part made from the day
// file whose new day file never came, and a merge whose parts were not all let go. No line is lost or doubled.
TEST_F(DayFileInPartsTest, WhatACrashLeftIsMadeWholeWithoutLosingOrDoublingALine)
{
    const QByteArray old = codec::toCp1251(S(u"строка 3\r\nстрока 2\r\n"));
    const QByteArray oldest = codec::toCp1251(S(u"строка 1\r\n"));
    const std::string yesterday = (m_dir.path() / "log" / "06032026.html").string();
    const QByteArray next = codec::toCp1251(dated(S(u"000000"), S(u"n0")) + S(u"\r\n"));
    struct Case
    {
        const char* name;
        std::function<void()> leave;
        std::string path; // the day file to look at
        QByteArray whole; // its whole day afterwards, in one file
    };
    const std::vector<Case> cases = {
        {"yesterday in parts",
         [&] {
             writeBytes(yesterday, old);
             writeBytes(partPath(yesterday, 1), oldest);
         },
         yesterday, old + oldest},
        {"merge that let go of no part",
         [&] {
             writeBytes(yesterday, old + oldest);
             writeBytes(partPath(yesterday, 1), oldest);
         },
         yesterday, old + oldest},
        {"part made, day file not yet new",
         [&] {
             writeBytes(mainPath(), old);
             std::filesystem::create_hard_link(mainPath(), partPath(mainPath(), 1));
         },
         mainPath(), next + old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_dir.path() / "log");
        // A folder the writer has not written into yet, as at the start of a run.
        std::filesystem::create_directories(m_dir.path() / "other");
        BotPath.set(folder() + S(u"other/"));
        WriteLogHTML(S(u"elsewhere"), logstyle::Plain);
        flushLogs();
        BotPath.set(folder());
        c.leave();
        logtext::setDayFilePartSize(1024 * 1024);
        WriteLogHTML(S(u"n0"), logstyle::Plain);
        flushLogs();
        EXPECT_EQ(logtext::readDayLog(QByteArray::fromStdString(c.path)).value_or("-"), c.whole);
        EXPECT_FALSE(std::filesystem::exists(partPath(c.path, 1)));
    }
}

// The temporary files a crash left while rewriting a day file are removed at the next write into the folder; other
// files that merely look alike stay.
TEST_F(DayFileInPartsTest, TemporaryFilesOfACrashAreRemovedAtTheNextWrite)
{
    const std::filesystem::path log = m_dir.path() / "log";
    const std::string day = std::filesystem::path(mainPath()).filename().string();
    const std::vector<std::string> leftovers = {"." + day + ".tmp.999999.1", "." + day + ".tmp.1.27",
                                                ".06032026_pump.html.tmp.42.3"};
    const std::vector<std::string> kept = {".hidden", day + ".tmp.1.2", ".notes.txt.tmp.1.2", "." + day + ".tmp.x.1"};
    // A folder the writer has not written into yet, as at the start of a run after the crash.
    std::filesystem::create_directories(m_dir.path() / "other");
    BotPath.set(folder() + S(u"other/"));
    WriteLogHTML(S(u"elsewhere"), logstyle::Plain);
    flushLogs();
    BotPath.set(folder());
    std::filesystem::create_directories(log);
    for (const std::string& name : leftovers)
        writeBytes((log / name).string(), QByteArray(4096, 'x'));
    for (const std::string& name : kept)
        writeBytes((log / name).string(), "x");

    WriteLogHTML(S(u"after the crash"), logstyle::Plain);
    flushLogs();
    for (const std::string& name : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(log / name)) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(log / name)) << name;
    }
    EXPECT_EQ(lines(mainPath()).first(), dated(S(u"000000"), S(u"after the crash")));
}

// A day file's rewrite skips the sync of its new bytes only where the file system writes them before the rename over
// the old file: elsewhere a power loss could leave the day file's name on an empty file.
TEST(DayFileRename, OnlyFileSystemsThatWriteARenamedFileFirstGoWithoutTheSync)
{
    struct Case
    {
        const char* type;
        const char* options;
        bool withoutSync;
    };
    const Case cases[] = {
        {"ext4", "rw,discard,no_prefetch_block_bitmaps", true},
        {"ext4", "rw,data=ordered", true},
        {"ext4", "rw,data=journal", true},
        {"ext4", "rw,data=writeback", false},
        {"ext4", "rw,noauto_da_alloc,data=ordered", false},
        {"ext4", "rw,auto_da_alloc", true},
        {"btrfs", "rw,space_cache=v2,subvolid=5", true},
        {"xfs", "rw,attr2,inode64", false},
        {"ext3", "rw,data=ordered", false},
        {"ext2", "rw", false},
        {"overlay", "rw,lowerdir=/a,upperdir=/b", false},
        {"nfs4", "rw,vers=4.2", false},
        {"fuseblk", "rw,user_id=0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + ' ' + c.options);
        EXPECT_EQ(daylog::renameOverWritesDataFirst({c.type, c.options}), c.withoutSync);
    }
}

TEST(DayFileRename, TheFolderMountIsFoundByItsDeviceAcrossOptionalFields)
{
    const std::string mountinfo =
        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
        "36 27 8:17 / /mnt/with\\040space rw,noatime shared:1 master:2 - xfs /dev/sdb1 rw,attr2\n"
        "37 27 0:45 /@home /home rw shared:5 - btrfs /dev/sdc2 rw,space_cache\n"
        "38 27 8:18 / /broken rw no separator here\n"
        "39 27 8:19 / /bare rw - ext4 /dev/sdb3";
    struct Case
    {
        unsigned major, minor;
        std::optional<std::pair<std::string, std::string>> mount;
    };
    const Case cases[] = {
        {254, 0, {{"ext4", "rw,discard"}}},
        {8, 17, {{"xfs", "rw,attr2"}}},
        {0, 45, {{"btrfs", "rw,space_cache"}}},
        {0, 20, {{"proc", "rw"}}},
        {8, 18, std::nullopt},
        {8, 19, {{"ext4", ""}}},
        {254, 1, std::nullopt},
        {25, 40, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + ':' + std::to_string(c.minor));
        const std::optional<daylog::MountKind> found = daylog::mountOfDevice(mountinfo, c.major, c.minor);
        ASSERT_EQ(found.has_value(), c.mount.has_value());
        if (found) {
            EXPECT_EQ(found->type, c.mount->first);
            EXPECT_EQ(found->options, c.mount->second);
        }
    }
}
