/*
 * Turns a duration such as "15m" into seconds and back, using one table of units, largest first.
 */
#include "host/agent/Durations.h"

namespace {

const struct {
  char unit;
  uint32_t seconds;
} kUnits[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};

}  // namespace

bool ParseDuration(const std::string& text, uint32_t most, uint32_t* seconds) {
  // At most 11 digits precede the unit, so even times 86400 the total cannot overflow 64 bits.
  if (text.size() < 2 || text.size() > 12) return false;
  uint64_t number = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  for (const auto& unit : kUnits) {
    if (text.back() != unit.unit) continue;
    uint64_t total = number * unit.seconds;
    if (total > most) return false;
    *seconds = static_cast<uint32_t>(total);
    return true;
  }
  return false;
}

std::string DurationText(uint32_t seconds) {
  for (const auto& unit : kUnits) {
    // 5400 is no whole number of hours and gives "90m"; 0 would divide by any unit.
    if (seconds != 0 && seconds % unit.seconds == 0) return std::to_string(seconds / unit.seconds) + unit.unit;
  }
  return "0s";
}
