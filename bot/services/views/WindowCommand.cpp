#include "services/views/WindowCommand.h"

#include <algorithm>
#include <utility>

namespace services {

namespace {

thread_local WindowCommandScope* g_current = nullptr;

} // namespace

WindowCommandScope::WindowCommandScope(int offlineChecks)
    : m_outer(g_current), m_offlineChecks(std::max(1, offlineChecks)), m_words(m_outer ? m_outer->m_words : QString())
{
    g_current = this;
}

WindowCommandScope::WindowCommandScope(int offlineChecks, QString words)
    : m_outer(g_current), m_offlineChecks(std::max(1, offlineChecks)), m_words(std::move(words))
{
    g_current = this;
}

WindowCommandScope::~WindowCommandScope()
{
    g_current = m_outer;
}

const WindowCommandScope* currentWindowCommand()
{
    return g_current;
}

void runWindowCommand(bool& running, int offlineChecks, const std::function<void()>& command)
{
    if (running)
        return;
    running = true;
    struct Done
    {
        bool& running;
        ~Done() { running = false; }
    } done{running};
    const WindowCommandScope scope(offlineChecks);
    command();
}

} // namespace services
