#include "services/ProgramFolder.h"

#include <QtCore/qfile.h>

#include <mutex>
#include <optional>

#include <unistd.h>

namespace services {
namespace {

std::mutex overrideMutex;
std::optional<QByteArray> folderOverride; // guarded by overrideMutex; file-system bytes with a trailing "/"

std::optional<QByteArray> currentOverride()
{
    std::lock_guard lock(overrideMutex);
    return folderOverride;
}

// The folder part of /proc/self/exe. A replaced executable reads "... (deleted)"; its folder is still right.
QByteArray executableFolder()
{
    QByteArray buffer(512, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), static_cast<size_t>(buffer.size()));
        if (length < 0)
            return {}; // no /proc: fall back to the current folder
        if (length < buffer.size()) {
            buffer.truncate(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const qsizetype slash = buffer.lastIndexOf('/');
    buffer.truncate(slash + 1);
    return buffer;
}

} // namespace

QByteArray nativeProgramFolder()
{
    if (auto folder = currentOverride())
        return *std::move(folder);
    return executableFolder();
}

QString programFolder()
{
    return QFile::decodeName(nativeProgramFolder());
}

void setProgramFolderOverride(const QString& folder)
{
    QByteArray native = QFile::encodeName(folder);
    if (!native.endsWith('/'))
        native.append('/');
    std::lock_guard lock(overrideMutex);
    folderOverride = std::move(native);
}

void clearProgramFolderOverride()
{
    std::lock_guard lock(overrideMutex);
    folderOverride.reset();
}

} // namespace services
