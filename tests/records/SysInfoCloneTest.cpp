// CSysInfoData: Set, Clone (wrapper collapse, text limits, attributes) and destruction with its
// debug-string trace.
#include <gtest/gtest.h>

#include "records/DebugStringCapture.h"
#include "records/OperatorNewCount.h"
#include "records/RecordTrees.h"

namespace {

TEST(SysInfoData, ConstructionAndSet) {
  CSysInfoData record;
  EXPECT_STREQ(record.name, "");
  EXPECT_STREQ(record.value, "");
  EXPECT_EQ(record.attributes, 0u);
  EXPECT_TRUE(record.children.IsEmpty());
  record.Set("Caption", "Windows 7");
  EXPECT_STREQ(record.name, "Caption");
  EXPECT_STREQ(record.value, "Windows 7");
  // Null counts as an empty text and replaces what was there.
  record.Set(nullptr, nullptr);
  EXPECT_STREQ(record.name, "");
  EXPECT_STREQ(record.value, "");
}

struct CloneCase {
  const char* label;
  // A function rather than a tree, so that each case builds its source only when its turn comes
  // and the loop can delete it.
  CSysInfoData* (*source)();
  const char* copy;
};

// The rule behind the rows: while a record has an empty name, an empty value and exactly one
// child, that child is copied in its place and the skipped record's attributes are lost, as 0xAB
// is in the second row. A text, no child, or two children stop the descent.
const CloneCase kCloneCases[] = {
    {"record without children", [] { return MakeRecord("n", "v", 5); }, "n=v#5"},
    {"empty wrapper of one child is the child",
     [] { return MakeRecord("", "", 0xAB, {MakeRecord("kid", "k", 1, {MakeRecord("g", "", 2)})}); },
     "kid=k#1(g=#2)"},
    {"wrappers collapse at every level",
     [] {
       return MakeRecord("", "", 0, {MakeRecord("", "", 0, {MakeRecord("", "", 0, {MakeRecord("leaf", "", 3)})})});
     },
     "leaf=#3"},
    {"wrappers inside the tree collapse too",
     [] {
       // Below top, the records with attributes 9 and 0 both vanish and x takes the first place; y
       // still follows it.
       return MakeRecord("top", "", 0, {MakeRecord("", "", 9, {MakeRecord("", "", 0, {MakeRecord("x", "1", 1)})}),
                                        MakeRecord("y", "2", 2)});
     },
     "top=#0(x=1#1,y=2#2)"},
    {"collapse stops at an empty record with two children",
     [] { return MakeRecord("", "", 0, {MakeRecord("", "", 4, {MakeRecord("a", "", 0), MakeRecord("b", "", 0)})}); },
     "=#4(a=#0,b=#0)"},
    {"empty record with two children is copied itself",
     [] { return MakeRecord("", "", 7, {MakeRecord("a", "", 0), MakeRecord("b", "", 0)}); }, "=#7(a=#0,b=#0)"},
    {"a name keeps the wrapper", [] { return MakeRecord("named", "", 0, {MakeRecord("a", "", 0)}); },
     "named=#0(a=#0)"},
    {"a value keeps the wrapper", [] { return MakeRecord("", "val", 0, {MakeRecord("a", "", 0)}); },
     "=val#0(a=#0)"},
    {"empty record without children", [] { return MakeRecord("", "", 0); }, "=#0"},
    {"attributes are kept whole",
     [] { return MakeRecord("a", "", 0xFF123456u, {MakeRecord("b", "", 0x00ABCDEFu)}); }, "a=#ff123456(b=#abcdef)"},
};

TEST(SysInfoData, Clone) {
  for (const CloneCase& c : kCloneCases) {
    SCOPED_TRACE(c.label);
    CSysInfoData* source = c.source();
    std::string before = Describe(source);
    CSysInfoData* copy = source->Clone();
    EXPECT_EQ(Describe(copy), c.copy);
    EXPECT_EQ(Describe(source), before) << "the source is not changed";
    EXPECT_NE(copy, source);
    delete source;
    EXPECT_EQ(Describe(copy), c.copy) << "the copy owns everything it holds";
    delete copy;
  }
}

// A copy of a record without children is the record and its texts (from CObject's own operator
// new and malloc): no work list for the children it does not have. A record with children needs
// one, which the program's operator new sees.
TEST(SysInfoData, CloneOfARecordWithoutChildrenAllocatesOnlyTheCopy) {
  struct Case {
    const char* label;
    CSysInfoData* source;
    // Whether Clone has to go through the global operator new. The wrapper of a leaf has a child
    // and still needs no list, because the record that is copied is the leaf.
    bool workList;
  } cases[] = {
      {"texts", MakeRecord("name", "value", 3), false},
      {"empty texts", MakeRecord("", "", 0), false},
      {"long texts", MakeRecord(std::string(2000, 'n'), std::string(2000, 'v')), false},
      {"empty wrapper of a leaf", MakeRecord("", "", 0, {MakeRecord("leaf", "l", 1)}), false},
      {"one child", MakeRecord("p", "", 0, {MakeRecord("c", "", 0)}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The sources were built with the array, so the strings used to make them are not in the
    // count.
    size_t before = OperatorNewCalls();
    CSysInfoData* copy = c.source->Clone();
    size_t calls = OperatorNewCalls() - before;
    if (c.workList) {
      EXPECT_GT(calls, 0u);
    } else {
      EXPECT_EQ(calls, 0u);
    }
    CDebugStringCapture quiet;
    delete copy;
    delete c.source;
  }
}

TEST(SysInfoData, CloneCutsTextsTo1023Bytes) {
  struct Case {
    size_t length;
    // Bytes left after Clone: 1023 is the longest text that survives whole, and 1024 loses its
    // last byte.
    size_t copied;
  } cases[] = {{1022, 1022}, {1023, 1023}, {1024, 1023}, {2000, 1023}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    CSysInfoData* source = MakeRecord(std::string(c.length, 'N'), std::string(c.length, 'V'));
    CSysInfoData* copy = source->Clone();
    EXPECT_EQ(std::string(copy->name), std::string(c.copied, 'N'));
    EXPECT_EQ(std::string(copy->value), std::string(c.copied, 'V'));
    // Set kept the full text, 2000 bytes in the last case; the cut is made by Clone.
    EXPECT_EQ(source->name.GetLength(), static_cast<int>(c.length));
    delete source;
    delete copy;
  }
}

// Records that note their own destruction, so that the order of releases can be checked.
std::vector<std::string> g_destroyed;

class CNotingRecord : public CSysInfoData {
public:
  CNotingRecord(const char* name, const char* value, std::initializer_list<CSysInfoData*> children = {}) {
    Set(name, value);
    // The parameter hides the member of the same name, hence the explicit this.
    for (CSysInfoData* child : children) this->children.AddTail(child);
  }
  // name belongs to the base class and is still alive here, as the base destructor runs after this
  // body.
  ~CNotingRecord() override { g_destroyed.push_back(std::string(name)); }
};

TEST(SysInfoData, DestructionTraceNamesTheParentAroundEachChild) {
  g_destroyed.clear();
  CSysInfoData* root = new CNotingRecord(
      "P", "pv", {new CNotingRecord("C1", "c1v", {new CNotingRecord("G1", "g"), new CNotingRecord("G2", "")}),
                  new CNotingRecord("C2", "c2v")});
  CDebugStringCapture capture;
  delete root;
  // Four records below the root make 4 x 7 = 28 pieces. Those around G1 and G2 lie between the
  // opening four and the closing three of C1.
  std::vector<std::string> expected = {
      "P",  "  ", "pv", ">",                        // before C1
      "C1", "  ", "c1v", ">", "<", "C1", "\n",      // around G1
      "C1", "  ", "c1v", ">", "<", "C1", "\n",      // around G2
      "<",  "P",  "\n",                             // after C1
      "P",  "  ", "pv", ">",  "<", "P",  "\n",      // around C2
  };
  EXPECT_EQ(capture.Pieces(), expected);
  // A record's own destructor body runs before the base class releases its children.
  EXPECT_EQ(g_destroyed, (std::vector<std::string>{"P", "G1", "G2", "C1", "C2"}));
}

TEST(SysInfoData, NullChildIsHarmless) {
  CSysInfoData* record = MakeRecord("p", "v", 0, {MakeRecord("a", "", 1)});
  // A null entry stays in the list and counts as a child, so the archived count is 3.
  record->children.AddTail(nullptr);
  record->children.AddTail(MakeRecord("b", "", 2));
  EXPECT_EQ(SerializedBytes(record), RecordFields("p", "v", 0, 3) + RecordFields("a", "", 1, 0) +
                                         RecordFields("", "", 0, 0) + RecordFields("b", "", 2, 0))
      << "archived as an empty record, so that the count still holds";
  CSysInfoData* copy = record->Clone();
  EXPECT_EQ(Describe(copy), "p=v#0(a=#1,b=#2)") << "left out of a copy";
  delete copy;
  CDebugStringCapture capture;
  delete record;
  // The null entry gets its seven outputs like a and b: 3 x 7 = 21. The capture starts after copy
  // is deleted, or the 14 outputs for copy's two children would be added.
  EXPECT_EQ(capture.Count(), 3u * 7u);
}

// The outputs name a parent around its child, so a lone record has none to write.
TEST(SysInfoData, DestructionOfARecordWithoutChildrenWritesNothing) {
  CSysInfoData* record = MakeRecord("alone", "v");
  CDebugStringCapture capture;
  delete record;
  EXPECT_EQ(capture.Count(), 0u);
}

}  // namespace
