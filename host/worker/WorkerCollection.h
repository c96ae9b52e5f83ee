// The parent's side of a collection in worker processes. A worker collects and sends each
// entry's records as soon as the entry is done, and says each step it runs; the parent checks
// every frame before it keeps anything of it. When a worker dies (an exception, an abort, an
// add-on ending the process), a step runs longer than allowed, or the worker sends what no
// worker sends (a protocol violation), the culprit is named with its outcome: the step that was
// running, or the add-on library or child whose code failed when that is another one (a thread
// it left running, say). A fresh worker then collects the categories that were not yet complete
// without the culprit: the entry, the library or the child. Whatever the workers sent of
// complete categories is kept.
#pragma once

#include <memory>
#include <string>

#include "host/output/ResultModel.h"
#include "host/worker/WorkerProtocol.h"

class CRunReporter;

class CWorkerProcess;
class CWorkerRun;

class CWorkerCollection {
public:
  CWorkerCollection(CRunReporter& reporter, double entryTimeoutSeconds);
  // Ends a worker that still runs.
  ~CWorkerCollection();
  CWorkerCollection(const CWorkerCollection&) = delete;
  CWorkerCollection& operator=(const CWorkerCollection&) = delete;

  // Collects the categories of request.mask. Fills result's categories (every selected one, in
  // table order) and the module's part of its identity; the rows go into the reporter's report.
  // Returns once the collection is over: the last worker may still be releasing (Release). False
  // with a one-line reason when the collection could not run at all.
  bool Collect(const WorkerRequest& request, CollectedResult* result, std::string* error);
  // A new-style CHECK. *answered is false when no child answered (the report's rows say why); a
  // child that died is named in its row.
  bool Check(const WorkerRequest& request, CollectedResult* result, bool* answered, std::string* error);
  // Waits until the last worker has carried out CLEAR and FIN and ended. False, with a warning
  // said, when it died or ran out of time meanwhile: the result stays whole.
  bool Release();

private:
  CRunReporter& m_reporter;
  double m_timeoutSeconds;
  WorkerRequest m_request;  // the running worker's
  std::unique_ptr<CWorkerProcess> m_worker;
  std::unique_ptr<CWorkerRun> m_run;
};
