// The records' debug-string trace is written only when somebody can hear it: a real debug-string
// reader in another process receives it in the designed order and byte for byte as the
// unconditional trace writes it, and nothing is written while nobody listens.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "records/DebugStringCapture.h"
#include "records/RecordTrees.h"
#include "sdk/RecordRelease.h"
#include "tools/DebugStringReaderProcess.h"

namespace {

const char kJis[] = "\x8F\xEE\x95\xF1";  // 情報 (information), Shift-JIS

// P=pv(C1=c1v(G1=g, G2=), C2=c2v, 情報=(x=1)): nested, empty values, double-byte texts.
CSysInfoData* MakeTree() {
  return MakeRecord("P", "pv", 0,
                    {MakeRecord("C1", "c1v", 0, {MakeRecord("G1", "g"), MakeRecord("G2", "")}), MakeRecord("C2", "c2v"),
                     MakeRecord(kJis, "", 0, {MakeRecord("x", "1")})});
}

// Around each child, its parent's name, "  ", value and ">" before and "<", name and "\n" after.
const std::vector<std::string> kDesignedTrace = {
    "P",  "  ", "pv",  ">",                    // before C1
    "C1", "  ", "c1v", ">", "<", "C1", "\n",   // around G1
    "C1", "  ", "c1v", ">", "<", "C1", "\n",   // around G2
    "<",  "P",  "\n",                          // after C1
    "P",  "  ", "pv",  ">", "<", "P",  "\n",   // around C2
    "P",  "  ", "pv",  ">",                    // before 情報
    kJis, "  ", "",    ">", "<", kJis, "\n",   // around x
    "<",  "P",  "\n",                          // after 情報
};

void ReleaseAlwaysTraced(CSysInfoData* tree) {
  ReleaseRecordChildren(tree, RecordTrace::kAlways);
  delete tree;
}

// The pieces as one byte stream, each ended by a NUL as the reader keeps them.
std::string Stream(std::vector<std::string>::const_iterator begin, std::vector<std::string>::const_iterator end) {
  std::string bytes;
  for (auto piece = begin; piece != end; ++piece) bytes += *piece + '\0';
  return bytes;
}

// The pieces that a debug-string reader in another process receives while release runs.
std::vector<std::string> HeardByAReader(const std::function<void()>& release) {
  CDebugStringReaderProcess reader;
  EXPECT_TRUE(reader.IsListening()) << reader.Failure();
  release();
  std::vector<std::string> pieces;
  EXPECT_TRUE(reader.Stop(&pieces)) << reader.Failure();
  return pieces;
}

TEST(DebugStringTrace, NothingIsWrittenWhileNobodyListens) {
  CDebugStringCapture watching(CDebugStringCapture::Mode::kWatching);
  delete MakeTree();
  CSysInfoData* tree = MakeTree();
  ReleaseRecordChildren(tree, RecordTrace::kNever);
  delete tree;
  EXPECT_EQ(watching.Count(), 0u);
  ReleaseAlwaysTraced(MakeTree());
  EXPECT_EQ(watching.Pieces(), kDesignedTrace) << "the watcher sees what is written";
}

TEST(DebugStringTrace, AReaderReceivesTheDesignedOrder) {
  EXPECT_EQ(HeardByAReader([] { delete MakeTree(); }), kDesignedTrace);
}

TEST(DebugStringTrace, AReaderReceivesWhatTheUnconditionalTraceWrites) {
  std::vector<std::string> pieces = HeardByAReader([] {
    delete MakeTree();
    ReleaseAlwaysTraced(MakeTree());
  });
  ASSERT_EQ(pieces.size(), 2 * kDesignedTrace.size());
  auto middle = pieces.begin() + kDesignedTrace.size();
  EXPECT_EQ(Stream(pieces.begin(), middle), Stream(middle, pieces.end()));
  EXPECT_EQ(Stream(pieces.begin(), middle), Stream(kDesignedTrace.begin(), kDesignedTrace.end()));
}

// Whether anybody listens is asked anew for every tree: a reader that starts after a release
// that nobody heard hears the next one.
TEST(DebugStringTrace, AReaderThatStartsLaterHearsTheNextRelease) {
  {
    CDebugStringCapture watching(CDebugStringCapture::Mode::kWatching);
    delete MakeTree();
    EXPECT_EQ(watching.Count(), 0u);
  }
  EXPECT_EQ(HeardByAReader([] { delete MakeTree(); }), kDesignedTrace);
}

// A second reader finds the first one listening and gives up, as debug viewers do.
TEST(DebugStringTrace, OneReaderAtATime) {
  CDebugStringReaderProcess first;
  ASSERT_TRUE(first.IsListening()) << first.Failure();
  CDebugStringReaderProcess second;
  EXPECT_FALSE(second.IsListening());
  delete MakeTree();
  std::vector<std::string> pieces;
  ASSERT_TRUE(first.Stop(&pieces)) << first.Failure();
  EXPECT_EQ(pieces, kDesignedTrace);
}

}  // namespace
