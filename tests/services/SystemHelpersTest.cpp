/*
 * Checks the helpers that touch the system around the program: the heartbeat in the settings, the
 * autostart entry, the question to systemctl and the probe for a writable program folder. The
 * helpers read environment variables, program-wide texts and a clock, so the tests set these
 * through objects that put the old state back when they go out of scope. Results are judged by
 * what is left outside the program: the text in conf.conf, the .desktop file, or the arguments a
 * fake systemctl wrote down. Since environment and globals are shared by the process, these
 * objects must be undone in the reverse order of their creation.
 */
#include <gtest/gtest.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "ProgramFolderFixture.h"
#include "TempDir.h"
#include "core/Clock.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SystemHelpers.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        // Copied into a string at once, because the setenv below may make the pointer from getenv
        // invalid.
        if (const char* old = std::getenv(name))
            m_old = old;
        // No value means that the variable is unset, which is not the same as setting it to the
        // empty text. The destructor keeps the two apart in the same way.
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The pointer alone is kept, so the name must outlive the object. The tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Sets a program-wide text for one test and puts the old value back.
class ScopedGlobal
{
public:
    // The old value is taken in the initializer list, before the body overwrites it. Two of these
    // on the same global may be nested, as the inner one then restores what the outer one had set.
    ScopedGlobal(Guarded<QString>& global, const QString& value) : m_global(global), m_old(global.get())
    {
        global.set(value);
    }
    ~ScopedGlobal() { m_global.set(m_old); }
    ScopedGlobal(const ScopedGlobal&) = delete;
    ScopedGlobal& operator=(const ScopedGlobal&) = delete;

private:
    Guarded<QString>& m_global;
    QString m_old;
};

// Goes through the bytes of the path, so names outside ASCII follow the same decoding that Qt uses
// for files.
QString qs(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

void writeScript(const std::filesystem::path& path, const std::string& body)
{
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before anything runs it.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A missing file gives an empty text, not an error, so a test for absence has to ask the file
// system.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads an Exec value back as a launcher does: first the string escapes, then the quoting of one argument.
std::optional<QString> unquoteExec(const QString& value)
{
    // First pass, the escapes of a string value. The file's \\$x becomes \$x here, and the second
    // pass turns that into $x.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != u'\\') {
            text += value.at(i);
            continue;
        }
        // A backslash at the very end escapes nothing, so the value is malformed.
        if (++i == value.size())
            return std::nullopt;
        switch (value.at(i).unicode()) {
        case u'\\':
            text += u'\\';
            break;
        case u'n':
            text += u'\n';
            break;
        case u't':
            text += u'\t';
            break;
        case u'r':
            text += u'\r';
            break;
        case u's':
            text += u' ';
            break;
        default:
            return std::nullopt;
        }
    }
    // The length is tested because a single quote character would pass as both start and end.
    if (text.size() < 2 || !text.startsWith(u'"') || !text.endsWith(u'"'))
        return std::nullopt;
    QString argument;
    // Leaves out the outer quotes. While the condition holds there is a character behind i, so the
    // ++i in the branches below stays inside the text.
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        QChar c = text.at(i);
        if (c == u'\\') {
            c = text.at(++i);
            if (c != u'"' && c != u'`' && c != u'$' && c != u'\\')
                return std::nullopt;
        } else if (c == u'%') {
            // A percent sign stands for itself when doubled: 100%% is read as 100%. A single one
            // would begin a field code for the launcher, which a plain path must not hold.
            if (text.at(++i) != u'%')
                return std::nullopt;
        } else if (c == u'"' || c == u'`' || c == u'$') {
            // These characters must come with a backslash inside the quotes. Taking them bare
            // would hide a missing escape in the entry.
            return std::nullopt;
        }
        argument += c;
    }
    return argument;
}

} // namespace

// Stops the clock at 5 March 2024, 9:07:03, so that heartbeats can be compared as exact text. The
// clock is shared by the process and therefore reset after each test.
class MonitoringLastCheckTest : public ProgramFolderTest
{
protected:
    MonitoringLastCheckTest() { core::clock::setLocalForTest(core::DateTime{2024, 3, 5, 9, 7, 3, 0}); }
    ~MonitoringLastCheckTest() override { core::clock::resetForTest(); }
};

