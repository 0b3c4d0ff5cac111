/*
 * Seals and opens short texts with AES-256-GCM under a key kept in a file of the user's own. Both
 * directions read and check the key file again on each call, so no key stays in memory between
 * calls; sealing makes the file when it is missing. Failures travel as a status plus a text with a
 * path, from the key functions through to the caller's result. The only shared state is the folder
 * override, guarded by a mutex, and the key path is worked out from it anew each time.
 */
#include "platform/Seal.h"

#include "platform/Files.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;

std::mutex folderMutex;
QString folderOverride;

QString keyPath()
{
    return sealKeyFolder() + QStringLiteral("/seal.key");
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What readKey and createKey hand back: bytes holds KeySize bytes only when status is Ok, and
// problem is filled only when it is not.
struct Key
{
    SealStatus status = SealStatus::Ok;
    QByteArray bytes;
    QString problem;
};

Key failure(SealStatus status, const QString& path, const QString& what)
{
    return {status, {}, path + QStringLiteral(": ") + what};
}

// Reads the key file; refuses one of the wrong size or kind, or that others may read or write.
Key readKey()
{
    const QString path = keyPath();
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symbolic link, which
    // is reported below as a refused key.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Only a missing file or folder gives NoKey, the one status on which seal() makes a key;
        // any other error must not lead there.
        if (error == ENOENT)
            return {SealStatus::NoKey, {}, path + QStringLiteral(": нет файла")};
        return failure(error == ELOOP ? SealStatus::KeyRefused : SealStatus::KeyFailed, path, errnoText(error));
    }
    // Closes the descriptor on every return below.
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    struct stat info = {};
    // Checking the open descriptor rather than the path ties the answers to the very file that is
    // read afterwards.
    if (::fstat(fd, &info) != 0)
        return failure(SealStatus::KeyFailed, path, errnoText(errno));
    if (!S_ISREG(info.st_mode))
        return failure(SealStatus::KeyRefused, path, QStringLiteral("не обычный файл"));
    if (info.st_uid != ::geteuid())
        return failure(SealStatus::KeyRefused, path, QStringLiteral("файл другого пользователя"));
    // Any group or other bit refuses the file: 0600 & 077 is 0 and passes, 0640 & 077 is 040 and
    // is reported as "640".
    if ((info.st_mode & 077) != 0)
        return failure(
            SealStatus::KeyRefused, path,
            QStringLiteral("файл доступен другим (права %1)").arg(info.st_mode & 0777, 3, 8, QLatin1Char('0')));
    if (info.st_size != KeySize)
        return failure(SealStatus::KeyRefused, path, QStringLiteral("размер %1 байт вместо 32").arg(info.st_size));
    QByteArray bytes(KeySize, '\0');
    qsizetype done = 0;
    while (done < KeySize) {
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(KeySize - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file was shortened after the size check; a partial key is never returned.
        if (n <= 0)
            return failure(SealStatus::KeyFailed, path, n < 0 ? errnoText(errno) : QStringLiteral("файл короче"));
        done += n;
    }
    return {SealStatus::Ok, bytes, {}};
}

// Makes the key: written whole under a temporary name, then linked to its name, which fails like O_EXCL when
// another process made it first; that process's key is used then. So no reader ever sees half a key.
Key createKey()
{
    const QString folder = sealKeyFolder();
    const QString path = keyPath();
    // Missing parents are made with default rights; only the last folder gets 0700 from the mkdir
    // below.
    const QFileInfo parent(QFileInfo(folder).absolutePath());
    if (!parent.exists() && !QDir().mkpath(parent.absoluteFilePath()))
        return failure(SealStatus::KeyFailed, folder, QStringLiteral("не удалось создать папку"));
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return failure(SealStatus::KeyFailed, folder, errnoText(errno));

    unsigned char key[KeySize];
    if (RAND_bytes(key, KeySize) != 1)
        return failure(SealStatus::KeyFailed, path, QStringLiteral("нет случайных данных"));
    QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.seal.key.XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return failure(SealStatus::KeyFailed, folder, errnoText(errno));
    // The data reaches the disk before the file gets its final name, so a crash cannot leave that
    // name on an unwritten key.
    const bool written = writeAll(fd, reinterpret_cast<const char*>(key), KeySize) && ::fsync(fd) == 0;
    ::close(fd);
    // Unlike rename, link never replaces an existing key, which would make the values sealed with
    // it unopenable.
    const int linked = written ? ::link(temp.constData(), QFile::encodeName(path).constData()) : -1;
    // Saved at once, because unlink may change errno.
    const int linkError = errno;
    ::unlink(temp.constData());
    OPENSSL_cleanse(key, KeySize);
    if (!written)
        return failure(SealStatus::KeyFailed, path, QStringLiteral("не удалось записать ключ"));
    if (linked != 0 && linkError != EEXIST)
        return failure(SealStatus::KeyFailed, path, errnoText(linkError));
    // Flushes the new directory entry too, so that the key's name outlives a crash; a failure here
    // does not fail the call.
    if (const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // Reading back gives the winner and the loser of a race the same key, after the same checks as
    // any later call.
    return readKey();
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)>;

CipherContext newContext()
{
    return {EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
}

const unsigned char* bytesOf(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytesOf(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

// Lays out nonce, ciphertext and tag in one buffer. GCM keeps the length, so 64 plain bytes give
// 92: nonce at 0, ciphertext at 12, tag at 76.
std::optional<QByteArray> encrypt(const QByteArray& key, const QByteArray& plain)
{
    QByteArray out(NonceSize + plain.size() + TagSize, '\0');
    if (RAND_bytes(bytesOf(out), NonceSize) != 1)
        return std::nullopt;
    const CipherContext ctx = newContext();
    int length = 0;
    int tail = 0;
    // The cipher is chosen first, then the nonce length, and only then are key and nonce passed;
    // the tag exists only after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(out)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), bytesOf(out) + NonceSize, &length, bytesOf(plain),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), bytesOf(out) + NonceSize + length, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, bytesOf(out) + NonceSize + plain.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> decrypt(const QByteArray& key, const QByteArray& sealed)
{
    // Exactly 28 bytes is valid: it is a sealed empty text.
    if (sealed.size() < NonceSize + TagSize)
        return std::nullopt;
    const int cipherSize = static_cast<int>(sealed.size()) - NonceSize - TagSize;
    QByteArray plain(cipherSize, '\0');
    QByteArray tag = sealed.right(TagSize);
    const CipherContext ctx = newContext();
    int length = 0;
    int tail = 0;
    // EVP_DecryptUpdate writes plain text before anything is verified; EVP_DecryptFinal_ex
    // compares the tag, which must be set before it. The buffer is therefore handed out only when
    // the whole chain succeeds.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(sealed)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), bytesOf(plain), &length, bytesOf(sealed) + NonceSize, cipherSize) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, bytesOf(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytesOf(plain) + length, &tail) != 1)
        return std::nullopt;
    return plain;
}

} // namespace

bool isSealed(QStringView value)
{
    return value.startsWith(SealMark);
}

// The mark is not looked for here: a value already sealed is sealed again and then needs two
// open() calls.
SealResult seal(const QString& plain)
{
    Key key = readKey();
    if (key.status == SealStatus::NoKey)
        key = createKey();
    if (key.status != SealStatus::Ok)
        return {key.status, {}, key.problem};
    const std::optional<QByteArray> sealed = encrypt(key.bytes, plain.toUtf8());
    if (!sealed)
        return {SealStatus::KeyFailed, {}, keyPath() + QStringLiteral(": ошибка шифрования")};
    return {SealStatus::Ok, SealMark.toString() + QString::fromLatin1(sealed->toBase64()), {}};
}

SealResult open(const QString& value)
{
    if (!isSealed(value))
        return {SealStatus::Ok, value, {}};
    const Key key = readKey();
    if (key.status != SealStatus::Ok)
        return {key.status, {}, key.problem};
    // Decoding stops at a foreign character instead of skipping it, so a damaged value ends as
    // DoesNotOpen.
    const QByteArray::FromBase64Result data = QByteArray::fromBase64Encoding(
        value.mid(SealMark.size()).toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    const std::optional<QByteArray> plain = data ? decrypt(key.bytes, *data) : std::nullopt;
    if (!plain)
        return {SealStatus::DoesNotOpen, {}, keyPath() + QStringLiteral(": значение не расшифровывается этим ключом")};
    return {SealStatus::Ok, QString::fromUtf8(*plain), {}};
}

QString sealKeyFolder()
{
    {
        // The lock covers only the override and is released before the environment is read.
        std::lock_guard lock(folderMutex);
        if (!folderOverride.isEmpty())
            return folderOverride;
    }
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directories: a relative value does not count, as if it were unset.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Korvex");
}

void setSealKeyFolder(const QString& folder)
{
    std::lock_guard lock(folderMutex);
    folderOverride = folder;
}

} // namespace platform
