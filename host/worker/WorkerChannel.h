// The worker's end of its channel to the parent. Frames are gathered and written together,
// since every write to a pipe costs a round trip through the system under Wine; a frame that
// opens a step in which an add-on's code runs (an entry, a library's registration, a child) is
// written at once with everything before it, so that the parent knows what runs when the
// worker dies. An unhandled exception or an abort writes what is still gathered, then the crash.
#pragma once

#include <string>

#include "host/worker/WorkerProtocol.h"
#include "veldrask/win32/WinApi.h"

class CWorkerChannel {
public:
  explicit CWorkerChannel(HANDLE handle);

  enum class When {
    kGather,  // with the next frame that is written at once
    kNow,     // at once, with what was gathered
  };
  // False when the parent can no longer be reached.
  bool Send(FrameType type, const CFrameWriter& payload, When when);
  // Writes what is gathered.
  bool Flush();
  // The crash frame after what is gathered, with no allocation: the process may be out of stack
  // or its heap broken.
  void SendCrash(uint32_t code);

private:
  bool Write(const char* data, size_t size);

  HANDLE m_handle;
  std::string m_gathered;
};
