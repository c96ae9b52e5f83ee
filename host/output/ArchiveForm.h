// The archive form of a result's parts, and reading a whole archive from its bytes. Integers
// are 32-bit little-endian, strings in the class library's archive string form, records as their
// own Serialize writes them (see ResultArchive.h for the layout). Portable C++ (no system
// header), so that the reader can be fuzzed natively.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "host/output/ResultModel.h"

class CArchiveCursor;

// The 8 bytes that open an archive.
extern const char kArchiveMagic[8];

// Appends text in the class library's string form: the length in 1, 3 or 7 bytes, then the bytes.
void AppendArchiveString(std::string* bytes, const std::string& text);
// Appends microseconds (0 when negative) as two words, the low one first.
void AppendArchiveMicroseconds(std::string* bytes, int64_t microseconds);
// Appends what an archive of the current version holds before its categories: the version, the
// identity, the number of categories (no magic).
void AppendArchiveIdentity(std::string* bytes, const ResultIdentity& identity, uint32_t categoryCount);
// A category's fields before its records: name, class id, flags, number of records.
void AppendArchivedCategoryHeading(std::string* bytes, const CollectedCategory& category);
// Appends the archive form of the result's categories and entries (no magic, no identity) to
// *bytes: the form in which a worker hands them over.
void AppendArchivedCategory(const CollectedCategory& category, std::string* bytes);
void AppendArchivedEntry(const EntryRow& row, std::string* bytes);
// Read what the two above wrote; false when the bytes do not hold it (the cursor says why). A
// category's records are whole records, as many as it announces.
bool ReadArchivedCategory(CArchiveCursor& in, CollectedCategory* category);
bool ReadArchivedEntry(CArchiveCursor& in, EntryRow* row);

// Reads an archive of version 1 to kResultFormatVersion from bytes (magic included). False with a one-line reason,
// naming the archive by name, for bytes that are not a whole archive of these layouts.
bool ParseResultArchive(const char* bytes, size_t size, const std::string& name, CollectedResult* result,
                        std::string* error);
