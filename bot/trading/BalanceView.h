#pragma once
// The current-balance window's panel, computed on the engine side; the window applies it on its own thread.

// Re-lays the shown balance rows (rows with a zero balance hidden when the window asks for it).
void NoVisibleNullBalance();
