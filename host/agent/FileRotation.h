// Rotation of a file that grows: NAME is renamed NAME.1, NAME.1 NAME.2 and so on, and only the
// newest keep of the older files stay, so that what a file and its older ones hold is bounded.
#pragma once

#include <string>

// Renames path to path.1 after moving the older ones up; the oldest beyond keep is deleted
// (keep 0: path itself is deleted). False with the system's error code of the step that
// failed; the older files are then as far as it got.
bool RotateFile(const std::string& path, unsigned keep, unsigned long* code);
