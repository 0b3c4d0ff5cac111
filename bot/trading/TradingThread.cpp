/*
 * Names the worker thread "BotWork", stops it on destruction and puts the BotWorkPass wait after
 * its passes.
 */
#include "trading/TradingThread.h"

#include "trading/TradingRun.h"

// Placeholder bodies until the trading thread lands.
UpdateUserInfo::UpdateUserInfo() : WorkerThread(QStringLiteral("BotWork")) {}
// Stopping here, before the base destructor runs, matters because this class's pass() and
// afterPass() overrides are gone by then.
UpdateUserInfo::~UpdateUserInfo() { stop(); }
void UpdateUserInfo::BotWork() {}
void UpdateUserInfo::holdBeforeEachRun(bool) {}
void UpdateUserInfo::releaseRun() {}
bool UpdateUserInfo::waitUntilRunHeld(std::chrono::milliseconds) { return false; }
void UpdateUserInfo::endPeriodAfterRun(bool) {}
void UpdateUserInfo::pass() {}
void UpdateUserInfo::afterPass() { pause(http::Wait::BotWorkPass); }

namespace trading {
bool StartPairSkip(RunState&, const QString&) { return false; }
bool StartPairStore(RunState&, const QString&) { return false; }
} // namespace trading
