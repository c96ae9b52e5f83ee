// The worker's side: carries out one request with the module in this process and sends
// everything the parent needs on the channel, as it happens: the log lines and progress
// reports, each step as it begins and ends (said in the shared step record too), the records of
// each entry as soon as the entry is done, each category's end, the end of the collection, and
// the end of CLEAR and FIN. Whatever it has sent is safe when the process dies a moment later.
#pragma once

#include "veldrask/win32/WinApi.h"

// Reads the request from standard input, carries it out and returns the worker's exit code.
// The worker ends at once when the process parentId ends. stepMapping: the shared step record's
// memory (null: none).
int RunWorkerSession(HANDLE channel, unsigned long parentId, HANDLE stepMapping);
