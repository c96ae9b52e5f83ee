// The result as the output forms see it: groups of top-level records in order, each group a
// category of the result header (or a child's answer, or what an archive held).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

class CSysInfoData;
struct SysInfoResult;

struct RecordGroup {
  std::string name;  // category name (ASCII)
  uint32_t classId = 0;
  std::vector<const CSysInfoData*> records;  // not owned
  bool linked = true;  // the records are linked by chain items: their top byte is an entry order
};

typedef std::vector<RecordGroup> ResultView;

// The categories of header that mask selects, in table order, with the records of their chains.
ResultView ViewOfHeader(const SysInfoResult* header, uint32_t mask);
// A child's answer to a new-style CHECK at address: a result header (all of its categories) or
// one record tree, told apart by the header's size and class id at the start.
ResultView ViewOfChildAnswer(const void* address, uint32_t classId);
// Number of top-level records in a view.
long CountRecords(const ResultView& view);
