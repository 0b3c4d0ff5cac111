#pragma once
// A screen with a real window manager's frames for the window tests: an Xvfb server of a set size on a free display
// number of its own, with openbox managing it. Both are started by the object and ended (by their pids)
// when it goes. Also reads the window manager's stacking order, bottom first.

#include <sys/types.h>

#include <string>
#include <vector>

namespace uitest {

class FramedDisplay
{
public:
    FramedDisplay(int width, int height);
    ~FramedDisplay();
    FramedDisplay(const FramedDisplay&) = delete;
    FramedDisplay& operator=(const FramedDisplay&) = delete;

    // Empty once the server runs and the window manager manages it; else what was missing or failed.
    const std::string& failure() const { return m_failure; }
    // ":N".
    const std::string& display() const { return m_display; }
    // The managed client windows from the bottom up (_NET_CLIENT_LIST_STACKING); empty when it cannot be read.
    std::vector<unsigned long> stacking() const;

private:
    pid_t m_server = 0;
    pid_t m_manager = 0;
    std::string m_display;
    std::string m_failure;
};

} // namespace uitest
