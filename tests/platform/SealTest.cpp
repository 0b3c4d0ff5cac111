// Sealing of secrets at rest: the round trip and its form, the key file's creation, modes and refusal, values
// sealed under another key, and two threads creating the key at once.

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/Seal.h"

#include <QtCore/qfile.h>

#include <sys/stat.h>
#include <thread>

namespace {

using platform::SealStatus;

QString fromPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Gives each test its own key folder inside a temporary directory. The folder setting is global to
// the process, so the destructor clears it before m_dir is removed, and no later test sees a path
// that is gone.
class Seal : public ::testing::Test
{
protected:
    Seal() { platform::setSealKeyFolder(folder()); }
    ~Seal() override { platform::setSealKeyFolder({}); }

    // A folder that does not exist yet: the first seal makes it.
    QString folder() const { return fromPath(m_dir.path() / "config" / "Korvex"); }
    QString keyFile() const { return folder() + QStringLiteral("/seal.key"); }
    // A failed stat is reported and yields 0, which matches none of the expected modes.
    static mode_t modeOf(const QString& path)
    {
        struct stat info = {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_mode & 0777;
    }
    // Empty when the file cannot be opened, so comparisons of size or content then fail.
    QByteArray keyBytes() const
    {
        QFile file(keyFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    testsupport::TempDir m_dir;
};

TEST_F(Seal, RoundTripWithAFreshNonceAndTheStoredForm)
{
    const QString secret = QString(64, u'x');
    const platform::SealResult sealed = platform::seal(secret);
    ASSERT_EQ(sealed.status, SealStatus::Ok) << sealed.problem.toStdString();
    EXPECT_TRUE(sealed.text.startsWith(QStringLiteral("enc1:")));
    // The mark "enc1:" takes 5 characters, leaving 124 for the sealed form of 64 characters.
    EXPECT_EQ(sealed.text.size(), 129) << "fits the API columns";
    EXPECT_TRUE(platform::isSealed(sealed.text));
    EXPECT_FALSE(sealed.text.contains(secret));

    const platform::SealResult again = platform::seal(secret);
    EXPECT_NE(again.text, sealed.text) << "a fresh nonce per value";
    for (const QString& value : {sealed.text, again.text}) {
        const platform::SealResult opened = platform::open(value);
        EXPECT_EQ(opened.status, SealStatus::Ok);
        EXPECT_EQ(opened.text, secret);
    }
    // Characters beyond Latin-1 show that the text's encoding survives, not just its bytes.
    const QString cyrillic = QStringLiteral("ключ-Ω");
    EXPECT_EQ(platform::open(platform::seal(cyrillic).text).text, cyrillic);
    EXPECT_EQ(platform::open(platform::seal({}).text).text, QString());

    // A value without the mark (an older database) comes back as it stands.
    const platform::SealResult plain = platform::open(QStringLiteral("plainkey"));
    EXPECT_EQ(plain.status, SealStatus::Ok);
    EXPECT_EQ(plain.text, QStringLiteral("plainkey"));
}

TEST_F(Seal, KeyFileIsPrivateAndMadeOnlyBySeal)
{
    // Has to come before the first seal: once a key exists, the status would no longer be NoKey.
    EXPECT_EQ(platform::open(QStringLiteral("enc1:AAAA")).status, SealStatus::NoKey);
    EXPECT_FALSE(QFile::exists(keyFile())) << "opening never makes the key";

    ASSERT_EQ(platform::seal(QStringLiteral("k")).status, SealStatus::Ok);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(keyFile()), 0600u);
    const QByteArray key = keyBytes();
    EXPECT_EQ(key.size(), 32);
    // A second seal must read the existing file; a new key would make everything sealed earlier
    // unreadable.
    ASSERT_EQ(platform::seal(QStringLiteral("k")).status, SealStatus::Ok);
    EXPECT_EQ(keyBytes(), key) << "kept, not made again";
}

TEST_F(Seal, DamagedOrForeignValuesDoNotOpen)
{
    const QString sealed = platform::seal(QStringLiteral("secret")).text;
    QString tampered = sealed;
    // Index 10 lies past the five-character mark, so the value still counts as sealed and only its
    // content is wrong. The choice between A and B guarantees a real change.
    tampered[10] = tampered[10] == u'A' ? u'B' : u'A';
    for (const QString& value :
         {tampered, QStringLiteral("enc1:"), QStringLiteral("enc1:not base64!"), sealed.left(sealed.size() - 4)}) {
        SCOPED_TRACE(value.toStdString());
        const platform::SealResult result = platform::open(value);
        EXPECT_EQ(result.status, SealStatus::DoesNotOpen);
        EXPECT_TRUE(result.text.isEmpty());
    }

    // Another machine: its own key.
    testsupport::TempDir other;
    platform::setSealKeyFolder(fromPath(other.path() / "Korvex"));
    // Makes the second folder's key. Without it the open below would report NoKey instead of a
    // value that does not fit the key.
    ASSERT_EQ(platform::seal(QStringLiteral("x")).status, SealStatus::Ok);
    const platform::SealResult foreign = platform::open(sealed);
    EXPECT_EQ(foreign.status, SealStatus::DoesNotOpen);
    EXPECT_TRUE(foreign.text.isEmpty());
    // The message may reach a log or the screen, so it must not carry the sealed text.
    EXPECT_FALSE(foreign.problem.contains(QStringLiteral("secret")));
}

TEST_F(Seal, KeyFileOfTheWrongSizeOrOpenToOthersIsRefusedNotReplaced)
{
    ASSERT_EQ(platform::seal(QStringLiteral("k")).status, SealStatus::Ok);
    const QString sealed = platform::seal(QStringLiteral("k")).text;
    const QByteArray key = keyBytes();

    ASSERT_EQ(::chmod(QFile::encodeName(keyFile()).constData(), 0644), 0);
    // Both directions refuse a key that others can read, and the problem names the file so that
    // the user can find it.
    for (const platform::SealResult& result : {platform::seal(QStringLiteral("k")), platform::open(sealed)}) {
        EXPECT_EQ(result.status, SealStatus::KeyRefused);
        EXPECT_TRUE(result.text.isEmpty());
        EXPECT_TRUE(result.problem.contains(keyFile())) << result.problem.toStdString();
    }
    EXPECT_EQ(keyBytes(), key);

    // Restores the mode first, so that the size alone can cause the refusal below.
    ASSERT_EQ(::chmod(QFile::encodeName(keyFile()).constData(), 0600), 0);
    {
        // Truncating keeps the file's mode, and the end of the block closes it, so all 31 bytes
        // are written before seal reads them.
        QFile file(keyFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(key.left(31));
    }
    EXPECT_EQ(platform::seal(QStringLiteral("k")).status, SealStatus::KeyRefused);
    EXPECT_EQ(platform::open(sealed).status, SealStatus::KeyRefused);
    EXPECT_EQ(keyBytes(), key.left(31)) << "never replaced";
}

// The folder does not exist yet, so both threads may find no key and try to make one. If each
// sealed with its own, only the one left on disk would open its value.
TEST_F(Seal, TwoThreadsMakingTheKeyAtOnceShareOneKey)
{
    QString first;
    QString second;
    std::thread a([&] { first = platform::seal(QStringLiteral("a")).text; });
    std::thread b([&] { second = platform::seal(QStringLiteral("b")).text; });
    // Both joins must precede the reads, as each thread writes its result into a local of this
    // test.
    a.join();
    b.join();
    EXPECT_EQ(platform::open(first).text, QStringLiteral("a"));
    EXPECT_EQ(platform::open(second).text, QStringLiteral("b"));
    EXPECT_EQ(keyBytes().size(), 32);
}

TEST_F(Seal, FolderFollowsXdgConfigHome)
{
    // Clears the fixture's folder, which would otherwise take precedence over the environment.
    platform::setSealKeyFolder({});
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(fromPath(m_dir.path())));
    EXPECT_EQ(platform::sealKeyFolder(), fromPath(m_dir.path()) + QStringLiteral("/Korvex"));
    // A relative path is ignored, as the XDG rules demand, and the default below the home folder
    // applies.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_TRUE(platform::sealKeyFolder().endsWith(QStringLiteral("/.config/Korvex")));
    // Null means the variable was unset, which differs from set but empty, so each is restored as
    // it was. The checks above are EXPECTs, so a failure still gets here.
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

} // namespace
