// Building record trees. Conventions of the sample libraries: name says what a record describes,
// value holds its main text (numbers in decimal), children hold the details; bits 0 to 23 of
// attributes are left 0. Texts are in the system's ANSI code page.
#pragma once

#include <stdint.h>

#include <string>

#include "veldrask/SysInfoData.h"

// A new record, owned by the caller until it is handed to a parent or to KeepResult.
CSysInfoData* NewRecord(const char* name, const char* value);
// Appends a new child to parent and returns it.
CSysInfoData* AddChild(CSysInfoData* parent, const char* name, const char* value);
CSysInfoData* AddChild(CSysInfoData* parent, const char* name, const std::string& value);
CSysInfoData* AddChildNumber(CSysInfoData* parent, const char* name, uint64_t number);

// A UTF-16 text of the system (such as a time zone or volume name) in the ANSI code page; "" when
// it does not convert.
std::string AnsiText(const wchar_t* text);
// Decimal text of a number.
std::string NumberText(uint64_t number);
// "0x" and eight upper-case hexadecimal digits.
std::string HexText(uint32_t number);
// "YYYY-MM-DD hh:mm:ss" of a time stamp given as the two halves of a FILETIME.
std::string FileTimeText(uint32_t lowDateTime, uint32_t highDateTime);
