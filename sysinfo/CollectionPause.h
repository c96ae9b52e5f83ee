// The pauses of an old-style collection.
#pragma once

// Name of the environment variable that overrides the pause length, in milliseconds.
extern const char kPauseVariable[];

// Sleeps for the collection pause: 500 milliseconds, or the decimal number of milliseconds
// (0 to 60000) that VELDRASK_PAUSE_MS holds when the pause starts.
void PauseCollection();
