/*
 * Mounts over a test's folder and takes the mount away in the destructor: either a size-limited
 * tmpfs that fill() and makeRoom() switch between full and free, or a read-only view of the folder
 * itself. A failed mount leaves m_mounted false, and the destructor then unmounts nothing.
 */
#include "SmallFileSystem.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr char Filler[] = ".filler";

std::string options(std::size_t bytes)
{
    // 65536 bytes give "size=65536,mode=0777"; the mode lets other users write there too.
    return "size=" + std::to_string(bytes) + ",mode=0777";
}

} // namespace

SmallFileSystem::SmallFileSystem(std::filesystem::path folder, std::size_t bytes)
    : m_folder(std::move(folder))
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options(bytes).c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

void SmallFileSystem::fill()
{
    const std::string path = (m_folder / Filler).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::vector<char> block(4096, 'x');
    // A short write goes on with the next block; the loop ends at the first real failure, which on
    // a full tmpfs is ENOSPC.
    for (;;) {
        const ssize_t written = ::write(fd, block.data(), block.size());
        if (written > 0)
            continue;
        if (written < 0 && errno == EINTR)
            continue;
        break;
    }
    // Byte by byte, so that not even a partial block is left.
    while (::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
}

void SmallFileSystem::makeRoom()
{
    std::error_code error;
    std::filesystem::remove(m_folder / Filler, error);
}

ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path folder) : m_folder(std::move(folder))
{
    const char* path = m_folder.c_str();
    if (::mount(path, path, nullptr, MS_BIND, nullptr) != 0)
        return;
    m_mounted = true;
    // Linux ignores MS_RDONLY in the call that makes a bind mount, so a second call remounts it
    // read-only. If that fails, the writable bind is undone.
    if (::mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        ::umount2(path, MNT_DETACH);
        m_mounted = false;
    }
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

} // namespace testsupport
