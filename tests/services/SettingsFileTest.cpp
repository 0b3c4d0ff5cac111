/*
 * Checks the settings store against real files: each test puts bytes into conf.conf in a folder of
 * its own, calls the library, and compares the returned value or the bytes left on disk. The early
 * tests cover parsing, damage and the moment a change on disk is noticed, with confFileReads()
 * showing whether a read went to the disk or to the kept copy. The later ones cover writing: exact
 * bytes, file rights, raised errors, and the lock file that threads and processes share. The
 * folder override, the default lock wait and the working folder belong to the whole process, so
 * the tests that change them here by hand must mind the tests after them.
 */
#include "services/SettingsFile.h"

#include "ProgramFolderFixture.h"
#include "SecondProcess.h"
#include "TempDir.h"
#include "platform/Files.h"
#include "services/ProgramFolder.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"

#include <QtCore/qfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The parent hands its folder to the second process in this environment variable. Without it the
// child test skips itself.
constexpr char ChildFolderVariable[] = "KORVEX_SETTINGS_CHILD_FOLDER";
// Both processes use this count, so the parent looks for the very keys the child wrote, 0 to 499.
constexpr int ProcessKeys = 500;

// Gives "first7" for the prefix "first" and 7. Each writer has its own prefix, so two writers can
// use the same numbers without meeting on a key.
QString keyName(QStringView prefix, int i)
{
    return prefix.toString() + QString::number(i);
}

