/*
 * Keeps a chain of command scopes for each thread: construction makes a scope current, destruction
 * restores the outer one, so scopes must end in reverse order.
 */
#include "services/WindowCommand.h"

#include <algorithm>

namespace services {

namespace {

thread_local WindowCommandScope* g_current = nullptr;

} // namespace

WindowCommandScope::WindowCommandScope(int offlineChecks)
    : m_outer(g_current), m_offlineChecks(std::max(1, offlineChecks))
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

} // namespace services
