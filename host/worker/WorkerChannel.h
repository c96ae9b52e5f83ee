// The worker's end of its channel to the parent. Frames are gathered and written together,
// since every write to a pipe costs a round trip through the system under Wine; a frame that
// opens a step in which an add-on's or a child's code runs is written at once with everything
// before it, so that whatever that code writes on the channel itself comes after it. Safe to use
// from several threads (an add-on's threads log and ask the services too). An unhandled
// exception or an abort writes what is gathered, then the crash frame from a buffer of its own.
#pragma once

#include <atomic>
#include <mutex>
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
  // frame: a whole frame (CFrameWriter::Frame). False when the parent can no longer be reached.
  bool Send(const std::string& frame, When when);
  bool Send(FrameType type, const CFrameWriter& payload, When when) { return Send(payload.Frame(type), when); }
  // Records frames of data, each part of at most kMaxRecordsPart bytes; a large part is written
  // straight from data rather than gathered.
  bool SendRecords(const char* data, size_t size);
  // Writes what is gathered.
  bool Flush();
  // What is gathered (if no other thread holds the channel), then the crash frame: no
  // allocation, since the process may be out of stack or its heap broken.
  void SendCrash(const WorkerCrash& crash, const char* culprit, const char* module);

private:
  class CHold;
  bool Write(const char* data, size_t size);
  bool FlushHeld();

  HANDLE m_handle;
  std::mutex m_lock;
  std::atomic<DWORD> m_owner{0};  // the thread that holds m_lock
  std::string m_gathered;
};
