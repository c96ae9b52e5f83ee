// The module's line for a command that a child sent back while the module called it (FIN, INIT
// or CLEAR, which would destroy what the module is walking), said to the user.
#pragma once

#include <string>

// For a log line of source VELDRASK that reports such a refusal: "child NAME: sent COMMAND while
// the module called it; refused" (UTF-8). Empty for any other line.
std::string RefusedCommandProblem(const std::string& source, const std::string& text);
