#pragma once
// The hourglass over the application while a window's handler works. GUI thread only.

namespace settingskit {

// The hourglass from construction to destruction, also when the action throws. restore() shows the normal cursor
// before a box; set() takes the hourglass again.
class HourglassCursor
{
public:
    HourglassCursor();
    ~HourglassCursor();
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;

    void restore();
    void set();

private:
    bool m_set = false;
};

} // namespace settingskit
