#pragma once
// Where the database benchmarks that count synchronous writes keep their files, and what one such write costs there.
// A commit with forced writes is a chain of synchronous page writes, so the disk's own figure is printed beside them:
// an 8 KiB write followed by fdatasync, timed in the same folder, in the same run.
// The disk folder is KORVEX_BENCH_DISK when set, else the build tree's bench-data (never $TMPDIR, which may be a
// tmpfs); the tmpfs folder is /dev/shm, used only when it is one.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace benchdisk {

inline std::filesystem::path diskFolder()
{
    if (const char* chosen = std::getenv("KORVEX_BENCH_DISK"); chosen && *chosen)
        return chosen;
#ifdef KORVEX_BENCH_DISK_FOLDER
    return KORVEX_BENCH_DISK_FOLDER;
#else
    return std::filesystem::current_path() / "bench-data";
#endif
}

inline bool isTmpfs(const std::filesystem::path& folder)
{
    struct statfs info = {};
    return ::statfs(folder.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// /dev/shm when it is a tmpfs; none otherwise.
inline std::optional<std::filesystem::path> tmpfsFolder()
{
    const std::filesystem::path shm = "/dev/shm";
    if (!isTmpfs(shm))
        return std::nullopt;
    return shm / "korvex-bench";
}

struct SyncTime
{
    double medianMs = 0;
    double p90Ms = 0;
    int count = 0;
};

// `count` writes of 8 KiB, each followed by fdatasync, in a scratch file inside `folder`.
inline SyncTime measureSyncWrite(const std::filesystem::path& folder, int count = 40)
{
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "fsync-probe.bin").string();
    const int fd = ::open(file.c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    std::vector<char> page(8192, 'k');
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const off_t offset = off_t(i % 16) * off_t(page.size());
        if (::pwrite(fd, page.data(), page.size(), offset) != ssize_t(page.size()) || ::fdatasync(fd) != 0)
            break;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    ::unlink(file.c_str());
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 9 / 10)], int(times.size())};
}

// The load average of the last minute, to print beside figures taken on a shared machine.
inline double loadAverage()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace benchdisk
