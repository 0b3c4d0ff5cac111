#pragma once
// A harmless long-running child ("sleep") started under a name of its own, so that process lookup by name can be
// tested: as a copy of the program (its executable carries the name) or through a symlink (only argv[0] carries
// it, as with the pump recorders). Killed and reaped when the object goes.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testsupport {

class StandInProcess
{
public:
    enum class Kind { Copy, Symlink };

    // With `startedFrom`, the child runs in that folder and its argv[0] is its path relative to it ("./X", "../a/X"),
    // as a program started from a shell in some folder.
    StandInProcess(const std::filesystem::path& folder, const std::string& name, Kind kind = Kind::Symlink,
                   const std::filesystem::path& startedFrom = {});
    ~StandInProcess();
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    pid_t pid() const { return m_pid; }
    const std::string& path() const { return m_path; }

    // True while the process has not ended (a killed one that is not reaped yet counts as ended).
    bool running();
    // Waits for the end; the signal that ended the process, 0 when it exited by itself.
    int endSignal();

private:
    void reap(int options);

    std::string m_path;
    pid_t m_pid = 0;
    bool m_reaped = false;
    int m_endSignal = 0;
};

} // namespace testsupport
