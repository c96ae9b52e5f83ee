// A schedule's JSON lines file, which a log shipper reads as it grows: each run's lines are
// appended whole, or the file is cut back to where it was, so that a reader never sees part of
// a collection; before a run's lines would make it larger than its size, it is rotated.
#pragma once

#include <string>

#include "host/agent/AgentConfig.h"

// Appends bytes (whole lines) to file.path, rotating it first when needed. False with a
// one-line reason; the file then holds what it held before.
bool AppendLines(const RotatedFile& file, const std::string& bytes, std::string* error);