// conf.conf.lock held on a descriptor of its own, as another process writing the file holds it.
class HeldLock
{
public:
    // flock belongs to the open file description, so a lock taken through this separate open
    // stands in the way of the library's own descriptor even inside one process. O_CREAT is there
    // because a test may take the lock before any write has made the file, and O_CLOEXEC keeps a
    // started program from inheriting the descriptor and with it the lock.
    explicit HeldLock(const fs::path& folder)
        : m_fd(::open((folder / "conf.conf.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_GE(m_fd, 0);
        // Without LOCK_NB the call waits until the lock is free, so the constructor returns with
        // the lock held or with a failed expectation.
        EXPECT_EQ(::flock(m_fd, LOCK_EX), 0);
    }
    ~HeldLock() { release(); }
    // A copy would close the same descriptor number a second time, perhaps after another file had
    // received it.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    // Closing the one descriptor of this open file drops the lock. The -1 makes a second call do
    // nothing, which matters because the destructor calls it again after a release by hand.
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Counts matches that do not overlap, as the search goes on behind the last match: "aa" is found
// twice in "aaaa". The part must not be empty, since the position would then stand still and the
// loop would not end.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

// Fixture for the tests on conf.conf. The listing of the folder lets a test prove that no
// temporary file stays behind beside conf.conf and its lock file.
class SettingsFile : public ProgramFolderTest
{
protected:
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            names.push_back(entry.path().filename().string());
        // directory_iterator promises no order, and the tests compare the names with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A missing file is no error for fs::remove, so this may be called before the first write too.
    // The lock file stays.
    void removeConf() { fs::remove(m_dir.path() / "conf.conf"); }
};

TEST_F(SettingsFile, ReadsValuesLikeTheProfileFunctions)
{
    struct Case
    {
        const char* what;
        QByteArray file;
        QString section;
        QString key;
        QString expected;
    };
    // A text that stands in none of the files. It tells "key not found" from "key found with an
    // empty value", which gives the empty text.
    const QString def = QStringLiteral("DEF");
    const QString core = QStringLiteral("core");
    const QString k = QStringLiteral("k");
    // Each row changes one thing about the file. With k=""x"" one outer pair goes and "x" keeps
    // its inner quotes, while a lone quote stays because one character cannot be both ends of a
    // pair. Where a section name occurs twice, the second one is not searched: [core] with a, then
    // [CORE] with k, gives the default for k.
    const Case cases[] = {
        {"empty value is the empty text", "[core]\r\nk=\r\n", core, k, QString()},
        {"section and key ignore case", "[CoRe]\r\nLOGSIZE=5\r\n", core, QStringLiteral("logSize"),
         QStringLiteral("5")},
        {"Cyrillic names ignore case", "[\xD0\xE0\xE7\xE4\xE5\xEB]\r\n\xCA\xEB\xFE\xF7=1\r\n", QStringLiteral("РАЗДЕЛ"),
         QStringLiteral("ключ"), QStringLiteral("1")},
        {"LF-only file", "[a]\nk=1\n[core]\nk=7\n", core, k, QStringLiteral("7")},
        {"last line without a line end", "[core]\r\nk=7", core, k, QStringLiteral("7")},
        {"value with = inside", "[core]\r\nk=a=b==c\r\n", core, k, QStringLiteral("a=b==c")},
        {"double quotes removed", "[core]\r\nk=\"x y\"\r\n", core, k, QStringLiteral("x y")},
        {"single quotes removed", "[core]\r\nk='x'\r\n", core, k, QStringLiteral("x")},
        {"only one pair of quotes removed", "[core]\r\nk=\"\"x\"\"\r\n", core, k, QStringLiteral("\"x\"")},
        {"unbalanced quote kept", "[core]\r\nk=\"x\r\n", core, k, QStringLiteral("\"x")},
        {"different quotes kept", "[core]\r\nk=\"x'\r\n", core, k, QStringLiteral("\"x'")},
        {"lone quote kept", "[core]\r\nk=\"\r\n", core, k, QStringLiteral("\"")},
        {"blanks around key and value trimmed", "[core]\r\n  \tk \t=  v w \t\r\n", core, k, QStringLiteral("v w")},
        {"blanks inside the brackets trimmed", "  [ core ]  \r\nk=1\r\n", core, k, QStringLiteral("1")},
        {"first section of a name wins", "[core]\r\na=1\r\n[CORE]\r\nk=2\r\n", core, k, def},
        {"first key of a name wins", "[core]\r\nk=1\r\nK=2\r\n", core, k, QStringLiteral("1")},
        {"line without = skipped", "[core]\r\nk\r\nk=2\r\n", core, k, QStringLiteral("2")},
        {"comment is no key", "[core]\r\n;k=1\r\n", core, k, def},
        {"key of another section", "[log]\r\nk=1\r\n[core]\r\n", core, k, def},
        {"key before any section", "k=1\r\n[core]\r\nx=2\r\n", core, k, def},
        {"missing section", "[log]\r\nk=1\r\n", core, k, def},
        {"empty file", "", core, k, def},
        {"windows-1251 value decoded", "[core]\r\nk=\xCF\xF0\xE8\xE2\xE5\xF2 \x88\xB9\r\n", core, k,
         QStringLiteral("Привет €№")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeConf(c.file);
        EXPECT_EQ(GetConfValue(c.section, c.key, def), c.expected);
        // Reading must leave the file byte for byte as it was, even where the line ends or the
        // spelling are unusual.
        EXPECT_EQ(readConf(), c.file);
    }
}

// Damage is what neither the program nor the settings tool writes: bytes of no text, a section header cut short.
// Their own files (windows-1251 text, empty values, comments, lines without "=", LF line ends) are whole. A damaged
// line is named by its key alone: the file holds passwords and tokens in clear, and the value never comes out.
TEST_F(SettingsFile, TheFirstDamagedLineIsFoundAndNamedByItsKeyAlone)
{
    struct Case
    {
        const char* what;
        QByteArray file;
        int line; // 0: whole
        // Stays empty for a whole file, and for a damaged line without "=", where no key can be
        // told from the value. The last row fills the section instead.
        QString key = {};
        QString section = {};
    };
    const Case cases[] = {
        {"the program's own file", "[core]\r\nk=\r\n;comment\r\n\r\n  \tx = 1\t\r\n[log]\r\nlogSize=5\r\n", 0},
        {"windows-1251 text", "[\xD0\xE0\xE7\xE4\xE5\xEB]\r\n\xCA\xEB\xFE\xF7=\xCF\xF0\xE8\xE2\xE5\xF2 \x88\xB9\r\n", 0},
        {"LF line ends, no last line end, line without =", "[a]\nk\nk=2", 0},
        {"empty file", "", 0},
        {"binary bytes in the middle", QByteArray("[core]\r\nA=1\r\nB=\x01\x02secret\0y\r\n[birza]\r\nC=3\r\n", 41), 3,
         QStringLiteral("B")},
        {"a token with one stray control byte", "[telegram]\r\nTelegramBotToken=123456789:AAE-secretTokenValue\x01\r\n", 2,
         QStringLiteral("TelegramBotToken")},
        {"a password after blanks, its key damaged", "[web]\r\n  Web\x02ServerPassword \t= secret pass\x7F\n", 2,
         QStringLiteral("Web?ServerPassword")},
        {"a damaged line without =", "[vk]\r\nVKAccessToken\x01secret\r\n", 2},
        {"a section header cut short", "[core]\r\nA=1\r\n[bir\r\nC=3\r\n[x\r\n", 3, {}, QStringLiteral("[bir")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeConf(c.file);
        const std::optional<ConfDamage> damage = findConfDamage();
        // No damage comes back as an empty optional, which is folded into 0 here so that one
        // comparison serves both whole and damaged files.
        EXPECT_EQ(damage ? damage->line : 0, c.line);
        if (damage) {
            EXPECT_EQ(damage->key, c.key);
            EXPECT_EQ(damage->section, c.section);
            // The damaged rows with a value hold the word "secret" in it, so finding the word in
            // the key or section would mean that part of a value came out.
            EXPECT_FALSE(damage->key.contains(u"secret") || damage->section.contains(u"secret"));
        }
    }
    removeConf();
    // A missing file counts as whole, not as damaged.
    EXPECT_FALSE(findConfDamage());
}

TEST_F(SettingsFile, NoFileGivesTheDefaultAndCreatesNothing)
{
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::LogSize, u"3"), u"3");
    EXPECT_EQ(GetConfValue(QStringLiteral("core"), QStringLiteral("Log"), QStringLiteral("true")), u"true");
    // Not even the lock file may appear: a read of a missing file leaves the folder empty.
    EXPECT_TRUE(entries().empty());
}

TEST_F(SettingsFile, EmptyValueIsNotTheDefault)
{
    // A key that is present with nothing after "=" has a value, the empty text. The default stands
    // in for a missing key, so a setting cleared by the user must not turn back into "true".
    SetConfValue(conf::section::core, conf::key::Log, u"");
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::Log, u"true"), QString());
    EXPECT_EQ(readConf(), "[core]\r\nLog=\r\n");
}

TEST_F(SettingsFile, SeesEveryChangeOfTheFileWithoutReload)
{
    // The address written next has the same length, so the size of the file cannot give the change
    // away.
    writeConf("[proxy]\r\nServer=1.2.3.4\r\n");
    EXPECT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), u"1.2.3.4");
    // Another program rewrites the file: the next read sees it.
    writeConf("[proxy]\r\nServer=5.6.7.8\r\n");
    EXPECT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), u"5.6.7.8");
    // A file written long ago is kept after its read; a rewrite in place of the same size is still seen.
    const struct timespec longAgo[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    // Moves the file's time a minute back, well clear of the file system's timestamp tick, so that
    // its copy may be kept. The rewrite below then differs in time and content but not in size.
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_dir.path() / "conf.conf").c_str(), longAgo, 0), 0);
    EXPECT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), u"5.6.7.8");
    // Repeats the read with nothing changed in between, so an answer out of the kept copy has to
    // match the one from the file.
    EXPECT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), u"5.6.7.8");
    writeConf("[proxy]\r\nServer=9.9.9.9\r\n");
    EXPECT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), u"9.9.9.9");
    // Rewrites in place of the same size one after another, within the file system's timestamp tick of the read
    // before, after another program's write and after our own: each is seen at the next read.
    for (int i = 0; i < 200; ++i) {
        // Even rounds write through the library and odd ones past it, each followed by a foreign
        // write and a read after both. The values run from 10000 to 10199 and from 20000 to 20199,
        // all of five digits, so the file keeps one size from the first round on. A check by size
        // and time alone could miss such a change within one tick.
        if (i % 2 == 0)
            SetConfValue(conf::section::proxy, conf::key::Server, QString::number(10000 + i));
        else
            writeConf("[proxy]\r\nServer=" + QByteArray::number(10000 + i) + "\r\n");
        ASSERT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), QString::number(10000 + i)) << i;
        writeConf("[proxy]\r\nServer=" + QByteArray::number(20000 + i) + "\r\n");
        ASSERT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), QString::number(20000 + i)) << i;
    }
    fs::remove(m_dir.path() / "conf.conf");
    EXPECT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u"none"), u"none");
}

