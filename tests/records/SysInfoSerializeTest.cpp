// CSysInfoData::Serialize: the bytes of a record tree, a loading archive, and file errors.
#include <gtest/gtest.h>

#include <string.h>

#include "classlib/Archive.h"
#include "classlib/MemFile.h"
#include "records/RecordTrees.h"

namespace {

TEST(SysInfoSerialize, RecordWithoutChildren) {
  CSysInfoData* record = MakeRecord("OS", "Windows", 0x80000001u);
  EXPECT_EQ(SerializedBytes(record), std::string("\x02OS\x07Windows\x01\x00\x00\x80\x00\x00\x00\x00", 19));
  delete record;
}

TEST(SysInfoSerialize, EmptyRecordIsTwoZeroLengths) {
  CSysInfoData record;
  EXPECT_EQ(SerializedBytes(&record), std::string(10, '\0'));
}

TEST(SysInfoSerialize, TextLengthForms) {
  struct Case {
    int length;
    std::string prefix;
  } cases[] = {
      {254, "\xFE"},
      {255, std::string("\xFF\xFF\x00", 3)},
      {65533, "\xFF\xFD\xFF"},
      {65534, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'n');
    CSysInfoData* record = MakeRecord(text, "");
    EXPECT_EQ(SerializedBytes(record), c.prefix + text + std::string(9, '\0'));
    delete record;
  }
}

TEST(SysInfoSerialize, ChildrenFollowDepthFirst) {
  CSysInfoData* root = MakeRecord("root", "r", 1, {MakeRecord("a", "1", 2, {MakeRecord("a1", "", 3)}),
                                                   MakeRecord("b", "2", 4)});
  std::string expected = RecordFields("root", "r", 1, 2) + RecordFields("a", "1", 2, 1) +
                         RecordFields("a1", "", 3, 0) + RecordFields("b", "2", 4, 0);
  EXPECT_EQ(SerializedBytes(root), expected);
  EXPECT_EQ(SerializedBytes(root, 1), expected) << "the same through a one-byte buffer";
  delete root;
}

TEST(SysInfoSerialize, LoadingArchiveIsLeftUntouched) {
  CMemFile file;
  file.Write("\x03" "abc", 4);
  file.SeekToBegin();
  CSysInfoData* record = MakeRecord("keep", "me", 7, {MakeRecord("child", "", 0)});
  CArchive archive(&file, CArchive::load);
  record->Serialize(archive);
  EXPECT_EQ(file.GetPosition(), 0u) << "nothing was read";
  EXPECT_EQ(file.GetLength(), 4u);
  CString text;
  archive >> text;
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(Describe(record), "keep=me#7(child=#0)");
  delete record;
}

// A file whose writes fail whenever the bytes handed to it equal one of the given texts.
class CFailingFile : public CMemFile {
public:
  explicit CFailingFile(std::vector<std::string> failing) : m_failing(std::move(failing)) {}
  void Write(const void* buffer, unsigned int count) override {
    std::string bytes(static_cast<const char*>(buffer), count);
    for (const std::string& failing : m_failing) {
      if (bytes == failing) throw CFileException(CFileException::diskFull);
    }
    CMemFile::Write(buffer, count);
  }
  std::string Bytes() const { return std::string(reinterpret_cast<const char*>(GetData()), GetLength()); }

private:
  std::vector<std::string> m_failing;
};

// Through a one-byte buffer every text of more than one byte reaches the file in a write of its
// own, so a failing text marks exactly where the record that holds it fails.
std::string SerializedThroughFailingFile(CSysInfoData* record, std::vector<std::string> failing) {
  CFailingFile file(std::move(failing));
  CArchive archive(&file, CArchive::store, 1);
  record->Serialize(archive);
  archive.Close();
  return file.Bytes();
}

TEST(SysInfoSerialize, FileErrorEndsOnlyTheFailingRecord) {
  CSysInfoData* root =
      MakeRecord("root", "r", 1,
                 {MakeRecord("first", "1", 2),
                  MakeRecord("BROKEN", "lost", 3, {MakeRecord("lostchild", "x", 4)}),
                  MakeRecord("mid", "m", 5, {MakeRecord("inner", "BADVALUE", 6, {MakeRecord("deeper", "", 0)}),
                                             MakeRecord("after", "a", 7)}),
                  MakeRecord("last", "z", 8)});
  // BROKEN's name fails after its length byte went out; inner's value after its name and length.
  std::string expected = RecordFields("root", "r", 1, 4) + RecordFields("first", "1", 2, 0) + "\x06" +
                         RecordFields("mid", "m", 5, 2) + ArchiveString("inner") + "\x08" +
                         RecordFields("after", "a", 7, 0) + RecordFields("last", "z", 8, 0);
  EXPECT_EQ(SerializedThroughFailingFile(root, {"BROKEN", "BADVALUE"}), expected);
  delete root;
}

TEST(SysInfoSerialize, FileErrorInTheTopRecordEndsItQuietly) {
  CSysInfoData* root = MakeRecord("TOPFAIL", "v", 0, {MakeRecord("child", "", 0)});
  EXPECT_EQ(SerializedThroughFailingFile(root, {"TOPFAIL"}), "\x07");
  delete root;
}

TEST(SysInfoSerialize, FailedFlushLosesWhatWasBuffered) {
  // With the default buffer, root and a go out together in the first write; when that fails,
  // b (whose value did not fit) ends, and c follows in the next write.
  std::string big(3000, 'v');
  CSysInfoData* root = MakeRecord("root", "", 0, {MakeRecord("a", big, 0), MakeRecord("b", big, 0), MakeRecord("c", "", 0)});
  std::string firstWrite = RecordFields("root", "", 0, 3) + RecordFields("a", big, 0, 0) + ArchiveString("b").substr(0, 2) + "\xFF\xB8\x0B";
  EXPECT_EQ(firstWrite.size(), 3032u);
  CFailingFile file({firstWrite});
  CArchive archive(&file, CArchive::store);
  root->Serialize(archive);
  archive.Close();
  EXPECT_EQ(file.Bytes(), RecordFields("c", "", 0, 0));
  delete root;
}

TEST(SysInfoSerialize, OtherErrorsReachTheCaller) {
  CSysInfoData* record = MakeRecord("name", "value", 0);
  CMemFile file;
  CArchive archive(&file, CArchive::store);
  archive.Close();  // a closed archive throws CArchiveException, which is not a file error
  EXPECT_THROW(record->Serialize(archive), CArchiveException);
  delete record;
}

}  // namespace
