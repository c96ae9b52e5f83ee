// A tree 1,000,000 records deep and a record with 1,000,000 children go through Clone, Serialize
// and destruction on a thread with a 1 MB stack, as a host's thread has.
#include <gtest/gtest.h>

#include <functional>

#include "classlib/Archive.h"
#include "classlib/MemFile.h"
#include "records/DebugStringCapture.h"
#include "records/RecordTrees.h"
#include "veldrask/win32/WinApi.h"

namespace {

const int kNodes = 1000000;
const unsigned kStackBytes = 1 << 20;
const uint32_t kRecordBytes = 12;  // one-byte name and value: 2 + 2 + 4 + 4

// Runs work on a new thread whose stack is reserved at kStackBytes; false if the thread died.
bool RunOnSmallStack(std::function<void()> work) {
  struct Call {
    static DWORD WINAPI Run(void* argument) {
      (*static_cast<std::function<void()>*>(argument))();
      return 0;
    }
  };
  HANDLE thread = CreateThread(nullptr, kStackBytes, Call::Run, &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return code == 0;
}

CSysInfoData* MakeDeepTree() {
  CSysInfoData* root = MakeRecord("d", "v", 0);
  CSysInfoData* node = root;
  for (int i = 1; i < kNodes; ++i) {
    CSysInfoData* child = MakeRecord("d", "v", static_cast<uint32_t>(i));
    node->children.AddTail(child);
    node = child;
  }
  return root;
}

CSysInfoData* MakeWideTree() {
  CSysInfoData* root = MakeRecord("w", "v", 0);
  for (int i = 1; i < kNodes; ++i) root->children.AddTail(MakeRecord("w", "v", static_cast<uint32_t>(i)));
  return root;
}

std::string Repeat(const std::string& piece, int times) {
  std::string all;
  all.reserve(piece.size() * times);
  for (int i = 0; i < times; ++i) all += piece;
  return all;
}

const char kSep = CDebugStringCapture::kSeparator;

struct Observed {
  bool cloneShapeOk = false;
  uint32_t serializedLength = 0;
  bool serializedOk = false;
  std::string trace;
  size_t traceCalls = 0;
};

// Checks every record of the copy against the source (texts, attributes, shape) without
// recursion, archives the copy and checks the bytes, then destroys copy and source.
Observed CloneSerializeDestroy(CSysInfoData* (*make)(), bool deep) {
  Observed observed;
  CSysInfoData* source = make();
  CSysInfoData* copy = source->Clone();
  bool ok = true;
  if (deep) {
    const CSysInfoData* node = copy;
    for (int i = 0; i < kNodes && ok; ++i) {
      ok = node->attributes == static_cast<uint32_t>(i) && node->name == "d" &&
           node->children.GetCount() == (i + 1 < kNodes ? 1 : 0);
      if (i + 1 < kNodes) node = static_cast<const CSysInfoData*>(node->children.GetHead());
    }
  } else {
    ok = copy->children.GetCount() == kNodes - 1;
    POSITION position = copy->children.GetHeadPosition();
    for (uint32_t i = 1; position && ok; ++i) {
      const CSysInfoData* child = static_cast<const CSysInfoData*>(copy->children.GetNext(position));
      ok = child->attributes == i && child->value == "v" && child->children.IsEmpty();
    }
  }
  observed.cloneShapeOk = ok;

  CMemFile file;
  {
    CArchive archive(&file, CArchive::store);
    copy->Serialize(archive);
    archive.Close();
  }
  observed.serializedLength = file.GetLength();
  std::string bytes(reinterpret_cast<const char*>(file.GetData()), file.GetLength());
  ok = bytes.size() == kRecordBytes * kNodes;
  for (int i = 0; i < kNodes && ok; ++i) {
    uint32_t count = deep ? (i + 1 < kNodes ? 1 : 0) : (i == 0 ? kNodes - 1 : 0);
    ok = bytes.compare(kRecordBytes * i, kRecordBytes, RecordFields(deep ? "d" : "w", "v", static_cast<uint32_t>(i), count)) == 0;
  }
  observed.serializedOk = ok;

  {
    CDebugStringCapture capture;
    delete copy;
    observed.trace = capture.Joined();
    observed.traceCalls = capture.Count();
  }
  {
    CDebugStringCapture quiet;  // the source's trace is the same; keep it off the debug output
    delete source;
  }
  return observed;
}

// Every record copied and archived, and the destructor's seven outputs around each child.
void ExpectCopiedAndArchived(const Observed& observed) {
  EXPECT_TRUE(observed.cloneShapeOk);
  EXPECT_EQ(observed.serializedLength, kRecordBytes * kNodes);
  EXPECT_TRUE(observed.serializedOk);
  EXPECT_EQ(observed.traceCalls, 7u * (kNodes - 1));
}

TEST(LargeTree, DeepTree) {
  Observed observed;
  ASSERT_TRUE(RunOnSmallStack([&] { observed = CloneSerializeDestroy(MakeDeepTree, true); }));
  ExpectCopiedAndArchived(observed);
  // Each record announces its child on the way down and closes it on the way back up.
  std::string open = std::string("d") + kSep + "  " + kSep + "v" + kSep + ">" + kSep;
  std::string close = std::string("<") + kSep + "d" + kSep + "\n" + kSep;
  EXPECT_TRUE(observed.trace == Repeat(open, kNodes - 1) + Repeat(close, kNodes - 1));
}

TEST(LargeTree, WideTree) {
  Observed observed;
  ASSERT_TRUE(RunOnSmallStack([&] { observed = CloneSerializeDestroy(MakeWideTree, false); }));
  ExpectCopiedAndArchived(observed);
  std::string around = std::string("w") + kSep + "  " + kSep + "v" + kSep + ">" + kSep + "<" + kSep + "w" + kSep +
                       "\n" + kSep;
  EXPECT_TRUE(observed.trace == Repeat(around, kNodes - 1));
}

TEST(LargeTree, DeepChainOfWrappersCollapses) {
  CSysInfoData* copy = nullptr;
  ASSERT_TRUE(RunOnSmallStack([&] {
    CSysInfoData* root = MakeRecord("", "", 0);
    CSysInfoData* node = root;
    for (int i = 1; i < kNodes; ++i) {
      CSysInfoData* child = MakeRecord("", "", 0);
      node->children.AddTail(child);
      node = child;
    }
    node->Set("bottom", "b");
    copy = root->Clone();
    CDebugStringCapture quiet;
    delete root;
  }));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Describe(copy), "bottom=b#0");
  delete copy;
}

}  // namespace
