// The one place that includes <windows.h>. The Windows macros come from the compiler command line
// of every target (mingw's own headers fix _WIN32_WINNT before any header of ours could); these
// checks stop a source that is compiled without them.
#pragma once

#if _WIN32_WINNT != 0x0601
#error "_WIN32_WINNT must be 0x0601 (Windows 7), set on the compiler command line"
#endif
#if WINVER != 0x0601
#error "WINVER must be 0x0601 (Windows 7), set on the compiler command line"
#endif
#if !defined(WIN32_LEAN_AND_MEAN) || !defined(NOMINMAX) || !defined(STRICT)
#error "WIN32_LEAN_AND_MEAN, NOMINMAX and STRICT must be set on the compiler command line"
#endif

#include <windows.h>