TEST_F(MonitoringLastCheckTest, WritesTheHeartbeatKeyOfTheMode)
{
    struct Case
    {
        const char* conf;
        const char* birza;
        QString writtenKey;
        QString untouchedKey;
    };
    // With MultiBirza missing or false the key is plain LastCheck, whatever name is active. With
    // true the active name is appended, as in LastCheckKUNA.
    const Case cases[] = {
        {"", "KUNA", QStringLiteral("LastCheck"), QStringLiteral("LastCheckKUNA")},
        {"[core]\r\nMultiBirza=false\r\n", "KUNA", QStringLiteral("LastCheck"), QStringLiteral("LastCheckKUNA")},
        {"[core]\r\nMultiBirza=true\r\n", "KUNA", QStringLiteral("LastCheckKUNA"), QStringLiteral("LastCheck")},
        {"[core]\r\nMultiBirza=true\r\n", "BINANCE", QStringLiteral("LastCheckBINANCE"), QStringLiteral("LastCheck")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.conf) + c.birza);
        // Replaces the whole file, so a heartbeat from the case before cannot satisfy this one.
        writeConf(QByteArray(c.conf));
        ScopedGlobal birza(ActiveBirzaName, QString::fromLatin1(c.birza));
        SetMonitoringLastCheck();
        // The day and month have two digits, but the hour has no leading zero.
        EXPECT_EQ(GetConfValue(u"monitoring", c.writtenKey, u"none"), u"05.03.2024 9:07:03");
        EXPECT_EQ(GetConfValue(u"monitoring", c.untouchedKey, u"none"), u"none");
    }
}

// The pair step's heartbeat: written when the last one is as old as the interval, or the clock went back.
TEST_F(MonitoringLastCheckTest, FrequentStepWritesTheHeartbeatOnlyOnceTheIntervalPassed)
{
    const auto heartbeat = [] { return GetConfValue(u"monitoring", u"LastCheck", u"none"); };
    // Sets the starting point at 9:07:03, from which the first steps are measured.
    SetMonitoringLastCheck();
    struct Step
    {
        // Moves the clock on from the step before, not from the start: 1000 + 8999 gives 9999 ms,
        // just short of the interval, and 1 more reaches it. The last step goes from 9:07:18 back
        // to 9:06:18, before the heartbeat of 9:07:13, and must write at once instead of waiting
        // for the clock to catch up.
        std::int64_t moveMs;
        const char16_t* expected;
    };
    const Step steps[] = {
        {1000, u"05.03.2024 9:07:03"},   // 1 s after the last one
        {8999, u"05.03.2024 9:07:03"},   // 9.999 s
        {1, u"05.03.2024 9:07:13"},      // 10 s
        {5000, u"05.03.2024 9:07:13"},   // 5 s
        {-60000, u"05.03.2024 9:06:18"}, // the clock set back
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.moveMs);
        core::clock::advanceForTest(step.moveMs);
        SetMonitoringLastCheckAtMostEvery(10000);
        EXPECT_EQ(heartbeat(), QString::fromUtf16(step.expected));
    }
}

// A heartbeat written into one program folder's settings does not stand for another folder's.
TEST_F(MonitoringLastCheckTest, AnotherFolderGetsItsHeartbeatAtOnce)
{
    SetMonitoringLastCheck();
    testsupport::TempDir other;
    services::setProgramFolderOverride(QString::fromStdString(other.path().string()) + u'/');
    // The clock has not moved since the first heartbeat. If the last time were remembered without
    // its folder, nothing would be written here.
    SetMonitoringLastCheckAtMostEvery(MonitoringHeartbeatEveryMs);
    EXPECT_EQ(GetConfValue(u"monitoring", u"LastCheck", u"none"), QStringLiteral("05.03.2024 9:07:03"));
    services::setProgramFolderOverride(folder());
}

TEST_F(MonitoringLastCheckTest, AFailedWriteIsDropped)
{
    // A folder in the place of conf.conf: no write can replace it, whoever runs the test.
    ASSERT_TRUE(std::filesystem::create_directory(m_dir.path() / "conf.conf"));
    // SetConfValue raises an error for such a conf.conf. The heartbeat has to swallow it, so that
    // a full disk or the like does not stop the work around it.
    EXPECT_NO_THROW(SetMonitoringLastCheck());
}

// The order of the members matters: the two folders are built first because the members after them
// use their paths, and they are deleted last, once the variable and the globals are back to their
// old values.
class AutorunTest : public ::testing::Test
{
protected:
    QString entryPath() const { return qs(m_config.path() / "autostart" / "Korvex Autorun.desktop"); }
    std::string entryText() const { return readFile(m_config.path() / "autostart" / "Korvex Autorun.desktop"); }

    testsupport::TempDir m_config;
    testsupport::TempDir m_program;
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", m_config.path().string()};
    // The entry has to start "bot": the tests below expect the ending .exe to be dropped.
    ScopedGlobal m_botExeName{BotExeName, QStringLiteral("bot.exe")};
    ScopedGlobal m_botPath{BotPath, qs(m_program.path()) + u'/'};
};

