// Building, describing and archiving small record trees in tests, and the expected archive bytes
// written out by hand.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>

#include "veldrask/SysInfoData.h"

// A new record with these texts, attributes and children (which it then owns).
CSysInfoData* MakeRecord(const std::string& name, const std::string& value, uint32_t attributes = 0,
                         std::initializer_list<CSysInfoData*> children = {});
// "name=value#attributes(child,child...)", attributes in hex, children only when there are some.
std::string Describe(const CSysInfoData* record);
// What Serialize writes for record through an archive with bufferSize bytes of buffer.
std::string SerializedBytes(CSysInfoData* record, int bufferSize = 4096);

// Expected bytes: a 32-bit little-endian number, an archive string (length form and bytes), and
// one record's own fields.
std::string U32(uint32_t value);
std::string ArchiveString(const std::string& text);
std::string RecordFields(const std::string& name, const std::string& value, uint32_t attributes, uint32_t children);
