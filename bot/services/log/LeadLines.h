#pragma once
// Lines that head what follows them in the main log (a pair's header, the start of a check), written only when
// something follows. Each thread keeps its own; the writer of the main log (Log.h) writes them first.

#include <cstdint>
#include <functional>

// A line that heads what follows it on this thread (a pair's header, the start of a check): `write` runs just before
// the thread's next line of the main log, with any others set before it in their order, and never when no line comes
// before the LeadLineScope around it ends: a pass that finds nothing to say writes no heading either.
void setLeadLine(std::function<void()> write);

// Drops, when it ends, the lead lines set on this thread during its life that no line has followed. One thread.
class LeadLineScope
{
public:
    LeadLineScope();
    ~LeadLineScope();
    LeadLineScope(const LeadLineScope&) = delete;
    LeadLineScope& operator=(const LeadLineScope&) = delete;

private:
    std::uint64_t m_scope;
    std::uint64_t m_outer;
};
