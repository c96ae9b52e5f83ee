// The exit codes of veldrask-host, as the README and --help give them.
#pragma once

enum HostExitCode {
  kExitSuccess = 0,       // everything selected was collected and every entry succeeded
  kExitFailed = 1,        // the work failed
  kExitUsage = 2,         // a bad command line, or an output place that cannot be written
  kExitPartial = 3,       // the result was written, but an entry crashed, timed out or could not be loaded
                          // (list --check: a library or child failed its check)
  kExitDifferent = 1,     // diff: the results differ (diff's trouble is kExitUsage, as diff(1) has it)
  kExitInterrupted = 130, // Ctrl-C, SIGINT or the console closing
};