// A refresh reads its settings under one look at the file: another program's edit waits for the scope's end, this
// program's own write is seen at once, and outside a scope every read looks again.
TEST_F(SettingsFile, AReadScopeLooksAtTheFileOnce)
{
    writeConf("[proxy]\r\nServer=1.1.1.1\r\n");
    {
        // Lives until the end of the inner block. The first read within it decides which state of
        // the file the later reads see.
        const ConfReadScope scope;
        EXPECT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), u"1.1.1.1");
        writeConf("[proxy]\r\nServer=2.2.2.2\r\nPort=8080\r\n");
        const std::uint64_t reads = confFileReads();
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), u"1.1.1.1");
        EXPECT_EQ(confFileReads(), reads);
        // A write inside the scope rewrites the file as it is now: the other program's key stays.
        SetConfValue(conf::section::proxy, conf::key::Server, u"3.3.3.3");
        EXPECT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), u"3.3.3.3");
        // Port stands in the file on disk but not in the copy the scope held before the write.
        // Finding it shows that the write started from the disk and that its result became the
        // scope's new copy.
        EXPECT_EQ(GetConfValue(conf::section::proxy, QStringLiteral("Port"), QString()), u"8080");
        // The moments between a refresh's pairs keep the copy; any longer wait, a resend's pause, looks again.
        writeConf("[proxy]\r\nServer=5.5.5.5\r\nPort=8080\r\n");
        http::pauseFor(http::Wait::OneMs);
        EXPECT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), u"3.3.3.3");
        http::pauseFor(std::chrono::milliseconds(1));
        EXPECT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), u"5.5.5.5");
    }
    writeConf("[proxy]\r\nServer=4.4.4.4\r\n");
    // With the scope gone, a read right after a foreign write sees it again.
    EXPECT_EQ(GetConfValue(conf::section::proxy, conf::key::Server, u""), u"4.4.4.4");
}

