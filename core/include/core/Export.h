#pragma once

// Symbols of libcore.so that other modules may use; everything else stays hidden.
#define CORE_EXPORT __attribute__((visibility("default")))
