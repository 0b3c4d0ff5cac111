#include "services/OwnProcesses.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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

// True while the process has not ended yet (a zombie or a gone id has).
bool stillAlive(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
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
        for (const core::ProcessEntry& entry : found)
            ::kill(entry.pid, SIGKILL);
        // A dying process stops showing its name before it has ended: the kill is done once each has ended.
        for (int wait = 0; wait < KillRounds && std::any_of(found.begin(), found.end(), [](const auto& entry) {
                               return stillAlive(entry.pid);
                           });
             ++wait)
            std::this_thread::sleep_for(KillPause);
    }
    for (const std::string& name : names)
        forgetGone(name, folder);
    return true;
}

} // namespace services
