// Records in their archive form, written by each record's own Serialize (read back through
// ArchiveCursor.h).
#pragma once

#include <string>
#include <vector>

#include "host/output/ArchiveCursor.h"

class CSysInfoData;

// Appends the archive form of each record (null ones are left out) to *bytes, each written by
// its own Serialize. False with a one-line reason when memory ran out or a Serialize wrote
// something else than one whole record; *bytes then holds a part.
bool ArchiveRecords(const std::vector<const CSysInfoData*>& records, std::string* bytes, std::string* error);

