// The last words of a worker: an exception that nothing handles, or an abort(), is reported on
// the worker's channel as a crash frame before the process ends with the exception's code (or
// the abort's 3). No error box, no debugger and no crash dump: the parent names the entry.
#pragma once

class CWorkerChannel;

// Installs the handlers for this process; channel is where the crash frame goes and must live
// as long as the process.
void InstallCrashGuard(CWorkerChannel* channel);
