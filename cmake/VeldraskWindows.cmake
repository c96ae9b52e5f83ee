# The Windows version every source is written for, and the lean <windows.h>, on the compiler
# command line: mingw's headers define _WIN32_WINNT themselves before any header of ours could,
# and include/veldrask/win32/WinApi.h stops a build that lacks them.
#
# One list for both forms: every target of this build gets it, and the interface target
# veldrask_winapi carries it to whatever links the SDK (classlib links it), inside this build and
# from the installed package alike.
add_library(veldrask_winapi INTERFACE)
if(WIN32)
  set(VELDRASK_WINDOWS_DEFINITIONS _WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX STRICT)
  add_compile_definitions(${VELDRASK_WINDOWS_DEFINITIONS})
  target_compile_definitions(veldrask_winapi INTERFACE ${VELDRASK_WINDOWS_DEFINITIONS})
endif()
