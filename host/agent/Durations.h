// Durations as the configuration file gives them: a whole number and its unit, "30s", "15m",
// "1h", "1d".
#pragma once

#include <stdint.h>

#include <string>

// The seconds of text; false for any other text or more than most seconds.
bool ParseDuration(const std::string& text, uint32_t most, uint32_t* seconds);
// seconds in the largest unit that divides it: "90s", "15m", "2h".
std::string DurationText(uint32_t seconds);
