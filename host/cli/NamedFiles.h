// The files that a command line names, checked before anything runs.
#pragma once

#include <string>

#include "host/cli/HostOptions.h"

// Under Wine, --output that names standard output (/dev/stdout, /proc/self/fd/1) becomes "-";
// a name of another of the process's descriptors (/dev/stderr, /proc/self/fd/7), which Wine
// opens in the wineserver instead of this program, is refused for --output, --log and the files
// read; so is one file named for two roles (--log and --output, a FILE read and --output).
// False with a one-line reason.
bool CheckNamedFiles(HostOptions* options, std::string* reason);
