// Ctrl-C, Ctrl-Break, SIGINT and the console closing end the host at once: one line on standard
// error, exit code 130. The output's temporary file goes with the process (TemporaryFile.h) and
// the named file stays as it was. A worker process ends with the host, since it belongs to the
// host's job.
#pragma once

// Installs the handler for the rest of the process.
void InstallInterruptHandler();
