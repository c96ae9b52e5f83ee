// Registry values as text, for the records of the sample libraries.
#pragma once

#include <string>

#include "veldrask/win32/RegistryKey.h"

// The named value of an open key as text (ValueText); false, with *text untouched, when the
// value is missing or unreadable.
bool ReadValueText(const CRegistryKey& key, const char* name, std::string* text);
// The text of an opened key's value, or fallback when it has none.
std::string ValueTextOr(const CRegistryKey& key, const char* name, const char* fallback);
// Data of a value as text: strings as stored (a multi-string's parts joined by "; "), DWORD and
// QWORD values in decimal, anything else as at most 64 hexadecimal bytes.
std::string ValueText(DWORD type, const BYTE* data, DWORD size);
