#include "host/worker/WorkerChannel.h"

#include "host/output/LittleEndian.h"

namespace {
// Gathered frames are written once they fill this much.
const size_t kGatherSize = 1 << 16;
// The crash frame: written by the crash guard alone, once.
char g_crashFrame[kCrashFrameSize];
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

// Holds the channel and says which thread does, so that a crash on that thread does not wait
// for it.
class CWorkerChannel::CHold {
public:
  explicit CHold(CWorkerChannel& channel) : m_channel(channel) {
    m_channel.m_lock.lock();
    m_channel.m_owner = GetCurrentThreadId();
  }
  ~CHold() {
    m_channel.m_owner = 0;
    m_channel.m_lock.unlock();
  }
  CHold(const CHold&) = delete;
  CHold& operator=(const CHold&) = delete;

private:
  CWorkerChannel& m_channel;
};

bool CWorkerChannel::Send(const std::string& frame, When when) {
  CHold hold(*this);
  m_gathered += frame;
  if (when == When::kGather && m_gathered.size() < kGatherSize) return true;
  return FlushHeld();
}

bool CWorkerChannel::SendRecords(const char* data, size_t size) {
  CHold hold(*this);
  bool ok = true;
  while (size > 0 && ok) {
    size_t part = size > kMaxRecordsPart ? kMaxRecordsPart : size;
    char header[8];
    StoreLittleEndian(header, static_cast<uint32_t>(FrameType::kRecords), 4);
    StoreLittleEndian(header + 4, part, 4);
    m_gathered.append(header, sizeof(header));
    if (part < kGatherSize) {
      m_gathered.append(data, part);
      if (m_gathered.size() >= kGatherSize) ok = FlushHeld();
    } else {
      ok = FlushHeld() && Write(data, part);
    }
    data += part;
    size -= part;
  }
  return ok;
}

bool CWorkerChannel::Flush() {
  CHold hold(*this);
  return FlushHeld();
}

bool CWorkerChannel::FlushHeld() {
  bool ok = Write(m_gathered.data(), m_gathered.size());
  m_gathered.clear();
  return ok;
}

void CWorkerChannel::SendCrash(const WorkerCrash& crash, const char* culprit, const char* module) {
  // The crashing thread may hold the channel itself: then what it gathered is lost, not the
  // crash. Another thread that holds it is waited for a moment.
  bool held = false;
  for (int attempt = 0; attempt < 100 && m_owner != GetCurrentThreadId(); ++attempt) {
    held = m_lock.try_lock();
    if (held) break;
    Sleep(1);
  }
  if (held) {
    Write(m_gathered.data(), m_gathered.size());
    m_gathered.clear();
    m_lock.unlock();
  }
  size_t length = EncodeCrashFrame(crash, culprit, module, g_crashFrame);
  Write(g_crashFrame, length);
}