// A conf.conf of 50 MB (the program's keys at its two ends, a section of a million keys between): every read came
// from the whole file (its keys searched line by line) and every write of a setting read and copied it again. While
// the file stays as it is, it is read once whatever the reads; our own write leaves its copy for the reads after it;
// every key stays; another program's edit is seen at the next read.
TEST_F(SettingsFile, AFileOfFiftyMegabytesIsReadOnceWhileUnchanged)
{
    QByteArray content = "[core]\r\nLogSize=5\r\n[filler]\r\n";
    // Room for the whole text at once, so that the appends below do not copy a growing buffer
    // again and again.
    content.reserve(51 * 1024 * 1024);
    // Stops at the first key that brings the text to 50 MB. A line takes 30 characters plus twice
    // the digits of its number, 42 for six digits, which makes over 1.2 million keys.
    for (int i = 0; content.size() < 50 * 1024 * 1024; ++i)
        content += "Key" + QByteArray::number(i) + "=value of the key number " + QByteArray::number(i) + "\r\n";
    content += "[telegram_notification]\r\nusername=last\r\n";
    writeConf(content);
    const struct timespec longAgo[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    // A file just written could change again within the same timestamp tick and would have to be
    // read again. Setting its time a minute back allows the strict count of one read below.
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_dir.path() / "conf.conf").c_str(), longAgo, 0), 0);

    // Taken before the first look at this file, so the size, the damage search and the 1200
    // lookups below have to share one read.
    const std::uint64_t reads = confFileReads();
    EXPECT_EQ(confSize(), content.size());
    EXPECT_FALSE(findConfDamage());
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(GetConfValue(conf::section::core, conf::key::LogSize, u"3"), u"5");
        ASSERT_EQ(GetConfValue(conf::section::telegram_notification, conf::key::username, u""), u"last");
        // A key that does not exist must be answered from the copy as well, without another look
        // through the file on disk.
        ASSERT_EQ(GetConfValue(conf::section::core, QStringLiteral("Missing"), QStringLiteral("default")),
                  u"default");
        // The largest number asked for is 299 * 3331 = 995969, still within the keys written
        // above. The other letter case shows that lookups in the kept copy ignore case too.
        ASSERT_EQ(GetConfValue(QStringLiteral("FILLER"), QStringLiteral("key") + QString::number(i * 3331),
                               QString()),
                  QStringLiteral("value of the key number ") + QString::number(i * 3331));
    }
    EXPECT_EQ(confFileReads(), reads + 1);

    // Our own writes: every other line kept; the reads after them take the copy the write left (a write that ended
    // within the file system's timestamp tick is read again, until a read begins after the tick).
    SetConfValue(conf::section::core, conf::key::LogSize, u"7");
    // The second write needs the result of the first: if it started from an older copy, LogSize
    // would fall back to 5.
    SetConfValue(conf::section::telegram_notification, QStringLiteral("added"), u"1");
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(GetConfValue(conf::section::core, conf::key::LogSize, u"3"), u"7");
        ASSERT_EQ(GetConfValue(conf::section::telegram_notification, QStringLiteral("added"), u""), u"1");
    }
    // An upper bound, not an exact count, because how many reads fall within the tick depends on
    // the file system and the speed of the machine. One read per lookup would add 600.
    EXPECT_LE(confFileReads(), reads + 5);
    // Makes the same two changes to the text in memory that the library made on disk. The new key
    // can simply be appended, as telegram_notification is the last section and username its last
    // key.
    content.replace("LogSize=5", "LogSize=7");
    content += "added=1\r\n";
    QFile written(confPath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == content);

    // Another program's edit in place, of the same size.
    content.replace("username=last", "username=LAST");
    writeConf(content);
    // "last" and "LAST" have the same length, so the change must be noticed without help from the
    // file's size.
    EXPECT_EQ(GetConfValue(conf::section::telegram_notification, conf::key::username, u""), u"LAST");
}

