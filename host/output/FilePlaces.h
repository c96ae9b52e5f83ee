// What a file name given on the command line reaches, and whether two names reach one file.
#pragma once

#include <string>

enum class PlaceKind {
  kFile,            // an ordinary name (a file, a folder, a device such as /dev/null)
  kStandardOutput,  // under Wine, a name of standard output: /dev/stdout, /dev/fd/1, /proc/self/fd/1
  kOpenersStream,   // under Wine, any other descriptor of "the process that opens it"
                    // (/dev/stderr, /dev/fd/N, /proc/self/fd/N): the wineserver opens it, not
                    // this program, so it reaches the wineserver's descriptor, not the shell's
};

// What path reaches. Only under Wine can a name be one of the process's descriptors; elsewhere,
// and for a name Wine cannot map to a Unix path, it is kFile.
PlaceKind KindOfPlace(const std::string& path);

// True when a and b name one file: two names of one existing file, or, when one of them is not
// there, the same full path or (under Wine) the same Unix path, letter case free.
bool SameFile(const std::string& a, const std::string& b);

// path (ANSI text) as a full path in UTF-16; path itself when the system cannot make it full.
std::wstring FullWidePath(const std::string& path);

// True when path names an existing file that is not a regular file (a device, a pipe).
bool IsDevice(const std::string& path);
