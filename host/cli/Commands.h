// The subcommands of veldrask-host. Each returns the program's exit code (cli/ExitCodes.h),
// with a one-line reason on standard error for every failure.
#pragma once

#include <string>

#include "host/cli/ExitCodes.h"
#include "host/cli/HostOptions.h"
#include "host/output/ResultModel.h"
#include "host/services/HostRuntime.h"
#include "host/worker/WorkerProtocol.h"

class CCommandRun;
class COutputSink;
class CRunReporter;

// The whole program: parses the command line and runs the subcommand; returns the exit code.
int RunHost(int argc, const char* const* argv);

int RunCollect(const HostOptions& options);
int RunCheck(const HostOptions& options);
int RunChildren(const HostOptions& options);
int RunFind(const HostOptions& options);
int RunVersion(const HostOptions& options);
int RunStatus(const HostOptions& options);
int RunDump(const HostOptions& options);
int RunList(const HostOptions& options);
int RunDiff(const HostOptions& options);
int RunAgentCommand(const HostOptions& options);
int RunServiceCommand(const HostOptions& options);
// The hidden subcommand of a worker process ("worker --channel N --parent N [--step N]", argv[1]
// is "worker"): carries out its parent's request.
int RunWorkerCommand(int argc, const char* const* argv);

// What the module runtime of a subcommand is told by its options.
RuntimeSettings SettingsOf(const HostOptions& options);
// The request of a worker process that collects or checks what options say.
WorkerRequest WorkerRequestOf(const HostOptions& options);

// Writes "veldrask-host: reason" on standard error and returns kExitFailed.
int Fail(const std::string& reason);
// The same for a command line or an output place that cannot be used: kExitUsage.
int Refuse(const std::string& reason);
// Prepares the place that --output names (standard output by default), before any work is
// done. False with a one-line reason.
bool OpenResultPlace(const HostOptions& options, COutputSink* out, std::string* error);
// Writes result in the chosen form to out and puts it in place. False with a one-line reason.
bool WriteResult(const CollectedResult& result, const HostOptions& options, COutputSink& out, std::string* error);
// Writes text (a subcommand's small result) to standard output. False with a one-line reason.
bool WriteText(const std::string& text, std::string* error);
// The categories of mask collected as collect does it, in run's workers or (--in-process) in
// this process: a pause setting the module cannot use said, the progress counting those
// categories, and the registration's problems added to the report's rows (or said when nothing
// is registered). False with a one-line reason when the collection could not run.
bool CollectCategories(CCommandRun& run, uint32_t mask, CollectedResult* result, std::string* error);
// The warning line of an entry that failed: "CATEGORY: LIBRARY ENTRY: outcome", the texts from
// code page cp.
std::string EntryProblemLine(const EntryRow& row, unsigned cp);
// Says each entry of result that failed in one warning line; true when none did.
bool WarnFailedEntries(const CollectedResult& result, CRunReporter& reporter);