TEST_F(SettingsFile, WritesLikeTheProfileFunctions)
{
    struct Case
    {
        const char* what;
        // Without a value there is no conf.conf before the write, and the write has to create it.
        std::optional<QByteArray> before;
        QString section;
        QString key;
        QString value;
        // The whole file afterwards, byte for byte, so a change to any other line fails the case
        // too.
        QByteArray after;
    };
    const QString core = QStringLiteral("core");
    const QString log = QStringLiteral("log");
    const Case cases[] = {
        {"first write creates one section and one key", std::nullopt, core, QStringLiteral("LogSize"),
         QStringLiteral("3"), "[core]\r\nLogSize=3\r\n"},
        {"value replaced, the file's spelling and every other line kept",
         "; note\r\n[Core]\r\nA=1\r\nlogsize = 3 \r\n\r\n[log]\r\nX=y\r\n", core, QStringLiteral("LogSize"),
         QStringLiteral("5"), "; note\r\n[Core]\r\nA=1\r\nlogsize =5\r\n\r\n[log]\r\nX=y\r\n"},
        {"new key after the last key of its section", "[core]\r\nA=1\r\n; c\r\n\r\n[log]\r\nX=y\r\n", core,
         QStringLiteral("B"), QStringLiteral("2"), "[core]\r\nA=1\r\nB=2\r\n; c\r\n\r\n[log]\r\nX=y\r\n"},
        {"new key in a section without keys", "[core]\r\n[log]\r\n", core, QStringLiteral("B"), QStringLiteral("2"),
         "[core]\r\nB=2\r\n[log]\r\n"},
        {"new key after a last line without line end", "[core]\r\nA=1", core, QStringLiteral("B"), QStringLiteral("2"),
         "[core]\r\nA=1\r\nB=2\r\n"},
        {"new section appended at the end", "[core]\r\nA=1\r\n", log, QStringLiteral("X"), QStringLiteral("1"),
         "[core]\r\nA=1\r\n[log]\r\nX=1\r\n"},
        {"line end added before a new section", "[core]\r\nA=1", log, QStringLiteral("X"), QStringLiteral("1"),
         "[core]\r\nA=1\r\n[log]\r\nX=1\r\n"},
        {"LF file keeps its line ends", "[core]\nA=1\nB=2\n", core, QStringLiteral("a"), QStringLiteral("9"),
         "[core]\nA=9\nB=2\n"},
        {"the first section of a name receives the key", "[core]\r\nA=1\r\n[core]\r\nB=1\r\n", core,
         QStringLiteral("B"), QStringLiteral("2"), "[core]\r\nA=1\r\nB=2\r\n[core]\r\nB=1\r\n"},
        {"writing empty keeps the key", "[core]\r\nA=1\r\n", core, QStringLiteral("A"), QString(), "[core]\r\nA=\r\n"},
        {"windows-1251 on disk", std::nullopt, core, QStringLiteral("k"), QStringLiteral("Привет €№"),
         "[core]\r\nk=\xCF\xF0\xE8\xE2\xE5\xF2 \x88\xB9\r\n"},
        {"characters windows-1251 lacks become ?", std::nullopt, core, QStringLiteral("k"), QStringLiteral("日本😀"),
         "[core]\r\nk=???\r\n"},
        {"a line break cannot forge a line", std::nullopt, core, QStringLiteral("k"),
         QStringLiteral("1\r\n[evil]\nx=2"), "[core]\r\nk=1  [evil] x=2\r\n"},
        {"names are trimmed", std::nullopt, QStringLiteral(" core "), QStringLiteral(" k "), QStringLiteral("1"),
         "[core]\r\nk=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the file of the case before, so that a row without a starting file really begins
        // without one.
        removeConf();
        if (c.before)
            writeConf(*c.before);
        SetConfValue(c.section, c.key, c.value);
        EXPECT_EQ(readConf(), c.after);
    }
    // After all cases the folder holds the settings and the lock file, so no write left a
    // temporary file.
    EXPECT_EQ(entries(), (std::vector<std::string>{"conf.conf", "conf.conf.lock"}));
}

TEST_F(SettingsFile, ValuesComeBackAsWritten)
{
    // Texts that could be taken for syntax at the start of a line, such as "[" and ";", are plain
    // characters behind "=". None of the values has blanks or a pair of quotes around it, which
    // reading would take off.
    const QString values[] = {
        QString(),
        QStringLiteral("0.00000001"),
        QStringLiteral("a=b=c"),
        QStringLiteral("Привет, мир"),
        QStringLiteral("/home/user/звук.wav"),
        QStringLiteral("€ № © Ёё"),
        QStringLiteral("[not a section]"),
        QStringLiteral(";not a comment"),
        QStringLiteral("10814861"),
    };
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        SetConfValue(conf::section::telegram_notification, conf::key::username, value);
        SetConfValue(QStringLiteral("Сведения"), QStringLiteral("Имя"), value);
        EXPECT_EQ(GetConfValue(conf::section::telegram_notification, conf::key::username, u"DEF"), value);
        // Written with capitals and read in small letters, so the match ignores case for Cyrillic
        // names as well.
        EXPECT_EQ(GetConfValue(QStringLiteral("сведения"), QStringLiteral("имя"), QStringLiteral("DEF")), value);
    }
    // Nine values were written to this key and one line is left: each write replaced the line
    // instead of adding another.
    EXPECT_EQ(readConf().count("username="), 1);
}

