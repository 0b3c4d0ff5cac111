#pragma once
// An echo that is never answered, counting its sends: with [core] checkinternet "true" the Internet check finds
// the machine offline. Install it with http::setEchoFactory.

#include <atomic>
#include <chrono>

#include "services/http/Echo.h"

namespace testsupport {

class SilentEcho final : public http::Echo
{
public:
    explicit SilentEcho(std::atomic<int>& sends) : m_sends(sends) {}
    http::EchoResult send(std::chrono::milliseconds) override
    {
        ++m_sends;
        return {http::EchoReply::NotAnswered, http::FailureKind::None, {}};
    }

private:
    std::atomic<int>& m_sends;
};

} // namespace testsupport
