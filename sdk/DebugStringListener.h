// Whether anybody can receive this process's debug strings (OutputDebugStringA): the records'
// destructor writes its trace only then.
#pragma once

// True when a debugger is attached to the process, a kernel debugger is enabled, or a
// debug-string reader waits on the system's buffer (the "DBWIN_BUFFER" mapping and its
// "DBWIN_BUFFER_READY" and "DBWIN_DATA_READY" events, which a reader creates and a writer only
// opens). Looking for the reader is a call into the system: ask once per release, not per
// string. The thread's last-error value is left as it was.
bool CanDebugStringsBeHeard();
