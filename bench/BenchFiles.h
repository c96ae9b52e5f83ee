// Where the benchmark finds the module and its libraries: the folder of the running program.
#pragma once

#include <string>

// The folder of the running program, with a trailing backslash.
std::string BinDir();
