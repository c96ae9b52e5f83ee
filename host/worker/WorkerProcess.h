// The parent's side of one worker process: started as this program's hidden "worker"
// subcommand, handed its request on standard input, read frame by frame from its channel on the
// caller's thread, and ended when it must be: a watchdog thread ends it once the deadline the
// caller set has passed. No worker outlives its parent, whatever ends the parent: it belongs to
// a job that ends it with this process, and it watches this process itself too (not every
// system ends a job's processes when its last handle goes).
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/worker/WorkerProtocol.h"
#include "veldrask/win32/ScopedHandle.h"

struct WorkerFrame {
  FrameType type;
  std::string payload;
};

class CWorkerProcess {
public:
  CWorkerProcess() = default;
  // Ends the worker if it still runs.
  ~CWorkerProcess();
  CWorkerProcess(const CWorkerProcess&) = delete;
  CWorkerProcess& operator=(const CWorkerProcess&) = delete;

  // Starts the worker with the request. False with a one-line reason.
  bool Start(const WorkerRequest& request, std::string* error);

  // The next frame; false once the channel has ended (the worker ended, or was ended) and every
  // frame it sent was taken. Waits for the worker's exit before it says so.
  bool Next(WorkerFrame* frame);
  // The worker is ended when SteadyMicroseconds passes deadline; 0: no deadline.
  void SetDeadline(int64_t deadline);
  // True when the watchdog ended the worker.
  bool TimedOut() const { return m_watch->timedOut; }
  // Ends the worker now.
  void Kill();
  // The worker has said everything: it is left to end on its own (it ends with this process at
  // the latest), and the destructor does not wait for it.
  void LetEnd() { m_lettingEnd = true; }
  // The worker's exit code, once Next said the channel ended.
  uint32_t ExitCode() const;
  // What the worker wrote on its standard error since the last call (Wine's own lines, an
  // add-on's), line by line.
  std::vector<std::string> TakeErrorLines();

private:
  bool Fill();

  // What the watchdog and the error reader use; shared with them, so that they may outlive this
  // object (a process the worker started may hold the error pipe).
  struct Watch {
    CScopedHandle process;
    CScopedHandle deadlineChanged;
    CScopedHandle errorRead;
    std::atomic<int64_t> deadline{0};
    std::atomic<bool> timedOut{false};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::string errorText;
  };
  static void WatchDeadline(std::shared_ptr<Watch> watch);
  static void ReadErrors(std::shared_ptr<Watch> watch);

  std::shared_ptr<Watch> m_watch = std::make_shared<Watch>();
  CScopedHandle m_job;
  CScopedHandle m_frameRead;
  std::string m_buffer;      // read from the channel, not yet taken
  size_t m_taken = 0;
  std::thread m_watchdog;
  std::thread m_errorReader;
  bool m_lettingEnd = false;
};
