// The worker's side of a registration check: each library of the request checked in turn, each
// step announced before it is taken (so that the parent can name the step a crash ended) and
// each library's findings sent as soon as it is done.
#pragma once

#include "host/worker/WorkerChannel.h"
#include "host/worker/WorkerProtocol.h"

// Carries out request (task kCheckRegistration); returns the worker's exit code.
int RunRegistrationCheckSession(CWorkerChannel& channel, const WorkerRequest& request);
