// The parent's side of a collection in worker processes. A worker collects and sends each
// entry's records as soon as the entry is done. When a worker dies (an exception, an abort, an
// add-on ending the process) or an entry runs longer than allowed, the entry that was running
// is named with its outcome, and a fresh worker collects the categories that were not yet
// complete, without that entry (or, when a library died while it was registered, without that
// library). Whatever the workers sent of complete categories is kept.
#pragma once

#include <string>

#include "host/output/ResultModel.h"
#include "host/worker/WorkerProtocol.h"

class CRunReporter;

// Collects the categories of request.mask. Fills result's categories (every selected one, in
// table order) and the module's part of its identity; the rows go into reporter's report.
// False with a one-line reason when the collection could not run at all.
bool CollectInWorkers(const WorkerRequest& request, double entryTimeoutSeconds, CRunReporter& reporter,
                      CollectedResult* result, std::string* error);
// A new-style CHECK in a worker. *answered is false when no child answered (the report's rows
// say why); a child that died is named in its row.
bool CheckInWorker(const WorkerRequest& request, double entryTimeoutSeconds, CRunReporter& reporter,
                   CollectedResult* result, bool* answered, std::string* error);