TEST_F(SettingsFile, ANewFileAndItsLockFileAreTheUsersAlone)
{
    // The rights are checked on a file that the write itself creates. A file that already exists
    // keeps its own rights when it is replaced.
    removeConf();
    SetConfValue(conf::section::core, conf::key::LogSize, u"4");
    EXPECT_EQ(testsupport::fileMode(m_dir.path() / "conf.conf"), 0600);
    EXPECT_EQ(testsupport::fileMode(m_dir.path() / "conf.conf.lock"), 0600);
}

TEST_F(SettingsFile, RightsThatLetOthersInAreCutToTheUsersOwn)
{
    struct Case
    {
        int before;
        int after;
        // The rights found before the cut, given when something had to be cut. It is empty when
        // group and others had no rights to begin with.
        std::optional<unsigned> told;
    };
    // Rights are taken away and not added: 0644 becomes 0600, but 0400 stays 0400 and does not
    // gain the owner's write bit.
    const Case cases[] = {
        {0644, 0600, 0644u}, {0666, 0600, 0666u}, {0640, 0600, 0640u},
        {0604, 0600, 0604u}, {0600, 0600, std::nullopt}, {0400, 0400, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        writeConf("[core]\r\nA=1\r\n");
        fs::permissions(m_dir.path() / "conf.conf", fs::perms(c.before));
        EXPECT_EQ(restrictConfToOwner(), c.told);
        EXPECT_EQ(testsupport::fileMode(m_dir.path() / "conf.conf"), c.after);
        EXPECT_EQ(readConf(), "[core]\r\nA=1\r\n");
    }
    removeConf();
    // With no file there is nothing to cut or to tell, and the call must not create conf.conf.
    EXPECT_EQ(restrictConfToOwner(), std::nullopt);
    EXPECT_EQ(entries(), (std::vector<std::string>{"conf.conf.lock"}));
}

TEST_F(SettingsFile, ReplacingKeepsTheFilesRights)
{
    writeConf("[core]\r\nA=1\r\n");
    const fs::path conf = m_dir.path() / "conf.conf";
    // Mode 0640, which differs from the 0600 of a new file. If the write gave its replacement the
    // rights of a new file, the group's read bit would be lost.
    fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SetConfValue(QStringLiteral("core"), QStringLiteral("A"), QStringLiteral("2"));
    EXPECT_EQ(readConf(), "[core]\r\nA=2\r\n");
    EXPECT_EQ(fs::status(conf).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Permission bits do not stop root, who runs the tests here: the folders below refuse every writer.
TEST_F(SettingsFile, WriteThatFailsRaisesUnableToWrite)
{
    // conf.conf is a folder: it can be neither read as a file nor replaced by one.
    fs::create_directory(m_dir.path() / "conf.conf");
    // A conf.conf that cannot be read gives the default, as a missing one does. The read raises no
    // error.
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::LogSize, u"3"), u"3");
    try {
        SetConfValue(conf::section::core, conf::key::LogSize, u"4");
        ADD_FAILURE() << "no error raised";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unable to write to ") + confPath());
        // The text in what() must be the same message in UTF-8, for callers that know
        // std::exception alone.
        EXPECT_EQ(std::string(error.what()), error.message().toStdString());
    }
    // The failed write must neither remove the folder that stands in its way nor leave its
    // temporary file beside it.
    EXPECT_TRUE(fs::is_directory(m_dir.path() / "conf.conf"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"conf.conf", "conf.conf.lock"}));

    // The program folder lies under a regular file: nothing can be created in it.
    std::ofstream(m_dir.path() / "plain") << "plain file";
    const QString under = folder() + QStringLiteral("plain/sub/");
    // A path that leads through a regular file fails for root as well. The message must name the
    // conf.conf of the folder in force now, not that of the fixture.
    services::setProgramFolderOverride(under);
    try {
        SetConfValue(conf::section::core, conf::key::LogSize, u"4");
        ADD_FAILURE() << "no error raised";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unable to write to ") + under + QStringLiteral("conf.conf"));
    }
}

