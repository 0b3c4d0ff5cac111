#include "services/OwnProcesses.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QtCore/qfile.h>

#include "core/Processes.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/log/Log.h"

namespace services {

namespace {

// A process that ignores the kill (another user's, or stuck in the kernel) must not hold up the caller for long:
// the bound keeps the worst case near a quarter of a second.
constexpr int KillRounds = 50;
constexpr auto KillPause = std::chrono::milliseconds(5);

std::mutex g_rememberedMutex;
std::map<std::string, std::vector<int>> g_remembered; // native name -> ids

std::string nativeName(const QString& exeName)
{
    return QFile::encodeName(exeName).toStdString();
}

std::string folderBytes(const QString& folder)
{
    return QFile::encodeName(folder.endsWith(u'/') ? folder : folder + u'/').toStdString();
}

std::vector<int> remembered(const std::string& name)
{
    std::lock_guard lock(g_rememberedMutex);
    const auto found = g_remembered.find(name);
    return found == g_remembered.end() ? std::vector<int>() : found->second;
}

void remember(const std::string& name, int pid)
{
    if (pid <= 0)
        return;
    std::lock_guard lock(g_rememberedMutex);
    std::vector<int>& pids = g_remembered[name];
    if (std::find(pids.begin(), pids.end(), pid) == pids.end())
        pids.push_back(pid);
}

// glibc 2.36 declares pidfd_open and pidfd_send_signal without C linkage, so C++ reaches them as system calls.
int pidfdOpen(int pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

bool pidfdKill(int pidfd)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
}

// Kills the process the scan found, through a descriptor that pins it: checked again once pinned, so an id that a
// new process took since the scan is never hit. The descriptor to wait on for its end; -1 when nothing was killed.
int killPinned(const core::ProcessEntry& entry, const std::vector<std::string>& names, const std::string& folder)
{
    const int pinned = pidfdOpen(entry.pid);
    if (pinned < 0)
        return -1; // ended already
    const bool stillOurs = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return core::processIdInFolder(entry.pid, name, folder);
    });
    if (!stillOurs || !pidfdKill(pinned)) {
        ::close(pinned);
        return -1;
    }
    return pinned;
}

// Waits until each killed process has ended (its descriptor turns readable), at most KillRounds pauses; closes them.
void awaitEnds(std::vector<int>& pinned)
{
    const auto deadline = std::chrono::steady_clock::now() + KillRounds * KillPause;
    while (!pinned.empty()) {
        std::vector<pollfd> watched;
        for (const int fd : pinned)
            watched.push_back({fd, POLLIN, 0});
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || ::poll(watched.data(), watched.size(), int(left)) < 0)
            break;
        std::vector<int> running;
        for (const pollfd& w : watched) {
            if (w.revents != 0)
                ::close(w.fd);
            else
                running.push_back(w.fd);
        }
        pinned.swap(running);
    }
    for (const int fd : pinned)
        ::close(fd);
    pinned.clear();
}

// Drops the ids that no longer run as `name` of `folder` (a gone id may be reused by anything).
void forgetGone(const std::string& name, const std::string& folder)
{
    std::lock_guard lock(g_rememberedMutex);
    const auto found = g_remembered.find(name);
    if (found == g_remembered.end())
        return;
    std::erase_if(found->second, [&](int pid) { return !core::processIdInFolder(pid, name, folder); });
}

} // namespace

QString processFolder()
{
    const QString path = BotPath.get();
    if (path.isEmpty())
        return programFolder();
    return path.endsWith(u'/') ? path : path + u'/';
}

void rememberOwnProcess(const QString& exeName, int pid)
{
    remember(nativeName(exeName), pid);
}

bool ownProcessRunning(const QString& exeName, const QString& inFolder)
{
    const std::string name = nativeName(exeName);
    const std::string folder = folderBytes(inFolder);
    for (const int pid : remembered(name)) {
        if (core::processIdInFolder(pid, name, folder))
            return true;
    }
    forgetGone(name, folder);
    const std::vector<core::ProcessEntry> found = core::processesInFolder({name}, folder);
    for (const core::ProcessEntry& entry : found)
        remember(name, entry.pid);
    return !found.empty();
}

bool killOwnProcesses(const QStringList& exeNames, const QString& inFolder)
{
    std::vector<std::string> names;
    for (const QString& name : exeNames) {
        if (!name.isEmpty())
            names.push_back(nativeName(name));
    }
    if (names.empty())
        return true;
    const std::string folder = folderBytes(inFolder);
    for (int round = 0;; ++round) {
        const std::vector<core::ProcessEntry> found = core::processesInFolder(names, folder);
        if (found.empty())
            break;
        if (round == KillRounds) {
            QStringList left;
            for (const QString& name : exeNames) {
                if (std::any_of(found.begin(), found.end(), [&](const core::ProcessEntry& entry) {
                        return core::processInFolder(entry, nativeName(name), folder);
                    }))
                    left << name;
            }
            AddLog(QStringLiteral("Не удалось остановить процесс %1"), {left.join(QStringLiteral(", "))});
            return false;
        }
        // A killed process takes a moment to leave the process list.
        if (round > 0)
            std::this_thread::sleep_for(KillPause);
        std::vector<int> pinned;
        for (const core::ProcessEntry& entry : found) {
            if (const int fd = killPinned(entry, names, folder); fd >= 0)
                pinned.push_back(fd);
        }
        // A dying process stops showing its name before it has ended: the kill is done once each has ended.
        awaitEnds(pinned);
    }
    for (const std::string& name : names)
        forgetGone(name, folder);
    return true;
}

} // namespace services
