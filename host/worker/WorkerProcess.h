// The parent's side of one worker process: started as this program's hidden "worker"
// subcommand, handed its request on standard input, read frame by frame from its channel on the
// caller's thread, and ended when it must be. The worker inherits its three pipes, the NUL device
// as its standard output and the shared step record, and nothing else: the host's own standard
// handles never reach it. What it writes on its standard error is kept as a bounded tail for the
// log. A watchdog thread ends it once a step runs longer than allowed (the step the shared record
// names) or a deadline the caller set has passed. No worker outlives its parent, whatever ends
// the parent: it belongs to a job that ends it with this process, and it watches this process
// itself too (not every system ends a job's processes when its last handle goes).
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/worker/FrameBuffer.h"
#include "host/worker/WorkerProtocol.h"
#include "veldrask/win32/CriticalSection.h"
#include "veldrask/win32/ScopedHandle.h"

class CWorkerProcess {
public:
  CWorkerProcess();
  // Ends the worker if it still runs (unless LetEnd), and deletes its registry view once it ended.
  ~CWorkerProcess();
  CWorkerProcess(const CWorkerProcess&) = delete;
  CWorkerProcess& operator=(const CWorkerProcess&) = delete;

  // Starts the worker with the request. False with a one-line reason.
  bool Start(const WorkerRequest& request, std::string* error);

  enum class Read {
    kFrame,      // *frame is the next frame, valid until the next call
    kEnded,      // the channel ended (the worker ended, or was ended) and every frame was taken
    kViolation,  // the channel holds bytes that are no frame of a worker (Violation()); ended
  };
  // Waits for the worker's exit before it says kEnded.
  Read Next(FrameView* frame);
  const std::string& Violation() const { return m_frames.Violation(); }

  // The worker is ended when SteadyMicroseconds passes deadline; 0: no deadline.
  void SetDeadline(int64_t deadline);
  // Each step that the shared record names is allowed seconds from now on, or from its start
  // when it begins later (0: steps are not timed).
  void TimeSteps(double seconds);
  // True when the watchdog ended the worker.
  bool TimedOut() const { return m_watch->timedOut; }
  // The shared record as the watchdog read it when it ended the worker, and when that was.
  const SharedStepRecord& TimedOutRecord() const { return m_watch->timedOutRecord; }
  int64_t EndedAt() const { return m_watch->endedAt; }
  // The shared step record as it is now: after the worker ended, the step it ran last. False
  // when it cannot be read consistently.
  bool StepRecord(SharedStepRecord* copy) const;
  // Ends the worker now.
  void Kill();
  // The worker has said everything: it is left to end on its own (it ends with this process at
  // the latest), and the destructor does not wait for it.
  void LetEnd() { m_lettingEnd = true; }
  // The worker's exit code, once Next said the channel ended.
  uint32_t ExitCode() const;
  // Complete lines the worker wrote on its standard error since the last call (Wine's own lines,
  // an add-on's), and how many bytes were dropped before them to keep the tail bounded.
  std::vector<std::string> TakeErrorLines(uint64_t* dropped);

private:
  // What the watchdog and the error reader use; shared with them, so that they may outlive this
  // object (a process the worker started may hold the error pipe).
  struct Watch {
    CScopedHandle process;
    CScopedHandle deadlineChanged;
    CScopedHandle errorRead;
    CScopedHandle stepMapping;
    const SharedStepRecord* step = nullptr;  // the mapped record
    std::atomic<int64_t> deadline{0};
    std::atomic<int64_t> stepTimeout{0};  // microseconds
    std::atomic<uint32_t> timing{0};      // counts the changes of stepTimeout
    std::atomic<bool> timedOut{false};
    std::atomic<bool> stop{false};
    SharedStepRecord timedOutRecord = {};
    std::atomic<int64_t> endedAt{0};
    CCriticalSection lock;
    std::string errorText;
    uint64_t errorDropped = 0;
    ~Watch();
  };
  // The watchdog's and the error reader's threads, neither waited for; each takes the share of
  // the watch it is given.
  static DWORD WINAPI WatchDeadline(void* watch);
  static DWORD WINAPI ReadErrors(void* watch);
  static bool ReadRecord(const SharedStepRecord* shared, SharedStepRecord* copy);

  std::shared_ptr<Watch> m_watch = std::make_shared<Watch>();
  CScopedHandle m_job;
  CScopedHandle m_frameRead;
  CFrameBuffer m_frames;
  unsigned long m_processId = 0;
  bool m_lettingEnd = false;
};