TEST_F(AutorunTest, AddExistDelRoundTrip)
{
    EXPECT_FALSE(AutorunBot(QStringLiteral("exist")));
    // Deleting tells whether an entry was there, so the same call gives true after an add and
    // false again once the entry is gone.
    EXPECT_FALSE(AutorunBot(QStringLiteral("del"))) << "nothing to delete";

    EXPECT_TRUE(AutorunBot(QStringLiteral("add")));
    EXPECT_TRUE(QFileInfo::exists(entryPath()));
    EXPECT_TRUE(AutorunBot(QStringLiteral("exist")));
    EXPECT_TRUE(AutorunBot(QStringLiteral("add"))) << "adding again replaces the entry";
    // Only the entry: the temp file of the atomic write is gone.
    EXPECT_EQ(QDir(qs(m_config.path() / "autostart")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Korvex Autorun.desktop")});

    EXPECT_TRUE(AutorunBot(QStringLiteral("del")));
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_FALSE(AutorunBot(QStringLiteral("exist")));
    EXPECT_FALSE(AutorunBot(QStringLiteral("del")));
}

TEST_F(AutorunTest, EntryStartsTheProgramByItsQuotedFullPath)
{
    // One folder name with all the characters that need care in an Exec value: quotes, a dollar
    // sign, backticks, a percent sign, a backslash and blanks. The single backslash ends up as
    // four in the file, doubled once for the quoting and once more for the value.
    const std::filesystem::path odd = m_program.path() / "my \"bot\" $x `y` 100% a\\b";
    std::filesystem::create_directory(odd);
    ScopedGlobal path(BotPath, qs(odd) + u'/');
    ASSERT_TRUE(AutorunBot(QStringLiteral("add")));

    // As the file holds it: a backslash before " ` $ \ for the Exec quoting, each backslash doubled for the value.
    const std::string expectedExec = R"(Exec=")" + m_program.path().string() +
                                     R"(/my \\"bot\\" \\$x \\`y\\` 100%% a\\\\b/bot")"
                                     "\n";
    EXPECT_EQ(entryText(), "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Korvex Autorun\n" +
                               expectedExec +
                               "Terminal=false\n"
                               "X-GNOME-Autostart-enabled=true\n");

    const QString text = QString::fromStdString(entryText());
    // The 5 skips "Exec=", so the text taken runs from the opening quote to the end of the line.
    const qsizetype start = text.indexOf(QStringLiteral("Exec=")) + 5;
    const std::optional<QString> program = unquoteExec(text.mid(start, text.indexOf(u'\n', start) - start));
    ASSERT_TRUE(program);
    // Reading the value back checks the escaping by its meaning, independently of the literal text
    // compared above.
    EXPECT_EQ(*program, qs(odd / "bot"));
}

TEST_F(AutorunTest, FollowsHomeWhenConfigHomeIsUnsetOrRelative)
{
    testsupport::TempDir home;
    ScopedEnv homeEnv("HOME", home.path().string());
    // Unset and relative values are treated alike: the entry goes to .config under HOME and not to
    // a folder "rel" below the working folder.
    for (const std::optional<std::string>& config : {std::optional<std::string>(), std::optional<std::string>("rel")}) {
        SCOPED_TRACE(config.value_or("unset"));
        ScopedEnv xdg("XDG_CONFIG_HOME", config);
        ASSERT_TRUE(AutorunBot(QStringLiteral("add")));
        EXPECT_TRUE(std::filesystem::exists(home.path() / ".config/autostart/Korvex Autorun.desktop"));
        // Also clears the way for the next round, whose check for the file would otherwise find
        // the entry of this one.
        EXPECT_TRUE(AutorunBot(QStringLiteral("del")));
    }
}

TEST_F(AutorunTest, OtherModesAndFailuresGiveFalse)
{
    // The mode must match exactly, in small letters, and unknown words must not fall through to
    // adding or deleting.
    for (const QString& mode : {QString(), QStringLiteral("ADD"), QStringLiteral("delete"), QStringLiteral("exists")}) {
        SCOPED_TRACE(mode.toStdString());
        EXPECT_FALSE(AutorunBot(mode));
    }
    // A refused mode leaves no trace, not even the empty autostart folder.
    EXPECT_FALSE(std::filesystem::exists(m_config.path() / "autostart"));

    {
        ScopedGlobal relative(BotPath, QStringLiteral("relative/"));
        EXPECT_FALSE(AutorunBot(QStringLiteral("add"))) << "a launcher cannot start a relative path";
    }
    {
        // Both wrong paths are set in blocks of their own. BotPath is valid again afterwards, so
        // the last add can fail through the file in the way alone.
        ScopedGlobal control(BotPath, qs(m_program.path()) + QStringLiteral("/a\x01/"));
        EXPECT_FALSE(AutorunBot(QStringLiteral("add"))) << "a control character has no written form";
    }
    // A file where the autostart folder belongs.
    std::ofstream(m_config.path() / "autostart") << "x";
    EXPECT_FALSE(AutorunBot(QStringLiteral("add")));
    EXPECT_FALSE(AutorunBot(QStringLiteral("exist")));
}

