#pragma once
// Process lookup over /proc. Program names are given as the system knows them ("Ostrelle.exe"); a process
// matches when the file name of its executable or of its argv[0] equals the name with ".exe" removed, so
// symlinked copies started under their own name (the pump recorders) are found by that name.

#include <string>
#include <string_view>
#include <vector>

#include "core/Export.h"

namespace core {

struct ProcessEntry
{
    int pid = 0;
    std::string exePath; // target of /proc/PID/exe without " (deleted)"; empty when unreadable
    std::string argv0;   // first word of /proc/PID/cmdline; empty for kernel threads and zombies
};

enum class NameCase { Sensitive, Insensitive };

// Which names of a process take part: only the file-name parts, or the whole paths as well.
enum class NameScope { FileNameOnly, FileNameOrPath };

// Every process of the system in /proc order; never throws, an unreadable /proc gives an empty list.
CORE_EXPORT std::vector<ProcessEntry> processSnapshot();

CORE_EXPORT bool processMatches(const ProcessEntry& entry, std::string_view exeName, NameCase nameCase,
                                NameScope scope);

// Whether the one process `pid` runs and matches (a zombie or a gone pid does not): the cheap test of a process
// this program started, before a whole scan.
CORE_EXPORT bool processIdMatches(int pid, std::string_view exeName, NameCase nameCase, NameScope scope);

// Ids of the processes that match, in /proc order.
CORE_EXPORT std::vector<int> findProcesses(std::string_view exeName, NameCase nameCase, NameScope scope);

// A program folder minds only its own processes: a process belongs to `folder` (absolute, ending in "/") when the
// file named `exeName` ("X.exe" or "X"; names compared exactly, as the file system does) is its executable or its
// argv[0] and lies in that folder or below it (the recorders run from its "python" folder), with no program folder
// of its own between (a folder below holding `bot` or `TRADEBD.FDB` is another installation placed inside this one).
// A relative argv[0] is read against the process's working folder. A copy of the same name in another folder is
// another installation.
CORE_EXPORT bool processInFolder(const ProcessEntry& entry, std::string_view exeName, std::string_view folder);

// The processes of `exeNames` that belong to `folder`, in /proc order, each once.
CORE_EXPORT std::vector<ProcessEntry> processesInFolder(const std::vector<std::string>& exeNames,
                                                        std::string_view folder);

// Whether the one process `pid` (one this program started, or found before) runs as `exeName` of `folder`: the cheap
// test before a whole scan. A gone pid or a zombie does not.
CORE_EXPORT bool processIdInFolder(int pid, std::string_view exeName, std::string_view folder);

} // namespace core
