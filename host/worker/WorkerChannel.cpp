#include "host/worker/WorkerChannel.h"

bool CChannel::Send(FrameType type, const CFrameWriter& payload) {
  std::string frame = payload.Frame(type);
  const char* p = frame.data();
  size_t left = frame.size();
  while (left > 0) {
    DWORD written = 0;
    DWORD chunk = left > 0x100000 ? 0x100000 : static_cast<DWORD>(left);
    if (!WriteFile(m_handle, p, chunk, &written, nullptr) || written == 0) return false;
    p += written;
    left -= written;
  }
  return true;
}