class ServiceRunningTest : public ::testing::Test
{
protected:
    // A systemctl of our own, first on PATH: it records its arguments and answers with the given exit code.
    void fakeSystemctl(const std::string& body)
    {
        // Each argument goes on a line of its own into the file "args", which shows where one
        // argument ends and the next begins. The body then sets the exit code or hangs.
        writeScript(m_bin.path() / "systemctl",
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + m_bin.file("args") + "'\n" + body);
    }
    std::string recordedArgs() const { return readFile(m_bin.path() / "args"); }

    testsupport::TempDir m_bin;
};

TEST_F(ServiceRunningTest, RunsSystemctlWithTheNameAsOneArgument)
{
    ScopedEnv path("PATH", m_bin.file("") + ":/usr/bin:/bin");
    fakeSystemctl("exit 0\n");
    EXPECT_TRUE(ServiceRunning(QStringLiteral("getty@tty1.service")));
    // The "--" ends the options, so what follows is taken as a unit name. The name stands on one
    // line, as one argument.
    EXPECT_EQ(recordedArgs(), "is-active\n--quiet\n--\ngetty@tty1.service\n");

    fakeSystemctl("exit 3\n");
    // Exit code 0 means active. Any other answer, here 3, means that the service is not running.
    EXPECT_FALSE(ServiceRunning(QStringLiteral("cups")));
}

TEST_F(ServiceRunningTest, NameThatIsNoUnitNameRunsNothing)
{
    ScopedEnv path("PATH", m_bin.file("") + ":/usr/bin:/bin");
    fakeSystemctl("exit 0\n");
    // Covers options, blanks, shell characters, a path, a line break, a letter outside ASCII and a
    // name of 256 characters.
    const QString names[] = {QString(),
                             QStringLiteral("-h"),
                             QStringLiteral("--all"),
                             QStringLiteral("two words"),
                             QStringLiteral("x;reboot"),
                             QStringLiteral("$(id)"),
                             QStringLiteral("../etc"),
                             QStringLiteral("line\nbreak"),
                             QStringLiteral("unité"),
                             QString(256, u'a')};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(ServiceRunning(name));
    }
    // The fake would have written this file before its exit, so its absence proves that no process
    // was started for any of the names.
    EXPECT_FALSE(std::filesystem::exists(m_bin.path() / "args"));
}

TEST_F(ServiceRunningTest, FalseWithoutSystemctlOrAnAnswer)
{
    {
        // PATH holds the empty test folder alone, so the search for systemctl finds nothing.
        ScopedEnv path("PATH", m_bin.path().string());
        EXPECT_FALSE(ServiceRunning(QStringLiteral("cron"))) << "no systemctl on PATH";
    }
    // The real one, whatever the machine runs as init: a unit that surely does not exist is not active.
    EXPECT_FALSE(ServiceRunning(QStringLiteral("korvex-surely-missing-unit-5e1c.service")));
}

TEST_F(ServiceRunningTest, GivesUpOnASystemctlThatHangs)
{
    ScopedEnv path("PATH", m_bin.file("") + ":/usr/bin:/bin");
    // exec puts sleep in the place of the shell, so the process that was started is the one that
    // hangs. The call has to return through a time limit of its own, long before the 600 seconds
    // are over.
    fakeSystemctl("exec sleep 600\n");
    EXPECT_FALSE(ServiceRunning(QStringLiteral("cron")));
}

TEST_F(ProgramFolderTest, SetPrivilegeTrueWhereTheProgramFolderIsWritable)
{
    // The answer depends on the folder and not on the arguments: switching on with a name and
    // switching off without one give the same result.
    EXPECT_TRUE(SetPrivilege(true, QStringLiteral("SeDebugPrivilege")));
    EXPECT_TRUE(SetPrivilege(false, QString()));
    // The probe file is gone again.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
}

TEST_F(ProgramFolderTest, SetPrivilegeFalseWhereTheProgramFolderIsNotWritable)
{
    // A folder that does not exist refuses new files even to root, so this part holds for whoever
    // runs the test.
    services::setProgramFolderOverride(folder() + QStringLiteral("missing/"));
    EXPECT_FALSE(SetPrivilege(true, QStringLiteral("SeDebugPrivilege")));

    if (::geteuid() == 0)
        return; // root writes anywhere: the mode bits below mean nothing to it
    services::setProgramFolderOverride(folder());
    // Without the write bit no file can be created in the folder. The expectation below lets the
    // test go on when it fails, so the mode is put back either way and the folder can be cleaned
    // up.
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0555), 0);
    EXPECT_FALSE(SetPrivilege(true, QStringLiteral("SeDebugPrivilege")));
    ::chmod(m_dir.path().c_str(), 0700);
}
