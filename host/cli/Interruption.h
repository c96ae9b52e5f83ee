// Ctrl-C, Ctrl-Break, SIGINT and the console closing end the host at once: one line on standard
// error, the output's temporary file removed (the named file stays as it was), exit code 130.
// A worker process ends with the host, since it belongs to the host's job.
#pragma once

#include <string>

// Installs the handler for the rest of the process.
void InstallInterruptHandler();
// The file an interruption removes ("": none); the last call counts.
void RemoveOnInterrupt(const std::string& temporaryFile);
// Removes that file now, for an end as abrupt as an interruption (a crash in this process).
void RemoveInterruptedFile();
