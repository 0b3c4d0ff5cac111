// The automatic update against a loopback download server: the retry state and its countdown, the bounded new
// downloads, the signature that alone lets an archive in, the files the archive may not write, and the hand-over
// that ends the program after the park, the Stop press and the script's start.

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ArchiveServer.h"
#include "LogAssert.h"
#include "LoggingWriter.h"
#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "TempDatabase.h"
#include "TestCertificate.h"
#include "TextLiteral.h"
#include "core/Core.h"
#include "platform/RunProgram.h"
#include "pump/PumpProcesses.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SignatureCheck.h"
#include "services/http/Client.h"
#include "services/http/Waits.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "trading/threads/AutoUpdate.h"
#include "trading/threads/FreezeAutoUpdateThreads.h"

namespace {

using testsupport::S;
using testsupport::zipOf;

// A stateless deleter, so that the unique_ptr below releases an OpenSSL key through EVP_PKEY_free;
// a plain delete would not be valid for it.
struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// The caller owns the new key. The two kinds take different paths in sign(): RSA goes with a
// SHA-256 digest, Ed25519 with none.
Key makeKey(bool rsa)
{
    return Key(rsa ? EVP_RSA_gen(2048) : EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
}

// Gives the public half alone, in the PEM form that useKey() writes into the program folder.
QByteArray publicPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer belongs to the BIO, so the bytes are copied out before BIO_free drops the
    // buffer.
    QByteArray pem(data, qsizetype(size));
    BIO_free(bio);
    return pem;
}

// Makes a detached signature over the whole of the data in one call, because Ed25519 in OpenSSL
// has no piecewise update.
QByteArray sign(EVP_PKEY* key, const QByteArray& data)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 hashes inside its own scheme and OpenSSL refuses a digest named beside it, so null
    // is passed there; RSA needs one named.
    const EVP_MD* digest = EVP_PKEY_base_id(key) == EVP_PKEY_RSA ? EVP_sha256() : nullptr;
    EVP_DigestSignInit(context, nullptr, digest, nullptr, key);
    std::size_t size = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    // With a null buffer the call signs nothing and only reports the greatest size the signature
    // can have, for example 64 bytes for Ed25519 or 256 for a 2048-bit RSA key.
    EVP_DigestSign(context, nullptr, &size, bytes, std::size_t(data.size()));
    QByteArray signature(qsizetype(size), '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size, bytes, std::size_t(data.size()));
    // The second call puts the true length into size, which may be below the reported maximum, so
    // the buffer is cut to it.
    signature.resize(qsizetype(size));
    EVP_MD_CTX_free(context);
    return signature;
}

// The programs an update always brings (the optional outside programs left out), the database and the version the
// archive carries (the one the tests offer unless told otherwise).
std::vector<std::pair<std::string, QByteArray>> updateEntries(const QByteArray& version = "9.9.1")
{
    std::vector<std::pair<std::string, QByteArray>> entries = {{"bot.exe", "new bot"},
                                                               {"Velmora.exe", "new velmora"},
                                                               {"core.dll", "new core"},
                                                               {"Ostrelle.exe", "new ostrelle"},
                                                               {"TRADEBD.FDB", "new database"}};
    // Only a null array leaves the entry out; an empty but non-null one would still add a
    // version.txt with nothing in it.
    if (!version.isNull())
        entries.emplace_back("version.txt", version);
    return entries;
}

class AutoUpdateTest : public ProgramFolderTest
{
protected:
    AutoUpdateTest()
    {
        QDir().mkpath(folder() + S(u"log"));
        // The old path is kept first, since the next line overwrites it and the destructor
        // restores it from here.
        m_oldBotPath = BotPath.get();
        BotPath.set(folder());
        setUiBridge(&m_bridge);
        http::setInstantWaits(true);
        http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
        useKey(makeKey(false));
        NewVersionAvailable = true;
        NewVersionNumber.set(S(u"9.9.1"));
        AutoUpdateThreadRunning = true;
    }
    // The body runs before the members are destroyed, so the global bridge pointer is cleared
    // while m_bridge still exists, and no later code can reach a dead bridge.
    ~AutoUpdateTest() override
    {
        autoupdate::setScriptStarter(nullptr);
        http::setExtraCaFile({});
        http::setInstantWaits(false);
        setUiBridge(nullptr);
        NewVersionAvailable = false;
        NewVersionNumber.set({});
        NewVersionURL.set({});
        AutoUpdateThreadRunning = false;
        BotRunning = false;
        HomeForm.MarketSellEnabled = false;
        HomeForm.MarketSellEnabledNow = false;
        MainStatus.set(MainStatusTexts{});
        BotPath.set(m_oldBotPath);
    }

