#pragma once
// The wait for the Internet before a messenger request or the remote settings: the Internet check, repeated while
// an echo fails with an error (each repeat logged with the error text), at most MaxOnlineRechecks times; then one log
// line and the caller goes on. Any thread.

namespace services {

inline constexpr int MaxOnlineRechecks = 10;

// True when the last check ended without an echo error.
bool waitOnline();

} // namespace services
