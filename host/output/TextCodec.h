// Conversion of the 8-bit texts that reach the host into UTF-8 for display and JSON.
#pragma once

#include <string>

// The code page of the module's own texts (Shift-JIS).
const unsigned kModuleCodePage = 932;
// UTF-8 as a code page: text that is already meant to be UTF-8 is only checked.
const unsigned kUtf8CodePage = 65001;

// text (length bytes) in codePage as UTF-8. Every byte or byte pair that the code page does not
// map becomes U+FFFD; the result is always valid UTF-8.
std::string ToUtf8(const char* text, size_t length, unsigned codePage);
std::string ToUtf8(const std::string& text, unsigned codePage);
// The system's ANSI code page, in which records and registry texts are written.
unsigned AnsiCodePage();
// UTF-16 text as UTF-8 (unpaired surrogates become U+FFFD).
std::string WideToUtf8(const wchar_t* text, size_t length);
// UTF-8 text as UTF-16 (invalid sequences become U+FFFD).
std::wstring Utf8ToWide(const std::string& text);
// UTF-16 text in the ANSI code page; characters it lacks become '?'.
std::string WideToAnsi(const wchar_t* text, size_t length);
