// How a worker that died is described in an entry's outcome.
#pragma once

#include <stdint.h>

#include <string>

// The exit code (or the exception code) of a worker that ended without saying it was done, as
// an outcome: "crashed: access violation (0xC0000005)", "crashed: abort (exit code 3)",
// "crashed: the process ended with exit code 7".
std::string CrashOutcome(uint32_t code);
// The outcome of a step that ran longer than allowed: "timed out after 60 s".
std::string TimeoutOutcome(double seconds);
