// Two results compared record by record. Records are matched by their path of names within
// their category; among siblings of equal name, the n-th of one result is matched with the n-th
// of the other. A record of only one result is added (or removed) with everything below it,
// reported once at its top; a matched record whose value or attributes differ is changed. Works
// without recursion, on the records' archive form, so that no depth exhausts the stack.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/output/ResultModel.h"

// One step of a path: a record's name (UTF-8) and which of the siblings of that name it is.
struct DiffStep {
  std::string name;
  uint32_t occurrence = 1;  // 1 for the first sibling of its name
};

// A path from the category's top records down to a record. A path of more than
// 2 * kDiffPathEdge steps keeps its first and last kDiffPathEdge steps and counts the others.
const size_t kDiffPathEdge = 16;
struct DiffPath {
  std::vector<DiffStep> head;
  uint64_t omitted = 0;        // steps left out between head and tail
  std::vector<DiffStep> tail;  // empty unless steps were left out
  bool IsCategory() const { return head.empty(); }
};

// A record as one of the results has it.
struct DiffRecord {
  std::string value;  // UTF-8
  uint32_t attributes = 0;
  uint64_t records = 0;  // the record and every record below it; for a whole category, all its records
};

struct RecordDifference {
  enum class Kind { kAdded, kRemoved, kChanged };
  Kind kind = Kind::kChanged;
  std::string category;  // the category's name
  uint32_t classId = 0;
  bool linked = true;    // the category of after is linked by chain items (added)
  DiffPath path;         // empty: the whole category is only in one result
  DiffRecord before;     // removed and changed
  DiffRecord after;      // added and changed
  // Added: the record's place among its parent's children in after (for a top record: among
  // the category's top records), from 0, and its archive form with everything below it, in the
  // code page of after's texts; valid during OnDifference.
  uint32_t index = 0;
  std::string_view archived;
};

struct DiffCounts {
  uint64_t added = 0;
  uint64_t removed = 0;
  uint64_t changed = 0;
  uint64_t Total() const { return added + removed + changed; }
};

class CDifferenceSink {
public:
  virtual ~CDifferenceSink() = default;
  virtual void OnDifference(const RecordDifference& difference) = 0;
};

struct DiffOptions {
  // Records of these names (UTF-8) are compared without their values: only their attributes,
  // their presence and what is below them count.
  std::vector<std::string> ignoredNames;
  // Matched siblings whose order among each other changed are reported as moves: the fewest of
  // them are removed and added again at their new place, so that applying the differences to
  // before gives after exactly, orders included.
  bool reportMoves = false;
};

// Compares the categories of before and after, matched by name (those of before in its order,
// then those only in after), and hands each difference to sink as it is found, parents before
// their children. False with a one-line reason when a category's records are not whole.
bool DiffResults(const CollectedResult& before, const CollectedResult& after, const DiffOptions& options,
                 CDifferenceSink& sink, DiffCounts* counts, std::string* error);
