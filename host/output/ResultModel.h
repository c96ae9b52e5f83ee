// A result as the output forms see it: who collected it and when, the records of each category
// in their archive form, and the table of the add-on entries (or children) that ran. The
// records are kept as the bytes their own Serialize wrote, so a result costs about the size of
// its archive whatever the shape of its trees, it crosses a pipe as it is, and every form reads
// it the same way.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/output/EntryRow.h"

// The result format's version, in the archive and in the JSON document.
const uint32_t kResultFormatVersion = 3;

// Where and when a result was collected. Texts are UTF-8.
struct ResultIdentity {
  std::string machine;            // the computer name
  std::string machineId;          // the machine's stable identity (MachineGuid), "" when not known
  std::string collectedAt;        // UTC, ISO 8601 with milliseconds: 2026-12-24T07:30:00.125Z
  int64_t durationMicroseconds = 0;
  std::string moduleName;         // VELDRASK
  std::string moduleVersion;      // 3.0
  std::string moduleDescription;
  std::string hostVersion;
  uint32_t codePage = 0;          // the ANSI code page the records' texts are written in
};

struct CollectedCategory {
  std::string name;          // category name (ASCII), or "class 0x..." for a child's answer
  uint32_t classId = 0;
  bool linked = true;        // linked by chain items: the top byte of a top record is its entry order
  uint32_t recordCount = 0;  // top records in records
  std::string records;       // each top record as its Serialize writes it, one after the other
};

struct CollectedResult {
  bool hasIdentity = false;  // an archive of version 1 carries none
  ResultIdentity identity;
  std::vector<CollectedCategory> categories;
  bool hasEntries = false;   // the entry table is known (a collect or a check, or a version 2 archive)
  std::vector<EntryRow> entries;
};
