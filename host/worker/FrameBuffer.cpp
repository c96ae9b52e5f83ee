/*
 * Cuts a byte stream into frames of an 8-byte header (type, then length, little-endian) and a
 * payload. The caller fills the room from Reserve, tells it with Commit, and calls Take until it
 * no longer gives kFrame.
 */
#include "host/worker/FrameBuffer.h"

#include <string.h>

#include "host/output/LittleEndian.h"
#include "host/worker/WorkerProtocol.h"

namespace {
const size_t kHeaderSize = 8;
}  // namespace

char* CFrameBuffer::Reserve(size_t wanted) {
  if (m_start > 0) {
    memmove(m_bytes.data(), m_bytes.data() + m_start, m_size - m_start);
    m_size -= m_start;
    m_start = 0;
  }
  if (m_bytes.size() - m_size < wanted) m_bytes.resize(m_size + wanted);
  return m_bytes.data() + m_size;
}

CFrameBuffer::Outcome CFrameBuffer::Take(FrameView* frame) {
  // A violation is final: the stream has no later point from which to read on.
  if (!m_violation.empty()) return Outcome::kViolation;
  size_t held = m_size - m_start;
  if (held < kHeaderSize) return Outcome::kMore;
  const char* header = m_bytes.data() + m_start;
  uint32_t type = LoadLittleEndian32(header);
  uint32_t length = LoadLittleEndian32(header + 4);
  if (!IsFrameType(type)) {
    m_violation = "a " + FrameTypeName(type);
    return Outcome::kViolation;
  }
  uint32_t longest = MaxFramePayload(type);
  if (length > longest) {
    m_violation = "a " + FrameTypeName(type) + " of " + std::to_string(length) + " bytes (at most " +
                  std::to_string(longest) + ")";
    return Outcome::kViolation;
  }
  if (kHeaderSize + length > m_budgetLeft) {
    m_violation = "more than " + std::to_string(m_budget >> 20) + " MiB from one worker";
    return Outcome::kViolation;
  }
  // Nothing is consumed yet. With 50 of 100 payload bytes here, the next Take checks the same
  // header again, and the budget is charged once, when the frame is whole.
  if (held - kHeaderSize < length) return Outcome::kMore;
  m_budgetLeft -= kHeaderSize + length;
  frame->type = type;
  frame->payload = header + kHeaderSize;
  frame->length = length;
  m_start += kHeaderSize + length;
  return Outcome::kFrame;
}