TEST_F(SettingsFile, TwoThreadsWritingDifferentKeysLoseNone)
{
    constexpr int Writes = 500;
    // Holds each thread until both have arrived, so the loops overlap instead of running one after
    // the other.
    std::latch start(2);
    const auto writer = [&start](QStringView prefix) {
        start.arrive_and_wait();
        for (int i = 0; i < Writes; ++i)
            SetConfValue(conf::section::core, keyName(prefix, i), QString::number(i));
    };
    std::thread first(writer, u"first");
    std::thread second(writer, u"second");
    first.join();
    second.join();

    for (int i = 0; i < Writes; ++i) {
        ASSERT_EQ(GetConfValue(conf::section::core, keyName(u"first", i), u"lost"), QString::number(i)) << i;
        ASSERT_EQ(GetConfValue(conf::section::core, keyName(u"second", i), u"lost"), QString::number(i)) << i;
    }
    // One line end for the [core] header and one for each of the 1000 keys, 1001 in all. A key
    // written twice would pass the loop above but not this count.
    EXPECT_EQ(readConf().count("\r\n"), 2 * Writes + 1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"conf.conf", "conf.conf.lock"}));
}

// Another writer that keeps the lock for seconds (a loaded disk) is waited for: a write that went on without the
// lock would be lost to that writer's rename of the file it had read.
TEST_F(SettingsFile, AWriteWaitsForTheLockHoweverLongAnotherWriterKeepsIt)
{
    writeConf("[core]\r\nA=1\r\n");
    // Kept as what the other writer has read. Its later write is built on this text, just like a
    // change that began before ours.
    const QByteArray before = readConf();
    HeldLock other(m_dir.path());

    // Capturing starts before the thread does, so the message about waiting cannot slip out first.
    testing::internal::CaptureStderr();
    // Runs in a thread of its own because the call blocks for as long as this test holds the lock.
    auto ours = std::async(std::launch::async, [] { SetConfValue(conf::section::core, u"Ours", u"1"); });
    // Longer than the writers of old waited before going on without the lock.
    const bool doneWhileHeld = ours.wait_for(std::chrono::milliseconds(2500)) == std::future_status::ready;
    // Read while the lock is still held and compared at the end, when the writer has finished
    // whatever the outcome.
    const QByteArray whileHeld = readConf();
    // The other writer ends its own change of what it read, as SetConfValue would.
    writeConf(before + "Theirs=2\r\n");
    // Released by hand because the end of the scope would come too late: "ours" is destroyed
    // before "other", and the destructor of a std::async future waits for its task, which would
    // still be waiting for this lock.
    other.release();
    ours.get();
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(doneWhileHeld);
    EXPECT_EQ(whileHeld, before);
    // Theirs stands before Ours, so our write read the file after it had the lock. Had it read
    // before, Theirs=2 would be missing.
    EXPECT_EQ(readConf(), "[core]\r\nA=1\r\nTheirs=2\r\nOurs=1\r\n");
    // One message for the whole wait, not one for each new try.
    EXPECT_EQ(occurrences(said, "conf.conf.lock is locked by another process; waiting up to 30000 ms"), 1u) << said;
}

TEST_F(SettingsFile, AWriteThatCannotHaveTheLockInTimeWritesNothing)
{
    writeConf("[core]\r\nA=1\r\n");
    const QByteArray before = readConf();
    HeldLock other(m_dir.path());
    // Shortens the wait for every lock that uses the default, in the whole process, so that the
    // test need not sit out the usual 30 seconds.
    platform::FileLock::setDefaultWait(100);
    // Puts the usual wait back on any way out of the test. Otherwise later tests would give up on
    // a lock after 100 ms.
    struct DefaultWaitBack
    {
        ~DefaultWaitBack() { platform::FileLock::setDefaultWait(platform::FileLock::ConfiguredWait); }
    } back;

    testing::internal::CaptureStderr();
    try {
        SetConfValue(conf::section::core, u"A", u"2");
        ADD_FAILURE() << "no error raised";
    } catch (const SettingsWriteError& error) {
        // Callers meet the same error as for a failed replacement. That the lock was the cause
        // stands in the log text checked below.
        EXPECT_EQ(error.message(), QStringLiteral("Unable to write to ") + confPath());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(said, "conf.conf.lock stayed locked by another process for 100 ms; gave up"), 1u) << said;
    EXPECT_EQ(readConf(), before);
    EXPECT_EQ(entries(), (std::vector<std::string>{"conf.conf", "conf.conf.lock"}));
}