    // Makes the key the one the updater checks against: the private half stays in m_key for
    // signing, the public half goes to update.pem. A signature made before this call belongs to
    // the former key. A failed open returns from this function only, and the setting is then left
    // as it was.
    void useKey(Key key)
    {
        m_key = std::move(key);
        QFile file(folder() + S(u"update.pem"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(publicPem(m_key.get()));
        SetConfValue(u"core", u"AutoUpdateKeyFile", u"update.pem");
    }

    // Serves `archive` signed by the test's key (or with `signature` instead) and offers it as the new version.
    void serve(const QByteArray& archive, int wrongHeads = 0, std::optional<QByteArray> signature = {})
    {
        m_server.start(archive, wrongHeads);
        m_server.setSignature(signature ? *signature : sign(m_key.get(), archive));
        NewVersionURL.set(m_server.url());
    }

    // Plain joining, so folder() has to end with a separator and the name has to be relative.
    QString path(const QString& name) const { return folder() + name; }
    // Looks for both the unpacked program under its Linux name and the script that installs it;
    // one without the other does not count as installed.
    bool installed() const
    {
        return QFile::exists(path(S(u"update/bot"))) && QFile::exists(path(S(u"update/update.sh")));
    }
    // Reads the whole day log, which grows through a test. Tests that loop over cases therefore
    // note the count before a case and look only at the lines after it.
    static QStringList errorLines()
    {
        QStringList lines;
        for (const QString& line : testsupport::dayLogTexts()) {
            if (line.startsWith(S(u"ОШИБКА")))
                lines << line;
        }
        return lines;
    }

    testsupport::ArchiveServer m_server{"/Korvex_new.zip"};
    RecordingUiBridge m_bridge;
    autoupdate::AutoUpdater m_updater{pump::pumpProcessNames()};
    Key m_key;
    QString m_oldBotPath;
};

TEST_F(AutoUpdateTest, AMissingArchiveLogsTheRetryLineAndCountsFiveMinutesDown)
{
    // The server does run and does hold an archive, only under another path, so the failure is a
    // 404 answer and not a refused connection.
    m_server.start(zipOf(updateEntries()));
    NewVersionURL.set(m_server.url("/absent.zip"));
    EXPECT_FALSE(m_updater.AutoUpdateDownload());
    const QStringList lines = errorLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(S(u"ОШИБКА Автообновления! На сервере отсутсвует файл обновления ")));
    EXPECT_TRUE(lines[0].contains(S(u"404")));
    EXPECT_TRUE(lines[0].endsWith(S(u". Повторная попытка автообновления через 5 мин")));
    EXPECT_TRUE(m_updater.ErrorAutoUpdate);
    EXPECT_EQ(m_updater.TimeRemain, autoupdate::RetryMs);
    EXPECT_EQ(MainStatus.get().lblNewVersion, S(u"Ошибка\rобновления"));
    EXPECT_FALSE(MainStatus.get().ProgressBarNewVersionVisible);

    const http::StopTest never = [] { return false; };
    // The countdown starts from five minutes and one pass takes off one second: the first shows
    // 00:04:59, the second 00:04:58.
    for (const char16_t* shown : {u"Повторное подключение\r00:04:59", u"Повторное подключение\r00:04:58"}) {
        m_updater.pass(never);
        EXPECT_EQ(MainStatus.get().lblNewVersion, S(shown));
    }
    // Neither the failed attempt nor the two counting passes may fetch the archive.
    EXPECT_EQ(m_server.gets(), 0);
}

// A download the program's end cuts is no failure of the update: no error line, no five minutes counted down.
TEST_F(AutoUpdateTest, ADownloadTheEndCutsIsNoFailure)
{
    serve(zipOf(updateEntries()));
    // The flag is up before the download begins and is taken down before the checks, so that it
    // touches nothing but this one call.
    ExitRequested = true;
    const bool downloaded = m_updater.AutoUpdateDownload();
    ExitRequested = false;
    EXPECT_FALSE(downloaded);
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join(u'\n').toStdString();
    EXPECT_FALSE(m_updater.ErrorAutoUpdate);
    EXPECT_EQ(m_server.gets(), 0);
}

// The server announces a wrong length in its first wrongHeads answers. With 1, the first download
// mismatches and the second fits: one size line, two downloads, installed. With 10, the three
// allowed downloads all mismatch: three size lines, three downloads, nothing installed.
TEST_F(AutoUpdateTest, ASizeUnlikeTheAnnouncedLengthDownloadsAgainThreeTimesAtMost)
{
    struct Case
    {
        int wrongHeads;
        int sizeLines;
        bool installs;
    };
    for (const Case c : {Case{1, 1, true}, Case{10, 3, false}}) {
        SCOPED_TRACE(c.wrongHeads);
        testsupport::ArchiveServer server("/Korvex_new.zip");
        const QByteArray archive = zipOf(updateEntries());
        server.start(archive, c.wrongHeads);
        server.setSignature(sign(m_key.get(), archive));
        NewVersionURL.set(server.url());
        // What an earlier case installed would make installed() true for this one, so the folder
        // is emptied first.
        QDir(path(S(u"update"))).removeRecursively();
        const qsizetype before = errorLines().size();
        // A new updater for each case, because ErrorAutoUpdate is kept in the object and would
        // carry over.
        autoupdate::AutoUpdater updater(pump::pumpProcessNames());

        EXPECT_EQ(updater.AutoUpdateDownload(), c.installs);
        const QStringList lines = errorLines().mid(before);
        EXPECT_EQ(lines.count(S(u"ОШИБКА Автообновления! Размер скаченного файла автоматического обновления не "
                                u"соответствует размеру с сайта, повторное скачивание...")),
                  c.sizeLines);
        EXPECT_EQ(server.gets(), c.sizeLines + (c.installs ? 1 : 0));
        EXPECT_EQ(installed(), c.installs);
        EXPECT_EQ(updater.ErrorAutoUpdate, !c.installs);
        if (!c.installs) {
            EXPECT_FALSE(QFile::exists(path(S(u"update/Korvex_new.zip")))) << "an archive of the wrong size is removed";
            // The closing line comes after the three size lines and is the one that announces the
            // retry.
            EXPECT_EQ(lines.last(), S(u"ОШИБКА Автообновления! Файл обновления не получен за 3 скачивания. "
                                      u"Повторная попытка автообновления через 5 мин"));
        }
    }
}

// The archive on offer is properly signed, so the empty key setting is the only thing that stops
// the update. The download refuses before any request, twice, and does not enter the retry state,
// so no countdown follows.
TEST_F(AutoUpdateTest, WithoutAKeyNothingIsAskedOfTheServer)
{
    serve(zipOf(updateEntries()));
    SetConfValue(u"core", u"AutoUpdateKeyFile", u"");
    EXPECT_FALSE(m_updater.AutoUpdateDownload());
    EXPECT_FALSE(m_updater.AutoUpdateDownload());
    EXPECT_EQ(m_server.gets() + m_server.heads() + m_server.signatureGets(), 0);
    EXPECT_EQ(testsupport::dayLogTexts().size(), 1) << "one line per thread";
    EXPECT_FALSE(m_updater.ErrorAutoUpdate);
}

TEST_F(AutoUpdateTest, OnlyAnArchiveWithAVerifiedSignatureIsInstalled)
{
    const QByteArray archive = zipOf(updateEntries());
    const Key other = makeKey(false);
    // The signature field counts only while useOwn is false. The test key is made anew inside the
    // loop, so its signatures cannot be written into the table; there installs chooses between
    // signing the archive and signing other bytes.
    struct Case
    {
        const char* name;
        bool rsa;
        std::optional<QByteArray> signature; // none: the server has no signature
        bool useOwn;                         // the test key's own signature
        bool installs;
    };
    const Case cases[] = {
        {"none", false, std::nullopt, false, false},
        {"another key's", false, sign(other.get(), archive), false, false},
        {"of other bytes", false, QByteArray(), true, false},
        {"good Ed25519", false, QByteArray(), true, true},
        {"good RSA", true, QByteArray(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path(S(u"update"))).removeRecursively();
        // Comes before the signing and before the updater is made, since it replaces both m_key
        // and the update.pem the signature is checked with.
        useKey(makeKey(c.rsa));
        testsupport::ArchiveServer server("/Korvex_new.zip");
        server.start(archive);
        if (!c.useOwn)
            server.setSignature(c.signature);
        else if (c.installs)
            server.setSignature(sign(m_key.get(), archive));
        else
            server.setSignature(sign(m_key.get(), archive + "x"));
        // By now the signature is settled. In the case of other bytes the right key signed the
        // archive with one byte more, which shows that the key alone is not enough.
        NewVersionURL.set(server.url());
        autoupdate::AutoUpdater updater(pump::pumpProcessNames());

        EXPECT_EQ(updater.AutoUpdateDownload(), c.installs);
        EXPECT_EQ(installed(), c.installs);
        EXPECT_EQ(QFile::exists(path(S(u"update/Korvex_new.zip"))), c.installs) << "a refused archive is deleted";
        EXPECT_EQ(updater.ErrorAutoUpdate, !c.installs);
        // The signature is asked for exactly once in each case, even when the server has none or
        // it does not fit: a refusal is not tried again within the same call.
        EXPECT_EQ(server.signatureGets(), 1);
    }
}

// The signature covers the version the archive carries: an archive the maker once signed installs only as the
// version it names, and only when that is newer than the running program.
TEST_F(AutoUpdateTest, OnlyASignedArchiveOfTheOfferedNewerVersionIsInstalled)
{
    // Taken from the running core and not written out, so the cases hold whatever version the
    // program has, as long as it lies between 0.9 and 9.9.1.
    const QString current = QString::fromStdString(core::GetCurrentBotVersion());
    const QByteArray currentBytes = current.toUtf8();
    struct Case
    {
        const char* name;
        QByteArray carried; // null: no version entry
        QString offered;
        QString line;       // the one error line, before the retry text
    };
    // Two rules are told apart here. The carried version must equal the offered one, which the
    // first case breaks; and it must be newer than the running one, which the second and third
    // break although carried and offered agree. The last case ends its entry with a line break,
    // which must not spoil the match with 9.9.1.
    const Case cases[] = {
        {"an older signed archive offered as the new version", currentBytes, S(u"9.9.1"),
         S(u"ОШИБКА Автообновления! Архив обновления подписан для версии ") + current + S(u", а не 9.9.1")},
        {"the running version offered again", currentBytes, current,
         S(u"ОШИБКА Автообновления! Версия ") + current + S(u" не новее установленной ") + current},
        {"a downgrade", "0.9", S(u"0.9"), S(u"ОШИБКА Автообновления! Версия 0.9 не новее установленной ") + current},
        {"no version in the archive", QByteArray(), S(u"9.9.1"),
         S(u"ОШИБКА Автообновления! В архиве обновления нет файла версии version.txt")},
        {"the offered newer version", "9.9.1\n", S(u"9.9.1"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path(S(u"update"))).removeRecursively();
        testsupport::ArchiveServer server("/Korvex_new.zip");
        const QByteArray archive = zipOf(updateEntries(c.carried));
        server.start(archive);
        server.setSignature(sign(m_key.get(), archive));
        NewVersionURL.set(server.url());
        NewVersionNumber.set(c.offered);
        const qsizetype before = errorLines().size();
        autoupdate::AutoUpdater updater(pump::pumpProcessNames());

        // An empty expected line marks the case that installs.
        const bool installs = c.line.isEmpty();
        EXPECT_EQ(updater.AutoUpdateDownload(), installs);
        EXPECT_EQ(installed(), installs);
        EXPECT_EQ(QFile::exists(path(S(u"update/Korvex_new.zip"))), installs) << "a refused archive is removed";
        // The version entry is only read for the check; it is not unpacked among the programs,
        // even when the update installs.
        EXPECT_FALSE(QFile::exists(path(S(u"update/version.txt"))));
        const QStringList lines = errorLines().mid(before);
        if (installs) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        } else {
            // The whole list is compared, so a second error line for the same refusal would fail
            // the test as well.
            EXPECT_EQ(lines, QStringList{c.line + S(u". Повторная попытка автообновления через 5 мин")});
        }
    }
}

TEST_F(AutoUpdateTest, TheArchiveNeverWritesTheDatabaseNorOutsideTheUpdateFolder)
{
    std::vector<std::pair<std::string, QByteArray>> entries = updateEntries();
    // Seen from the update folder, the first name would land in the program folder and the second
    // one above it. Both places are checked below, and such entries must not make the update
    // itself fail.
    entries.emplace_back("../x", "outside");
    entries.emplace_back("../../bot", "outside");
    serve(zipOf(entries));
    ASSERT_TRUE(m_updater.AutoUpdateDownload());

    EXPECT_FALSE(QFile::exists(path(S(u"update/TRADEBD.FDB"))));
    EXPECT_FALSE(QFile::exists(path(S(u"x"))));
    EXPECT_FALSE(QFile::exists(path(S(u"bot"))));
    EXPECT_FALSE(QFile::exists(folder() + S(u"../bot")));
    // Names are mapped to the Linux files; the outside programs the archive lacks are one line each, no failure.
    for (const char16_t* name : {u"update/bot", u"update/Velmora", u"update/libcore.so", u"update/Ostrelle"})
        EXPECT_TRUE(QFile::exists(path(S(name)))) << QString::fromUtf16(name).toStdString();
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join(u'\n').toStdString();
    EXPECT_TRUE(testsupport::dayLogTexts().contains(S(u"Автообновление: файла Halvert.exe нет в архиве обновления")));

    QFile script(path(S(u"update/update.sh")));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QByteArray text = script.readAll();
    EXPECT_FALSE(text.contains("TRADEBD")) << "the database is never copied";
    // The mask keeps the read bits of group and others, and the result must be empty: only the
    // owner may read the script.
    EXPECT_EQ(script.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(MainStatus.get().lblNewVersion, S(u"Установка\rновой версии"));
}

// The hook takes the place of a round. The first round throws and must be logged with the thread's
// name; the second clears the running flag, which lets the thread end. That the wait succeeds
// shows the thread went on after the exception.
TEST_F(AutoUpdateTest, AFailedRoundIsLoggedUnderTheAutoUpdateThreadsName)
{
    // Atomic because the hook counts on the update thread while the variable lives in the test's
    // own.
    std::atomic<int> rounds{0};
    TheadAutoUpdateBot::setHook([&rounds](const http::StopTest&) {
        if (++rounds == 1)
            throw std::runtime_error("boom");
        AutoUpdateThreadRunning = false;
    });
    {
        TheadAutoUpdateBot thread;
        thread.start();
        ASSERT_TRUE(thread.wait(10000));
    }
    // The hook holds a reference to rounds, so it is taken away before that variable goes out of
    // scope.
    TheadAutoUpdateBot::setHook(nullptr);
    EXPECT_TRUE(testsupport::dayLogTexts().contains(
        S(u"ВНУТРЕННЯЯ ОШИБКА! std::runtime_error boom. Поток AutoUpdateBot остановлен, попытка восстановить поток")));
}

// The suite's name ends in DeathTest, which makes googletest run it ahead of the ordinary suites.
class AutoUpdateDeathTest : public AutoUpdateTest
{
};

// The hand-over ends the program with status 0, and only after the park, the Stop press, the saved old version
// and the script's start; a trading thread that never parks delays it by the bound only.
TEST_F(AutoUpdateDeathTest, TheHandOverEndsWithStatusZeroAfterParkStopAndScript)
{
    // In this style the child process starts the test program afresh and runs this test up to the
    // statement, where the fast style would fork a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool parks : {true, false}) {
        SCOPED_TRACE(parks);
        // The statement runs in the child, and the parent sees only its exit status and its
        // stderr. So the facts to check are printed, and the last argument has to match them.
        // Statuses 3 and 4 mark a hand-over that returned and a file that could not be made.
        EXPECT_EXIT(
            {
                for (const char16_t* name : {u"bot", u"Velmora"}) {
                    // Something has to stand in the program folder for the old version to be
                    // saved; the two files are looked for again under OldVersion.
                    QFile file(path(S(name)));
                    if (!file.open(QIODevice::WriteOnly))
                        std::_Exit(4);
                }
                SetConfValue(u"core", u"AutoUpdateSaveOldVersion", u"true");
                serve(zipOf(updateEntries()));
                BotRunning = true;
                autoupdate::setParkWait(std::chrono::milliseconds(parks ? 30000 : 20));
                std::thread trading;
                if (parks) {
                    // The trading thread's answer, given before any Stop press.
                    trading = std::thread([this] {
                        // MarketSellEnabled is the request to park and MarketSellEnabledNow the
                        // answer. The thread answers only if Stop has not been pressed yet, so
                        // parked=1 also proves the order. Without this thread nobody answers, and
                        // the short bound of 20 ms has to run out, giving parked=0 with all the
                        // rest unchanged.
                        while (!HomeForm.MarketSellEnabled.load())
                            std::this_thread::yield();
                        if (m_bridge.count(S(u"pressStartStop")) == 0)
                            HomeForm.MarketSellEnabledNow = true;
                    });
                    // Nothing joins this thread, and a joinable std::thread would terminate the
                    // program if it were destroyed.
                    trading.detach();
                }
                const QString old =
                    path(S(u"update/OldVersion/") + QString::fromStdString(core::GetCurrentBotVersion()) + S(u"/"));
                autoupdate::setScriptStarter([&](const QString& script) {
                    // Printed from inside the starter, so the values are those at the moment the
                    // script is started: whatever shows as done here was done before it. The
                    // fixture had set the running flag to true, so flag=0 means the hand-over
                    // cleared it.
                    std::fprintf(
                        stderr, "parked=%d stop=%d old=%d script=%d autorun=%s flag=%d note=%d\n",
                        int(HomeForm.MarketSellEnabledNow.load()), m_bridge.count(S(u"pressStartStop")),
                        int(QFile::exists(old + S(u"bot")) && QFile::exists(old + S(u"Velmora"))),
                        int(script == path(S(u"update/update.sh")) && QFile::exists(script)),
                        qPrintable(GetConfValue(u"core", u"autorun", u"")), int(AutoUpdateThreadRunning.load()),
                        int(GetConfValue(u"core", u"AutoUpdateNotification", u"") ==
                            S(u"с ") + QString::fromStdString(core::GetCurrentBotVersion()) + S(u" до 9.9.1")));
                    // Reports the script as started, after which the hand-over is expected to end
                    // the program by itself.
                    return true;
                });
                m_updater.AutoUpdateCheck();
                std::fprintf(stderr, "returned\n");
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(0),
            parks ? "parked=1 stop=1 old=1 script=1 autorun=true flag=0 note=1"
                  : "parked=0 stop=1 old=1 script=1 autorun=true flag=0 note=1");
    }
}

// The old version keeps the database the program holds while it saves it: the copy must be a whole database that
// opens as TRADEBD again, even while another thread writes meanwhile (a plain copy could catch a page mid-write).
class OldVersionTest : public DatabaseTest
{
};

TEST_F(OldVersionTest, TheDatabaseOfTheOldVersionIsAWholeDatabaseThatValidates)
{
    // A file of some size, so that the copy takes a while and the writer's pages land on both sides of it.
    database().execute(S(u"execute block as declare i integer = 0; begin while (i < 20000) do begin "
                         u"insert into LOGGING (DATETIMELOCAL, TYPELOG, LOG) values ('12.12.2026 13:45:30', '0', "
                         u"rpad('', 3000, 'y')); i = i + 1; end end"));
    // Starts only after the bulk rows are in. Those carry TYPELOG 0, which keeps them apart from
    // the writer's rows in the count below.
    testsupport::LoggingWriter writer(S(u"rpad('', 3000, 'x')"));
    writer.waitFor(50);
    // Read before the copy begins, so these rows were committed by then and must all be in it.
    // Rows committed during the copy may be in it or not, and the check leaves them out.
    const int before = writer.committed();

    autoupdate::saveOldVersion(S(u"9.9.0"));

    // The writer is stopped before its result is read, so a failure late in the copy is noticed
    // too.
    writer.finish();
    ASSERT_FALSE(writer.failed());
    const QString copy = folder() + S(u"update/OldVersion/9.9.0/TRADEBD.FDB");
    ASSERT_TRUE(QFile::exists(copy)) << testsupport::dayLogTexts().join(u'\n').toStdString();

    // gfix needs the file to itself: the copy is nobody's.
    platform::ProgramRun gfix;
    // A full validation walks the records as well as the pages. On a whole database gfix prints
    // nothing, so the output is checked along with the exit status.
    gfix.arguments = {"/usr/bin/gfix", "-v", "-full", QFile::encodeName(copy).toStdString()};
    gfix.environment = {"ISC_USER=SYSDBA"};
    gfix.timeout = std::chrono::minutes(2);
    gfix.captureOutput = true;
    const platform::ProgramResult check = platform::runProgram(gfix);
    EXPECT_EQ(check.exitCode, std::optional<int>(0)) << check.output;
    EXPECT_EQ(check.output, "");
    // Counts the writer's rows numbered from 1 up to before. With before at 50 the answer must be
    // 50; a lost row would make it less.
    EXPECT_EQ(testsupport::queryRowsOfFile(copy,
                                           S(u"select count(*) from LOGGING where cast(TYPELOG as integer) between 1 and ") +
                                               QString::number(before),
                                           S(u"OldVersionCopy")),
              QStringList{QString::number(before)});
    // State 0 is Firebird's normal one. A copy still marked as being in backup would send its
    // changes to a separate delta file.
    EXPECT_EQ(testsupport::queryRowsOfFile(copy, S(u"select MON$BACKUP_STATE from MON$DATABASE"), S(u"OldVersionCopy")),
              QStringList{S(u"0")});
    // The copy keeps the database's forced writes: a crash of the machine must not corrupt the order books.
    platform::ProgramRun fbstat = gfix;
    // The environment, time limit and capture are taken over from the gfix run; only the command
    // changes. The -h switch prints the header page, whose attributes name forced writes when they
    // are on.
    fbstat.arguments = {"/usr/bin/fbstat", "-h", QFile::encodeName(copy).toStdString()};
    const platform::ProgramResult header = platform::runProgram(fbstat);
    EXPECT_NE(header.output.find("force write"), std::string::npos) << header.output;
    EXPECT_TRUE(testsupport::dayLogTexts().isEmpty()) << testsupport::dayLogTexts().join(u'\n').toStdString();
}

} // namespace
