// The archive form of a result, and reading it back. Integers are 32-bit little-endian, strings
// in the class library's archive string form, records as their own Serialize writes them.
//
// Version 3:
//   magic "VLDKARCH", version 3
//   identity: machine, machine identity ("" when not known), collected at, duration in
//             microseconds (low word, high word), module name, module version, module
//             description, host version, code page
//   categories: count, then per category: name, class id, flags (bit 0: linked by chain
//             items), number of records, the records
//   entries: count, then per entry: category, library, entry, description, outcome, records
//             (-1: not known), the entry's own time and the time its records took, each in
//             microseconds (low word, high word)
//   The entry's library is the DLLName as registered, its whole path.
// Version 2 (still read): the same without the machine identity.
// Version 1 (still read): magic, version 1, count, per category: name, class id, number of
//   records, the records.
#pragma once

#include <string>

#include "host/output/ResultModel.h"

class COutputSink;

// Writes result as an archive of the current version (kResultFormatVersion).
void WriteResultArchive(const CollectedResult& result, COutputSink& out);

// Reads an archive of version 1, 2 or 3 from path. False with a one-line reason for a file that
// cannot be read or that is not a whole archive of these layouts.
bool ReadResultArchive(const std::string& path, CollectedResult* result, std::string* error);