// The writer that AnotherProcessWritingAtTheSameTimeLosesNone starts as a second process; disabled, so that a
// normal run neither runs nor lists it.
TEST(SettingsFileChild, DISABLED_WritesKeysForAnotherProcess)
{
    const char* folder = std::getenv(ChildFolderVariable);
    if (!folder)
        GTEST_SKIP() << "runs only as the second process of AnotherProcessWritingAtTheSameTimeLosesNone";
    // The child has no fixture, so it points the library at the parent's folder itself before its
    // first write.
    services::setProgramFolderOverride(QFile::decodeName(folder));
    // Tells the parent that the folder is set and the loop comes next. Sent any earlier, the
    // parent could be far into its own writes before the child began.
    ASSERT_TRUE(testsupport::SecondProcess::signalReady());
    for (int i = 0; i < ProcessKeys; ++i)
        SetConfValue(conf::section::proxy, keyName(u"child", i), QString::number(i));
    services::clearProgramFolderOverride();
}

TEST_F(SettingsFile, AnotherProcessWritingAtTheSameTimeLosesNone)
{
    // Names the test to run in the second process and passes the folder through the variable that
    // the child reads.
    testsupport::SecondProcess child("SettingsFileChild.DISABLED_WritesKeysForAnotherProcess", ChildFolderVariable,
                                     m_dir.path().string());
    ASSERT_TRUE(child.started());

    // Both write from here on: the child has started its loop when its byte arrives.
    const bool ready = child.waitReady();
    if (ready) {
        for (int i = 0; i < ProcessKeys; ++i)
            SetConfValue(conf::section::proxy, keyName(u"parent", i), QString::number(i));
    }
    // The child's result is taken before any key is looked up, since its last keys are sure to be
    // in the file only once its loop is done.
    const bool succeeded = child.succeeded();
    ASSERT_TRUE(ready) << "the child never started writing";
    ASSERT_TRUE(succeeded) << "child status " << child.status();

    for (int i = 0; i < ProcessKeys; ++i) {
        // "lost" is no number, so a key dropped by the other process's write shows up at once
        // together with its index.
        ASSERT_EQ(GetConfValue(conf::section::proxy, keyName(u"parent", i), u"lost"), QString::number(i)) << i;
        ASSERT_EQ(GetConfValue(conf::section::proxy, keyName(u"child", i), u"lost"), QString::number(i)) << i;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"conf.conf", "conf.conf.lock"}));
}

TEST(ProgramFolder, IsTheExecutablesFolderWhateverTheWorkingFolder)
{
    // An override left in place by an earlier test would be returned instead of the executable's
    // folder.
    services::clearProgramFolderOverride();
    const QString folder = services::programFolder();
    ASSERT_TRUE(folder.endsWith(u'/'));
    const fs::path self = fs::read_symlink("/proc/self/exe");
    // parent_path() ends without a slash while programFolder() ends with one, so the slash is
    // added for the comparison.
    EXPECT_EQ(QFile::encodeName(folder).toStdString(), self.parent_path().string() + '/');

    const fs::path before = fs::current_path();
    testsupport::TempDir elsewhere;
    fs::current_path(elsewhere.path());
    const QString fromElsewhere = services::programFolder();
    // The working folder belongs to the process, so it is put back before the check and before the
    // temporary folder is deleted.
    fs::current_path(before);
    EXPECT_EQ(fromElsewhere, folder);
}

TEST(ProgramFolder, OverrideAddsTheTrailingSlashUntilCleared)
{
    const QString executableFolder = services::programFolder();
    services::setProgramFolderOverride(QStringLiteral("/tmp/Папка"));
    EXPECT_EQ(services::programFolder(), QStringLiteral("/tmp/Папка/"));
    // The native form holds the bytes the file system uses, here UTF-8, unlike the text inside
    // conf.conf, which is windows-1251.
    EXPECT_EQ(services::nativeProgramFolder(), QByteArray("/tmp/\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/"));
    // A path that already ends with a slash must not receive a second one.
    services::setProgramFolderOverride(QStringLiteral("/tmp/x/"));
    EXPECT_EQ(services::programFolder(), QStringLiteral("/tmp/x/"));
    services::clearProgramFolderOverride();
    EXPECT_EQ(services::programFolder(), executableFolder);
}
