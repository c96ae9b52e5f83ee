// The comparison of two results, on records written in their archive form: what is matched
// with what, what counts as changed, what --ignore leaves out, and trees too deep or too wide
// for anything but a walk without recursion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordTrees.h"
#include "host/output/ResultDiff.h"

namespace {

// Each difference as one line: "~ Disk: a > b[2]: old -> new", "+ Disk: a (3)", "- Disk (whole, 4)".
class CRecordingSink : public CDifferenceSink {
public:
  void OnDifference(const RecordDifference& d) override {
    std::string path;
    // The parts are walked through pointers to the two vectors of d, so that the next line can
    // tell by address whether a step is the first of the tail.
    for (const std::vector<DiffStep>* part : {&d.path.head, &d.path.tail}) {
      for (const DiffStep& step : *part) {
        // A path with a tail gets "..." between its two ends, as in "a > ... > b"; an empty tail
        // adds nothing.
        if (part == &d.path.tail && &step == &part->front()) path += " > ...";
        path += (path.empty() ? "" : " > ") + step.name;
        if (step.occurrence > 1) path += "[" + std::to_string(step.occurrence) + "]";
      }
    }
    // For a whole category the bracket stays open here and the added and removed cases close it:
    // "Windows (whole" and ", 2)" give "Windows (whole, 2)".
    std::string where = d.category + (d.path.IsCategory() ? " (whole" : ": " + path);
    switch (d.kind) {
      case RecordDifference::Kind::kAdded:
        lines.push_back("+ " + where + (d.path.IsCategory() ? ", " : " (") + std::to_string(d.after.records) + ")");
        break;
      case RecordDifference::Kind::kRemoved:
        lines.push_back("- " + where + (d.path.IsCategory() ? ", " : " (") + std::to_string(d.before.records) + ")");
        break;
      case RecordDifference::Kind::kChanged:
        // Both values are printed even when they are equal, so a change of attributes alone reads
        // "C: -> C: attributes".
        lines.push_back("~ " + where + ": " + d.before.value + " -> " + d.after.value +
                        (d.before.attributes != d.after.attributes ? " attributes" : ""));
        break;
    }
    // The copy outlives the call, for tests that check the path's parts and not its text.
    last = d;
  }
  std::vector<std::string> lines;
  RecordDifference last;
};

// Runs one comparison that is expected to succeed. A failure is reported with its error text but
// does not stop the test, and the lines gathered until then are still returned. Without counts a
// local one takes the totals.
std::vector<std::string> Diff(const CollectedResult& before, const CollectedResult& after,
                              std::vector<std::string> ignored = {}, DiffCounts* counts = nullptr) {
  CRecordingSink sink;
  DiffOptions options;
  options.ignoredNames = std::move(ignored);
  DiffCounts local;
  std::string error;
  EXPECT_TRUE(DiffResults(before, after, options, sink, counts ? counts : &local, &error)) << error;
  return sink.lines;
}

// A disk is two records, itself and its Size, which is why an added disk shows as (2).
Node Disk(const std::string& letter, const std::string& size) { return {"Disk", letter, {{"Size", size, {}}}}; }

// The text before the first colon is the category, the rest the path within it. In the case of
// equal names, the first Disk is unchanged, Other has no partner, and the second Disk meets E:,
// whose Size is 2 as well, so only its own value differs. The third Disk has no partner before and
// is added with its two records. The removal of Other comes first because the lines follow the
// records' order.
TEST(ResultDiff, RecordsMatchedByTheirPathOfNames) {
  struct Case {
    const char* label;
    std::vector<Node> before;
    std::vector<Node> after;
    std::vector<std::string> ignored;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"the same", {Disk("C:", "100")}, {Disk("C:", "100")}, {}, {}},
      {"a value changed below", {Disk("C:", "100")}, {Disk("C:", "200")}, {}, {"~ Disk: Disk > Size: 100 -> 200"}},
      {"a parent and its child changed, the parent first",
       {Disk("C:", "100")},
       {Disk("D:", "200")},
       {},
       {"~ Disk: Disk: C: -> D:", "~ Disk: Disk > Size: 100 -> 200"}},
      {"attributes changed", {{"Disk", "C:", {}, 0x07000000u}}, {{"Disk", "C:", {}, 0x08000000u}}, {},
       {"~ Disk: Disk: C: -> C: attributes"}},
      {"a record added with what is below it",
       {{"Drives", "", {Disk("C:", "1")}}},
       {{"Drives", "", {Disk("C:", "1"), {"Tape", "T:", {{"Size", "5", {}}, {"Speed", "9", {}}}}}}},
       {},
       {"+ Disk: Drives > Tape (3)"}},
      {"a record removed", {{"Drives", "", {Disk("C:", "1"), {"Tape", "T:", {}}}}}, {{"Drives", "", {Disk("C:", "1")}}},
       {}, {"- Disk: Drives > Tape (1)"}},
      {"equal names paired by their position among equals",
       {Disk("C:", "1"), {"Other", "x", {}}, Disk("D:", "2")},
       {Disk("C:", "1"), Disk("E:", "2"), Disk("F:", "3")},
       {},
       {"- Disk: Other (1)", "~ Disk: Disk[2]: D: -> E:", "+ Disk: Disk[3] (2)"}},
      {"one of equals gone from the middle: the later ones move up",
       {{"P", "a", {}}, {"P", "b", {}}, {"P", "c", {}}},
       {{"P", "a", {}}, {"P", "c", {}}},
       {},
       {"~ Disk: P[2]: b -> c", "- Disk: P[3] (1)"}},
      {"an ignored name's value left out, what is below it still compared",
       {{"Process", "12", {{"Process id", "12", {}}, {"Threads", "3", {}}}}},
       {{"Process", "40", {{"Process id", "40", {}}, {"Threads", "4", {}}}}},
       {"Process", "Process id"},
       {"~ Disk: Process > Threads: 3 -> 4"}},
      {"an ignored name's attributes still compared", {{"Stamp", "1", {}, 1}}, {{"Stamp", "2", {}, 2}}, {"Stamp"},
       {"~ Disk: Stamp: 1 -> 2 attributes"}},
      {"an ignored name still added", {}, {{"Stamp", "2", {}}}, {"Stamp"}, {"+ Disk: Stamp (1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Diff(Result({Category("Disk", c.before)}), Result({Category("Disk", c.after)}), c.ignored), c.expected);
  }
}

// Disk stands second before and first after, yet gives no line: categories are matched by name,
// not by position. The number in a line counts records, so Windows with OS and Build has 2, while
// the counts below take it as one removal.
TEST(ResultDiff, CategoriesOfOnlyOneResultAreOneDifferenceEach) {
  CollectedResult before = Result({Category("Windows", {{"OS", "7", {{"Build", "1", {}}}}}), Category("Disk", {})});
  CollectedResult after = Result({Category("Disk", {}), Category("Others", {{"Env", "", {}}})});
  DiffCounts counts;
  EXPECT_EQ(Diff(before, after, {}, &counts),
            (std::vector<std::string>{"- Windows (whole, 2)", "+ Others (whole, 1)"}));
  EXPECT_EQ(counts.removed, 1u);
  EXPECT_EQ(counts.added, 1u);
  EXPECT_EQ(counts.Total(), 2u);
}

// The same letter is the byte E9 in one result and the bytes C3 A9 in the other, so comparing raw
// bytes would report a change. A real change is reported in UTF-8 on both sides, even for the
// value that was stored in code page 1252.
TEST(ResultDiff, TextsOfTwoCodePagesCompareAsTheirCharacters) {
  // "café" in code page 1252 and in UTF-8.
  CollectedResult before = Result({Category("Disk", {{"Label", "caf\xe9", {}}})}, 1252);
  CollectedResult after = Result({Category("Disk", {{"Label", "caf\xc3\xa9", {}}})}, 65001);
  EXPECT_EQ(Diff(before, after), std::vector<std::string>{});
  after = Result({Category("Disk", {{"Label", "cafe", {}}})}, 65001);
  EXPECT_EQ(Diff(before, after), std::vector<std::string>{"~ Disk: Label: caf\xc3\xa9 -> cafe"});
}

TEST(ResultDiff, RecordsThatAreNotWholeAreAReason) {
  CollectedResult before = Result({Category("Disk", {Disk("C:", "1")})});
  CollectedResult after = before;
  // Taking two bytes off the end leaves the last record incomplete while the category still counts
  // its one top record.
  after.categories[0].records.resize(after.categories[0].records.size() - 2);
  CRecordingSink sink;
  DiffCounts counts;
  std::string error;
  EXPECT_FALSE(DiffResults(before, after, DiffOptions(), sink, &counts, &error));
  EXPECT_EQ(error, "the records of category Disk are not whole");
}

// A chain of depth records "level", the deepest with the value leaf.
CollectedResult Chain(uint32_t depth, const std::string& leaf) {
  // The records are written flat, parents before children, so that building the chain needs no
  // nested nodes. A depth of 3 gives two empty records that announce one child and then the leaf
  // with none. The category counts only the top record, so depth must be at least 1.
  CollectedCategory category;
  category.name = "Application";
  category.recordCount = 1;
  for (uint32_t level = 0; level < depth; ++level) {
    PutRecord(&category.records, "level", level + 1 == depth ? leaf : "", 0, level + 1 == depth ? 0 : 1);
  }
  return Result({category});
}

TEST(ResultDiff, AChainDeeperThanAnyStackKeepsTheEndsOfItsPath) {
  const uint32_t kDepth = 300000;
  CRecordingSink sink;
  DiffCounts counts;
  std::string error;
  ASSERT_TRUE(DiffResults(Chain(kDepth, "old"), Chain(kDepth, "new"), DiffOptions(), sink, &counts, &error));
  // This has to stop the test on failure, because without a difference the tail read below would
  // be empty.
  ASSERT_EQ(counts.Total(), 1u);
  const DiffPath& path = sink.last.path;
  EXPECT_EQ(path.head.size(), kDiffPathEdge);
  EXPECT_EQ(path.tail.size(), kDiffPathEdge);
  // Head, tail and omitted steps together make up the whole depth, the changed record included.
  EXPECT_EQ(path.omitted, kDepth - 2 * kDiffPathEdge);
  EXPECT_EQ(path.tail.back().name, "level");
  EXPECT_EQ(sink.last.before.value, "old");
  EXPECT_EQ(sink.last.after.value, "new");
}

// Finding an occurrence by counting from the front for each of the 200000 records would take about
// 20 billion steps, so this case also shows up a quadratic pairing by its run time.
TEST(ResultDiff, AWideListOfEqualNamesIsPairedByPosition) {
  const uint32_t kWidth = 200000;
  auto wide = [&](uint32_t changedAt) {
    CollectedCategory category;
    category.name = "Others";
    category.recordCount = 1;
    PutRecord(&category.records, "Processes", "", 0, kWidth);
    // k starts at 1 to agree with the occurrence number in the expected path; a changedAt of 0
    // matches no record and gives the unchanged list.
    for (uint32_t k = 1; k <= kWidth; ++k) PutRecord(&category.records, "svchost.exe", k == changedAt ? "x" : "", 0, 0);
    return Result({category});
  };
  EXPECT_EQ(Diff(wide(0), wide(123456)), std::vector<std::string>{"~ Others: Processes > svchost.exe[123456]:  -> x"});
}

}  // namespace
