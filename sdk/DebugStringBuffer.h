// The names of the system's debug-string buffer and its events: a debug-string reader creates
// them, and OutputDebugStringA, finding all three, writes its process id and the string into the
// buffer once the reader has set "buffer ready", then sets "data ready".
#pragma once

inline constexpr char kDebugStringBufferName[] = "DBWIN_BUFFER";
inline constexpr char kDebugStringBufferReadyName[] = "DBWIN_BUFFER_READY";
inline constexpr char kDebugStringDataReadyName[] = "DBWIN_DATA_READY";
// The buffer's size: the process id (4 bytes), then the string and its NUL.
inline constexpr unsigned long kDebugStringBufferSize = 4096;
