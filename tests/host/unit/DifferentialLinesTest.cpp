// The lines of a differential collection: applied to the base's snapshot by the rule their
// documentation gives, they give the new collection's snapshot exactly, whatever was added,
// removed, changed or moved, among siblings of equal names too, and its entries, of which only
// those that changed are written; what lines cannot say makes the collection a snapshot.
#include <gtest/gtest.h>

#include <random>

#include "LineRebuild.h"
#include "RecordTrees.h"
#include "host/output/DifferentialLines.h"
#include "host/output/JsonLinesWriter.h"
#include "host/output/OutputSink.h"
#include "support/TempFolder.h"

namespace {

using nlohmann::json;

// Holds what WriteDifferenceLines returned beside the parsed lines, so a test can check that
// answer and the summary's kind separately.
struct Written {
  bool differential = false;
  std::vector<json> lines;  // the collection's lines, the summary last
};

// after's JSON lines against base, as an agent schedule writes them: difference lines when they
// can say it, else a snapshot; then its entry lines, when it has an entry table, and the summary.
Written Lines(const CollectedResult& base, const CollectedResult& after, const std::vector<std::string>& ignored = {}) {
  // The folder has to outlive the reading below, since the file is written, committed and read
  // back inside it.
  CTempFolder folder;
  std::string path = folder.File("lines.jsonl");
  COutputSink out;
  std::string error;
  EXPECT_TRUE(out.Open(path, &error)) << error;
  DiffOptions options;
  options.ignoredNames = ignored;
  JsonLinesRun run;
  run.schedule = "test";
  Written written;
  // Runs before WriteJsonLines because it fills in run, which that call then takes for the
  // summary. A false return means the collection goes out as a snapshot; it is not a failure, so
  // error must stay empty either way.
  written.differential = WriteDifferenceLines(base, after, options, out, &run, &error);
  EXPECT_EQ(error, "");
  WriteJsonLines(after, after.hasEntries, out, run);
  // The file is read back by its path, so the sink has to be committed first.
  EXPECT_TRUE(out.Commit(&error)) << error;
  FILE* file = fopen(path.c_str(), "rb");
  std::string text;
  char buffer[4096];
  // The null check stands before fread, so a file that did not open gives an empty text instead of
  // a crash here.
  for (size_t n; file != nullptr && (n = fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
  if (file != nullptr) fclose(file);
  written.lines = ParseJsonLines(text);
  return written;
}

// The default base has no category to match the result's, and differing categories are something
// lines cannot say, so the writer falls back to a full snapshot. The tests use this as the
// reference form of a result.
std::vector<json> Snapshot(const CollectedResult& result) { return Lines(CollectedResult(), result).lines; }

// Works on its own copy, so one result can be stamped twice. The base's stamp comes back as
// baseCollectedAt in a differential summary, which is why the two sides get different ones.
CollectedResult At(CollectedResult result, const std::string& collectedAt) {
  result.identity.machine = "vm";
  result.identity.collectedAt = collectedAt;
  return result;
}

// Checks that the differential lines of after against before rebuild after from before's
// snapshot; returns the summary.
json CheckRebuilds(const CollectedResult& before, const CollectedResult& after,
                   const std::vector<std::string>& ignored = {}) {
  // Uses EXPECT rather than ASSERT throughout, because GoogleTest's fatal assertions need a
  // function returning void and this one returns the summary.
  Written written = Lines(before, after, ignored);
  EXPECT_TRUE(written.differential);
  LineRecords records = SnapshotRecords(Snapshot(before));
  std::string error;
  EXPECT_TRUE(ApplyDifferences(&records, written.lines, &error)) << error;
  // Both sides go through SnapshotRecords, so the patched base is compared with the new collection
  // in the same form. An ignored value that changed would fail here, as the patched records keep
  // the base's value.
  EXPECT_EQ(records, SnapshotRecords(Snapshot(after)));
  return written.lines.back();
}

Node Leaf(const std::string& name, const std::string& value) { return {name, value, {}}; }

TEST(DifferentialLines, AppliedToTheBaseTheyGiveTheCollection) {
  struct Case {
    const char* label;
    std::vector<Node> before;
    std::vector<Node> after;
    // A moved record counts as one removed and one added, and a change inside it adds nothing to
    // changed.
    int added, removed, changed;
  };
  const Node tape = {"Tape", "T:", {Leaf("Size", "5"), Leaf("Speed", "9")}};
  // Siblings are paired by name and occurrence, not by value. When the first P of two goes, the
  // first P changes from a to b and its x from 1 to 2, and the second P is removed: 0 added, 1
  // removed, 2 changed. In the last case X number 1 likewise takes the new value 0 and its v
  // becomes n, while the old X, now number 2, is the added one.
  const Case cases[] = {
      {"the same", {tape}, {tape}, 0, 0, 0},
      {"a value below changed", {tape}, {{"Tape", "T:", {Leaf("Size", "6"), Leaf("Speed", "9")}}}, 0, 0, 1},
      {"attributes changed", {{"Tape", "T:", {}, 1}}, {{"Tape", "T:", {}, 2}}, 0, 0, 1},
      {"a child added first", {tape}, {{"Tape", "T:", {Leaf("New", "1"), Leaf("Size", "5"), Leaf("Speed", "9")}}},
       1, 0, 0},
      {"a child added in the middle", {tape},
       {{"Tape", "T:", {Leaf("Size", "5"), Leaf("New", "1"), Leaf("Speed", "9")}}}, 1, 0, 0},
      {"a top record added before the others", {tape}, {{"Disk", "C:", {Leaf("Size", "1")}}, tape}, 1, 0, 0},
      {"a top record removed", {{"Disk", "C:", {}}, tape}, {tape}, 0, 1, 0},
      {"everything replaced", {tape}, {{"Disk", "C:", {Leaf("Size", "1")}}}, 1, 1, 0},
      {"the first of equal names gone: the second takes its place",
       {{"P", "a", {Leaf("x", "1")}}, {"P", "b", {Leaf("x", "2")}}}, {{"P", "b", {Leaf("x", "2")}}}, 0, 1, 2},
      {"two siblings swapped: one moves",
       {Leaf("A", "1"), Leaf("B", "2")}, {Leaf("B", "2"), Leaf("A", "1")}, 1, 1, 0},
      {"one moved to the end with a change inside",
       {{"A", "1", {Leaf("x", "1")}}, Leaf("B", "2"), Leaf("C", "3")},
       {Leaf("B", "2"), Leaf("C", "3"), {"A", "1", {Leaf("x", "9")}}}, 1, 1, 0},
      {"a move among equal names",
       {Leaf("X", "1"), Leaf("Y", "2"), Leaf("X", "3")}, {Leaf("Y", "2"), Leaf("X", "1"), Leaf("X", "3")}, 1, 1, 0},
      {"an added equal name before a changed one, deeper changes below both",
       {{"R", "", {{"X", "1", {Leaf("v", "a")}}}}},
       {{"R", "", {{"X", "0", {Leaf("v", "n")}}, {"X", "1", {Leaf("v", "b")}}}}}, 1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    json summary = CheckRebuilds(At(Result({Category("Disk", c.before)}), "2026-01-01T00:00:00.000Z"),
                                 At(Result({Category("Disk", c.after)}), "2026-01-01T00:01:00.000Z"));
    EXPECT_EQ(summary["kind"], "differential");
    EXPECT_EQ(summary["baseCollectedAt"], "2026-01-01T00:00:00.000Z");
    // A differential has difference lines in place of record lines, so this count is zero even
    // where the collection has records.
    EXPECT_EQ(summary["records"], 0);
    EXPECT_EQ(summary["added"], c.added);
    EXPECT_EQ(summary["removed"], c.removed);
    EXPECT_EQ(summary["changed"], c.changed);
  }
}

TEST(DifferentialLines, EachLineSaysItsDifference) {
  // The top byte of the attributes shows up as order in the expected line: 0x47000000 is
  // 1191182336 and gives 71, which is 0x47. Index counts from zero, so D: after C: has index 1,
  // while occurrences count from one.
  CollectedResult before = At(Result({Category("Disk", {{"C:", "Fixed", {Leaf("Size", "1"), Leaf("Old", "o")},
                                                          0x46000000u}})}),
                              "2026-01-01T00:00:00.000Z");
  CollectedResult after = At(Result({Category("Disk", {{"C:", "Fixed", {Leaf("Size", "2")}, 0x46000000u},
                                                       {"D:", "Fixed", {Leaf("Size", "3")}, 0x47000000u}})}),
                             "2026-01-01T00:01:00.000Z");
  std::vector<json> lines = Lines(before, after).lines;
  // Fatal, because the lines are indexed below. The four are D: added, Size changed, Old removed
  // and the summary; C: gets no line of its own, since only records below it differ.
  ASSERT_EQ(lines.size(), 4u);
  // The top record's line comes first; the deeper ones by their order.
  EXPECT_EQ(lines[0], json::parse(R"({"type": "added", "formatVersion": 2, "machine": "vm", "machineId": null,
      "collectedAt": "2026-01-01T00:01:00.000Z", "category": "Disk", "classId": 2151677952, "path": ["D:"],
      "occurrences": [1], "index": 1, "order": 71, "record": {"name": "D:", "value": "Fixed",
      "attributes": 1191182336, "children": [{"name": "Size", "value": "3", "attributes": 0, "children": []}]}})"));
  // The path names the record from the top down, and occurrences has one number per step of it,
  // telling equal names apart.
  EXPECT_EQ(lines[1], json::parse(R"({"type": "changed", "formatVersion": 2, "machine": "vm", "machineId": null,
      "collectedAt": "2026-01-01T00:01:00.000Z", "category": "Disk", "classId": 2151677952, "path": ["C:", "Size"],
      "occurrences": [1, 1], "before": {"value": "1", "attributes": 0}, "after": {"value": "2", "attributes": 0},
      "order": null})"));
  EXPECT_EQ(lines[2], json::parse(R"({"type": "removed", "formatVersion": 2, "machine": "vm", "machineId": null,
      "collectedAt": "2026-01-01T00:01:00.000Z", "category": "Disk", "classId": 2151677952, "path": ["C:", "Old"],
      "occurrences": [1, 1], "before": {"value": "o", "attributes": 0, "records": 1}})"));
  EXPECT_EQ(lines[3]["type"], "summary");
  EXPECT_EQ(lines[3]["categoryNames"], json::parse(R"(["Disk"])"));
  EXPECT_EQ(lines[3]["schedule"], "test");
}

TEST(DifferentialLines, IgnoredValuesAreLeftAsTheBaseHadThem) {
  // Two values go from 12 to 40, but just the child's name is ignored. The parent's change must
  // still be written, so the rebuilt record mixes 40 from the new collection with 12 from the
  // base. CheckRebuilds cannot be used for that, as it wants the full new collection.
  CollectedResult before = At(Result({Category("Others", {{"Process", "12", {Leaf("Process id", "12")}}})}), "a");
  CollectedResult after = At(Result({Category("Others", {{"Process", "40", {Leaf("Process id", "40")}}})}), "b");
  Written written = Lines(before, after, {"Process id"});
  ASSERT_TRUE(written.differential);
  LineRecords records = SnapshotRecords(Snapshot(before));
  std::string error;
  ASSERT_TRUE(ApplyDifferences(&records, written.lines, &error)) << error;
  EXPECT_EQ(records["Others"][0]["record"]["value"], "40");
  EXPECT_EQ(records["Others"][0]["record"]["children"][0]["value"], "12");
}

TEST(DifferentialLines, WhatLinesCannotSayIsASnapshot) {
  struct Case {
    const char* label;
    CollectedResult before;
    CollectedResult after;
  };
  CollectedCategory deep;
  deep.name = "Application";
  deep.recordCount = 1;
  // One level more than twice kDiffPathEdge, so that the path to the deepest record is too long to
  // be kept whole.
  const uint32_t kDepth = 2 * kDiffPathEdge + 1;
  // Builds a single chain: each record announces one child, which follows it directly, and the
  // last announces none. That is why recordCount, which counts top records, is 1.
  for (uint32_t level = 0; level < kDepth; ++level) PutRecord(&deep.records, "level", "", 0, level + 1 == kDepth ? 0 : 1);
  CollectedCategory deeper = deep;
  // Counted from the end, the deepest record closes with four bytes of attributes and four of
  // child count, so its value length is the ninth byte from the end. The value was empty; the
  // length becomes 1 and the x goes in just before those eight bytes. Length and text must change
  // together, or the records no longer parse.
  deeper.records[deeper.records.size() - 9] = '\x01';  // the deepest record's value length
  deeper.records.insert(deeper.records.size() - 8, "x");
  const Case cases[] = {
      {"another category", Result({Category("Disk", {})}), Result({Category("Disk", {}), Category("Others", {})})},
      {"a category fewer", Result({Category("Disk", {}), Category("Others", {})}), Result({Category("Others", {})})},
      {"a change deeper than a path keeps", Result({deep}), Result({deeper})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Written written = Lines(c.before, c.after);
    EXPECT_FALSE(written.differential);
    EXPECT_EQ(written.lines.back()["kind"], "snapshot");
    // Falling back must lose nothing: the lines written alone, without the base, hold the records
    // of the new collection.
    EXPECT_EQ(SnapshotRecords(written.lines), SnapshotRecords(Snapshot(c.after)));
  }
}

// The defaults describe a successful entry with one record, so a case spells out just what
// differs. The description follows from the entry's name, so two rows for the same entry differ in
// it only when a test sets it.
EntryRow Entry(const std::string& category, const std::string& library, const std::string& entry,
               const std::string& outcome = "success", long records = 1, double milliseconds = 1) {
  EntryRow row;
  row.category = category;
  row.library = library;
  row.entry = entry;
  row.description = entry + " things";
  row.outcome = outcome;
  row.records = records;
  row.milliseconds = milliseconds;
  row.recordMilliseconds = milliseconds / 2;
  return row;
}

TEST(DifferentialLines, OnlyTheEntriesThatChangedAreWritten) {
  const EntryRow disks = Entry("Disk", "C:\\addons\\disks.dll", "GetDisks");
  const EntryRow tapes = Entry("Disk", "C:\\addons\\disks.dll", "GetTapes");
  // The record count of -1 stands for unknown. It differs from 0, so going from -1 to 0 with the
  // same outcome is a change that gets written.
  const EntryRow crashed = Entry("Modem", "C:\\addons\\modems.dll", "GetModems", "crashed: abort (exit code 3)", -1);
  // Differs from disks in its times alone, which must not make an entry count as changed.
  EntryRow slower = disks;
  slower.milliseconds = 900;
  slower.recordMilliseconds = 300;
  EntryRow described = tapes;
  described.description = "Tape drives";
  struct Case {
    const char* label;
    std::vector<EntryRow> before;
    std::vector<EntryRow> after;
    bool differential;
    // Positions index the after table. A snapshot writes the whole table, so its cases list every
    // position.
    std::vector<size_t> written;  // the positions of the entry lines
  };
  // The differential cases keep the base's entries, by category, library and procedure, as the
  // start of the new table in the same order; new ones may follow at the end. Removing, inserting
  // in front, reordering or moving a library breaks that pairing by position and forces a
  // snapshot. Pairing by position also tells apart two rows of the same procedure.
  const Case cases[] = {
      {"the same entries, other times", {disks, tapes, crashed}, {slower, tapes, crashed}, true, {}},
      {"an outcome changed", {disks, tapes}, {disks, Entry("Disk", disks.library, "GetTapes", "no data", 0)}, true, {1}},
      {"a crash healed", {disks, crashed}, {disks, Entry("Modem", crashed.library, "GetModems")}, true, {1}},
      {"records changed", {disks, tapes}, {Entry("Disk", disks.library, "GetDisks", "success", 2), tapes}, true, {0}},
      {"records known now", {crashed}, {Entry("Modem", crashed.library, "GetModems", crashed.outcome, 0)}, true, {0}},
      {"a description changed", {disks, tapes}, {disks, described}, true, {1}},
      {"an entry added at the end", {disks}, {disks, tapes}, true, {1}},
      {"one procedure twice, the second changed", {disks, disks},
       {disks, Entry("Disk", disks.library, "GetDisks", "no data", 0)}, true, {1}},
      {"no entries", {}, {}, true, {}},
      {"an entry gone", {disks, tapes}, {disks}, false, {0}},
      {"an entry added before the others", {tapes}, {disks, tapes}, false, {0, 1}},
      {"the order of running changed", {disks, tapes}, {tapes, disks}, false, {0, 1}},
      {"a library moved", {disks}, {Entry("Disk", "D:\\disks.dll", "GetDisks")}, false, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CollectedResult before = At(Result({Category("Disk", {Leaf("C:", "Fixed")})}), "2026-01-01T00:00:00.000Z");
    // Copies the records unchanged, so that the entries alone decide whether the result is a
    // differential.
    CollectedResult after = At(before, "2026-01-01T00:01:00.000Z");
    // Set on both sides even for empty tables: the case without entries means a table with no
    // rows, not a missing table.
    before.hasEntries = after.hasEntries = true;
    before.entries = c.before;
    after.entries = c.after;
    Written written = Lines(before, after);
    EXPECT_EQ(written.differential, c.differential);
    std::vector<size_t> positions;
    for (const json& line : written.lines) {
      if (line["type"] == "entry") positions.push_back(line["position"]);
    }
    EXPECT_EQ(positions, c.written);
    const json& summary = written.lines.back();
    EXPECT_EQ(summary["kind"], c.differential ? "differential" : "snapshot");
    EXPECT_EQ(summary["entries"], c.written.size());
    // Written and unchanged entries add up to the new table. In the first case that is 0 written
    // and 3 unchanged; a snapshot leaves nothing to the base, so it reports 0 unchanged.
    EXPECT_EQ(summary["entriesUnchanged"], c.differential ? c.after.size() - c.written.size() : 0);
    // Failures count every entry that ran, written or not.
    size_t failed = 0;
    // Counted from the new table and not from the lines, because an unchanged failed entry has no
    // line in a differential.
    for (const EntryRow& row : c.after) failed += EntrySucceeded(row) ? 0 : 1;
    EXPECT_EQ(summary["entriesFailed"], failed);
    EXPECT_EQ(summary["exitOutcome"], failed > 0 ? "partial" : "success");
    // The written entries and the base's unchanged ones are the collection's, apart from times.
    std::vector<json> entries = EntryLines(Snapshot(before));
    std::string error;
    // A differential needs the base's entry lines to patch, while a snapshot's own lines must be
    // complete without them.
    if (c.differential) {
      EXPECT_TRUE(ApplyEntryLines(&entries, written.lines, &error)) << error;
    } else {
      entries = EntryLines(written.lines);
    }
    EXPECT_EQ(entries, EntryLines(Snapshot(after)));
  }
}

// Random trees of few names (so that equal names are common) and random edits of them: insert,
// delete, change, rename, move among siblings.
class CRandomTrees {
public:
  // Seeded explicitly, so the same build draws the same trees and edits again for the same seed.
  explicit CRandomTrees(unsigned seed) : m_random(seed) {}

  // Gives 0 to 4 top records, so an empty category is drawn too, as a base or, after edits, as a
  // result.
  std::vector<Node> Trees(int depth) {
    std::vector<Node> nodes(Pick(5));
    for (Node& node : nodes) node = Tree(depth);
    return nodes;
  }

  void Edit(std::vector<Node>* siblings, int depth) {
    // Makes 0 to 2 edits among these siblings. Pick(6) can also give 5, which edits nothing, and a
    // new value or name may equal the old one, so some rounds leave the siblings as they were.
    for (int edits = Pick(3); edits > 0; --edits) {
      switch (Pick(6)) {
        case 0: siblings->insert(siblings->begin() + Pick(siblings->size() + 1), Tree(depth)); break;
        // Pick gives 0 for an empty list, where there is nothing to erase, hence the check for
        // empty.
        case 1: if (!siblings->empty()) siblings->erase(siblings->begin() + Pick(siblings->size())); break;
        case 2: if (!siblings->empty()) (*siblings)[Pick(siblings->size())].value = Value(); break;
        case 3: if (!siblings->empty()) (*siblings)[Pick(siblings->size())].name = Name(); break;
        case 4:
          if (siblings->size() > 1) {
            size_t from = Pick(siblings->size());
            Node moved = (*siblings)[from];
            siblings->erase(siblings->begin() + from);
            // The target is picked after the erase, from the shortened list, with its end
            // included. The node may therefore land where it was.
            siblings->insert(siblings->begin() + Pick(siblings->size() + 1), moved);
          }
          break;
        default: break;
      }
    }
    // Runs after the edits, so inserted and moved nodes can be edited inside as well. About half
    // of the nodes are entered, and depth falls by one each time, which ends the recursion and
    // keeps inserted trees within the original depth.
    for (Node& node : *siblings) {
      if (depth > 0 && Pick(2) == 0) Edit(&node.children, depth - 1);
    }
  }

private:
  // Gives 0 to n - 1. Zero is handled first, because n - 1 would wrap round to the largest size_t.
  size_t Pick(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
  // With just three names, any four siblings hold at least two of the same name.
  std::string Name() { return std::string(1, static_cast<char>('A' + Pick(3))); }
  std::string Value() { return std::to_string(Pick(4)); }
  Node Tree(int depth) {
    // The attributes are 0 or 0x01000000, so siblings differ in the top byte, the one that gives a
    // record's order.
    Node node{Name(), Value(), {}, static_cast<uint32_t>(Pick(2)) << 24};
    // Up to three children per node, and none at depth 0, so Trees(3) gives at most four levels.
    for (size_t k = depth > 0 ? Pick(4) : 0; k > 0; --k) node.children.push_back(Tree(depth - 1));
    return node;
  }

  std::mt19937 m_random;
};

TEST(DifferentialLines, RandomEditsOfRandomTreesRebuild) {
  const int kRounds = 400;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The round is the seed and also stands in the trace, so a failing round can be run again by
    // itself.
    CRandomTrees random(static_cast<unsigned>(round));
    std::vector<Node> before = random.Trees(3);
    std::vector<Node> after = before;
    random.Edit(&after, 3);
    // The summary's counts are not checked here, since random edits can cancel out or overlap and
    // have no expected counts; what must hold is that the lines rebuild the collection.
    CheckRebuilds(At(Result({Category("Disk", before)}), "a"), At(Result({Category("Disk", after)}), "b"));
    // Stops at the first failing round, so the report shows one pair of trees instead of hundreds.
    if (HasFailure()) break;
  }
}

}  // namespace
