#include "host/worker/WorkerChannel.h"

namespace {
// Gathered frames are written once they fill this much.
const size_t kGatherSize = 1 << 16;
}  // namespace

CWorkerChannel::CWorkerChannel(HANDLE handle) : m_handle(handle) { m_gathered.reserve(2 * kGatherSize); }

bool CWorkerChannel::Write(const char* data, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    DWORD chunk = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
    if (!WriteFile(m_handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool CWorkerChannel::Send(FrameType type, const CFrameWriter& payload, When when) {
  m_gathered += payload.Frame(type);
  if (when == When::kGather && m_gathered.size() < kGatherSize) return true;
  return Flush();
}

bool CWorkerChannel::Flush() {
  bool ok = Write(m_gathered.data(), m_gathered.size());
  m_gathered.clear();
  return ok;
}

void CWorkerChannel::SendCrash(uint32_t code) {
  Write(m_gathered.data(), m_gathered.size());
  unsigned char frame[12];
  const uint32_t words[3] = {static_cast<uint32_t>(FrameType::kCrash), 4, code};
  for (int w = 0; w < 3; ++w) {
    for (int b = 0; b < 4; ++b) frame[w * 4 + b] = static_cast<unsigned char>(words[w] >> (8 * b));
  }
  Write(reinterpret_cast<const char*>(frame), sizeof(frame));
}
