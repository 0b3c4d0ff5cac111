#pragma once
// The exit of the main window: saves its size and the open-orders sort, asks for confirmation, makes the backup on
// exit and cancels the open long buys, then answers whether the program ends. Before an end while the bot trades,
// the trading thread is parked at its next pair boundary (the manual sale's handshake), so that no order stands on
// the exchange without its booking; then the exit is requested and the worker threads are stopped, waiting for them
// no longer than a bound (passing it is logged), so that no backup copy is cut mid-file. GUI thread only.

#include <chrono>
#include <functional>

#include "services/views/UiBridge.h"

class THomeForm;

namespace homeexit {

enum class Decision { Cancel, End };

// The exit's decisions and work; the close event calls TerminateBot(0) on End.
Decision FormCloseDecision(THomeForm& home);

// The confirmation dialog "Уточнение выхода"; tests answer it instead of the window.
using ExitQuestion = std::function<UiBridge::CheckedAnswer()>;
void setExitQuestion(ExitQuestion question);

// The longest wait for the trading thread to park before an end (30 s).
void setParkWait(std::chrono::milliseconds wait);
// The longest wait for the worker threads to end before an end (30 s).
void setThreadStopWait(std::chrono::milliseconds wait);

// The status of an end asked by SIGTERM, as a shell reports a process that the signal ended.
inline constexpr int ExitTermSignal = 143;
// SIGTERM: the end without questions or saving; the worker threads are stopped as above, then TerminateBot.
[[noreturn]] void endOnTermSignal(THomeForm& home);

} // namespace homeexit
