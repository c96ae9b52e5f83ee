// The parent's reading of a worker's channel: the bytes as they arrive, split into frames, each
// header checked before its payload is waited for: a known type, a length within its type's
// longest payload and within what the worker may send in all. Frames are handed out in place.
// Portable C++ (no system header), so that it can be fuzzed natively.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct FrameView {
  uint32_t type = 0;
  const char* payload = nullptr;  // valid until the next Reserve
  uint32_t length = 0;
};

class CFrameBuffer {
public:
  explicit CFrameBuffer(uint64_t budget) : m_budget(budget), m_budgetLeft(budget) {}

  // Room for at least wanted more bytes, to be filled and then told with Commit. Moves what is
  // left unread to the front, so frames handed out before are no longer valid.
  char* Reserve(size_t wanted);
  void Commit(size_t count) { m_size += count; }

  enum class Outcome {
    kFrame,      // *frame is the next frame
    kMore,       // the next frame is not whole yet
    kViolation,  // the next frame's header cannot be a worker's: Violation() says why
  };
  Outcome Take(FrameView* frame);
  const std::string& Violation() const { return m_violation; }
  // True when bytes are kept that are not a whole frame.
  bool HoldsPart() const { return m_size > m_start; }

private:
  std::vector<char> m_bytes;
  size_t m_start = 0;  // the first byte not taken
  size_t m_size = 0;   // the bytes held
  uint64_t m_budget;
  uint64_t m_budgetLeft;
  std::string m_violation;
};
