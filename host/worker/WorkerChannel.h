// A worker's end of its channel to the parent: frames written whole, one at a time.
#pragma once

#include "host/worker/WorkerProtocol.h"
#include "veldrask/win32/WinApi.h"

class CChannel {
public:
  explicit CChannel(HANDLE handle) : m_handle(handle) {}
  // Writes the frame of type with payload; false when the pipe refused a part.
  bool Send(FrameType type, const CFrameWriter& payload);

private:
  HANDLE m_handle;
};
