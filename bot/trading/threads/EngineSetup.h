#pragma once

// Installs the engine's routines behind their hooks: those that need no window. The program and the benchmarks
// call it, so both run the same engine.
void installEngineHooks();
