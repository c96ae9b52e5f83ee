// The forms of a comparison of two results: text (a heading that names both, the differences
// grouped by category, a summary line) and JSON (one document).
#pragma once

#include <string>

#include "host/output/ResultDiff.h"

class COutputSink;

// One of the compared results: where it came from and what it says of itself.
struct DiffSource {
  std::string label;  // the archive's path as given, or what else the result is
  const CollectedResult* result = nullptr;
};

class CDiffWriter : public CDifferenceSink {
public:
  explicit CDiffWriter(COutputSink& out) : m_out(out) {}
  // Before the first difference: the two results compared.
  virtual void Begin(const DiffSource& before, const DiffSource& after) = 0;
  // After the last difference.
  virtual void End(const DiffCounts& counts) = 0;

protected:
  COutputSink& m_out;
};

// "--- FILE1: machine, collected at ...", "+++ FILE2: ...", per category its name and one line
// per difference ("~" changed, "+" added, "-" removed), then "3 differences: ..." or
// "no differences".
class CDiffTextWriter : public CDiffWriter {
public:
  using CDiffWriter::CDiffWriter;
  void Begin(const DiffSource& before, const DiffSource& after) override;
  void OnDifference(const RecordDifference& difference) override;
  void End(const DiffCounts& counts) override;

private:
  std::string m_category;
  uint32_t m_classId = 0;
  bool m_anyCategory = false;
};

// {"before": {source, machine, collectedAt}, "after": {...}, "differences": [...], "changed",
// "added", "removed"}.
class CDiffJsonWriter : public CDiffWriter {
public:
  using CDiffWriter::CDiffWriter;
  void Begin(const DiffSource& before, const DiffSource& after) override;
  void OnDifference(const RecordDifference& difference) override;
  void End(const DiffCounts& counts) override;

private:
  bool m_first = true;
};
