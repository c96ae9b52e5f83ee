// The parent's side of one worker process: started as this program's hidden "worker"
// subcommand, handed its request on standard input, read frame by frame from its channel, and
// ended when it must be. No worker outlives its parent, whatever ends the parent: it belongs to
// a job that ends it with this process, and it watches this process itself too (not every
// system ends a job's processes when its last handle goes).
#pragma once

#include <stdint.h>

#include <deque>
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
  // Ends the worker if it still runs and waits for the readers.
  ~CWorkerProcess();
  CWorkerProcess(const CWorkerProcess&) = delete;
  CWorkerProcess& operator=(const CWorkerProcess&) = delete;

  // Starts the worker with the request. False with a one-line reason.
  bool Start(const WorkerRequest& request, std::string* error);

  enum class Wait { kFrame, kEnded, kTimeout };
  // The next frame, waiting at most timeoutMs; kEnded once the worker has ended and every frame
  // it sent was taken.
  Wait Next(unsigned long timeoutMs, WorkerFrame* frame);
  // Ends the worker now.
  void Kill();
  // The worker's exit code, once Next said kEnded.
  uint32_t ExitCode() const;
  // What the worker wrote on its standard error since the last call (Wine's own lines, an
  // add-on's), line by line.
  std::vector<std::string> TakeErrorLines();

private:
  // What the reader threads fill; shared with them, so that they may outlive this object.
  struct Pipes {
    CScopedHandle frameRead;
    CScopedHandle errorRead;
    CScopedHandle frameArrived;  // set while frames are queued or the channel has ended
    std::mutex lock;
    std::deque<WorkerFrame> frames;
    bool channelEnded = false;
    std::string errorText;
  };
  static void ReadFrames(std::shared_ptr<Pipes> pipes);
  static void ReadErrors(std::shared_ptr<Pipes> pipes);

  CScopedHandle m_process;
  CScopedHandle m_job;
  std::shared_ptr<Pipes> m_pipes = std::make_shared<Pipes>();
  std::thread m_frameReader;
  std::thread m_errorReader;
  bool m_processEnded = false;
};
