// The last words of a worker: an exception that nothing handles, or an abort(), is reported on
// the worker's channel as a crash frame before the process ends with the exception's code (or
// the abort's 3). The frame says which thread failed (the module's own, or another), where, in
// which module, and which add-on library or child holds that code or started that thread. No
// error box, no debugger and no crash dump: the parent names the culprit.
#pragma once

class CWorkerChannel;

// Installs the handlers for this process; channel is where the crash frame goes and must live
// as long as the process. The calling thread is the one that carries out the module's commands.
void InstallCrashGuard(CWorkerChannel* channel);
