// What the agent's own process holds, said with every run so that a leak over months shows in
// its log: its private bytes and its handles.
#pragma once

#include <string>

// "private bytes 12894208 (12.3 MiB), 57 handles" of this process.
std::string ProcessUsageText();
