// The class library's archive and files: the string and integer forms, buffering, loading back.
#include <gtest/gtest.h>

#include <stdio.h>

#include "classlib/Archive.h"
#include "classlib/File.h"
#include "classlib/MemFile.h"
#include "classlib/StringArray.h"
#include "support/ModuleUnderTest.h"

namespace {

// The length is given explicitly because the stored forms contain zero bytes.
std::string Bytes(const CMemFile& file) {
  return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetLength());
}

// The archive buffers, so it has to be closed before the file's bytes are looked at.
std::string Stored(const CString& text) {
  CMemFile file;
  CArchive archive(&file, CArchive::store);
  archive << text;
  archive.Close();
  return Bytes(file);
}

struct LengthCase {
  const char* label;
  int length;
  std::string prefix;
};

// A first byte of 0xFF announces a longer form, so 255 no longer fits one byte. The two-byte form
// ends at 65533, and from 65534 on 0xFF 0xFF 0xFF comes before a four-byte length: 70000 is
// 0x00011170, stored as 70 11 01 00. Prefixes with a zero byte need their length given, or the
// string would end there.
const LengthCase kLengthCases[] = {
    {"empty", 0, std::string("\x00", 1)},
    {"254: one byte", 254, "\xFE"},
    {"255: 0xFF and two bytes", 255, std::string("\xFF\xFF\x00", 3)},
    {"65533: 0xFF and two bytes", 65533, "\xFF\xFD\xFF"},
    {"65534: 0xFF 0xFF 0xFF and four bytes", 65534, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
    {"70000: four bytes", 70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
};

TEST(Archive, StringLengthForms) {
  for (const LengthCase& c : kLengthCases) {
    SCOPED_TRACE(c.label);
    std::string text(c.length, 'q');
    EXPECT_EQ(Stored(CString(text.c_str())), c.prefix + text);
  }
}

TEST(Archive, IntegersAreLittleEndian) {
  CMemFile file;
  CArchive archive(&file, CArchive::store);
  archive << 0x12345678u << static_cast<int32_t>(-2);
  archive.Close();
  EXPECT_EQ(Bytes(file), std::string("\x78\x56\x34\x12\xFE\xFF\xFF\xFF", 8));
}

TEST(Archive, LoadingReadsBackWhatWasStored) {
  CMemFile file;
  {
    CArchive archive(&file, CArchive::store, 16);  // small buffer: values straddle refills
    // The letter depends on the length, 254 giving u and 255 giving v, so a string read from its
    // neighbour's bytes would not compare equal.
    for (const LengthCase& c : kLengthCases) archive << CString(std::string(c.length, 'a' + c.length % 26).c_str());
    archive << 0xCAFEF00Du << static_cast<int32_t>(-7);
    archive.Close();
  }
  // Storing left the position at the end of the file, where a load would find nothing.
  file.SeekToBegin();
  CArchive archive(&file, CArchive::load, 16);
  for (const LengthCase& c : kLengthCases) {
    SCOPED_TRACE(c.label);
    CString text;
    archive >> text;
    EXPECT_EQ(std::string(text), std::string(c.length, 'a' + c.length % 26));
  }
  uint32_t u = 0;
  int32_t i = 0;
  archive >> u >> i;
  EXPECT_EQ(u, 0xCAFEF00Du);
  EXPECT_EQ(i, -7);
  EXPECT_THROW(archive >> u, CArchiveException) << "the file has ended";
}

TEST(Archive, BuffersUntilAValueDoesNotFit) {
  // Notes the size of each write that reaches the file and passes it on, so the final length can
  // be checked too.
  struct CCountingFile : CMemFile {
    std::vector<unsigned int> writes;
    void Write(const void* buffer, unsigned int count) override {
      writes.push_back(count);
      CMemFile::Write(buffer, count);
    }
  } file;
  CArchive archive(&file, CArchive::store, 10);
  archive << 1u << 2u;
  EXPECT_TRUE(file.writes.empty()) << "8 bytes fit the buffer";
  archive << 3u;
  archive.Write("0123456789AB", 12);  // larger than the buffer: flushed, then written directly
  archive << 4u;
  archive.Close();
  // The third value would make 12 bytes in a buffer of 10, so the first 8 are written and 4 stay
  // behind. The 12-byte block pushes those 4 out before it, which keeps the order, and Close
  // writes the last 4.
  EXPECT_EQ(file.writes, (std::vector<unsigned int>{8, 4, 12, 4}));
  EXPECT_EQ(file.GetLength(), 28u);
}

TEST(Archive, ModeIsEnforced) {
  CMemFile file;
  CArchive storing(&file, CArchive::store);
  EXPECT_TRUE(storing.IsStoring());
  EXPECT_FALSE(storing.IsLoading());
  uint32_t value;
  try {
    storing >> value;
    FAIL() << "reading from a storing archive";
  } catch (const CArchiveException& e) {
    // The cause names what the archive allows, not what was tried: reading from a storing archive
    // gives writeOnly, and writing to a loading one gives readOnly.
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
  CArchive loading(&file, CArchive::load);
  EXPECT_TRUE(loading.IsLoading());
  try {
    loading << 1u;
    FAIL() << "writing to a loading archive";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
  }
}

TEST(Archive, CorruptStringLengthFailsAtTheEndOfTheFile) {
  CMemFile file;
  // Seven bytes of length and three of text. The literal is split because a, b and c are
  // hexadecimal digits and would extend the last escape.
  file.Write("\xFF\xFF\xFF\xF0\xFF\xFF\x7F" "abc", 10);  // claims 0x7FFFFFF0 bytes, holds 3
  file.SeekToBegin();
  CArchive archive(&file, CArchive::load);
  CString text;
  try {
    archive >> text;
    FAIL() << "a string longer than the file";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
}

TEST(Archive, StringArrayRoundTrip) {
  CStringArray array;
  array.Add("first");
  array.Add("");
  array.Add(std::string(300, 'z').c_str());
  CMemFile file;
  {
    CArchive archive(&file, CArchive::store);
    array.Serialize(archive);
    archive.Close();
  }
  // A count of 3 in four bytes, then "first" with its length 5, then the single zero byte of the
  // empty string.
  EXPECT_EQ(Bytes(file).substr(0, 11), std::string("\x03\x00\x00\x00\x05" "first\x00", 11));
  file.SeekToBegin();
  CStringArray loaded;
  // Loading replaces what the array held, so the size below is 3 and not 4.
  loaded.Add("replaced");
  CArchive archive(&file, CArchive::load);
  loaded.Serialize(archive);
  ASSERT_EQ(loaded.GetSize(), 3);
  EXPECT_STREQ(loaded[0], "first");
  EXPECT_STREQ(loaded[1], "");
  EXPECT_EQ(std::string(loaded[2]), std::string(300, 'z'));
}

TEST(MemFile, ReadsBackAndGrows) {
  CMemFile file(4);
  std::string text(5000, 'm');
  file.Write(text.data(), 5000);
  file.Write("end", 3);
  EXPECT_EQ(file.GetLength(), 5003u);
  EXPECT_EQ(file.GetPosition(), 5003u);
  // Two of the m's and "end" are left, so a read of 16 bytes returns 5, and the next one returns 0
  // instead of failing.
  file.Seek(4998);
  // The zeros behind the 5 bytes read end the string for the comparison.
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 5u);
  EXPECT_STREQ(buffer, "mmend");
  EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0u);
  file.Close();
  EXPECT_EQ(file.GetLength(), 0u);
  EXPECT_EQ(file.GetData(), nullptr);
}

TEST(File, WritesAndReadsADiskFile) {
  std::string path = TestBinDir() + "archive_test.bin";
  {
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeWrite | CFile::modeCreate));
    CArchive archive(&file, CArchive::store);
    archive << CString("disk") << 0x01020304u;
    // The archive is closed before its file, since closing writes out what it still buffers.
    archive.Close();
    file.Close();
  }
  CFile file;
  ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
  // One byte of length, the four letters and the four bytes of the integer.
  EXPECT_EQ(file.GetLength(), 9u);
  CArchive archive(&file, CArchive::load);
  CString text;
  uint32_t value = 0;
  archive >> text >> value;
  EXPECT_STREQ(text, "disk");
  EXPECT_EQ(value, 0x01020304u);
  try {
    file.Write("x", 1);
    FAIL() << "writing to a file opened for reading";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
  }
  // Windows normally does not delete a file that is still open this way, so it is closed first.
  file.Close();
  remove(path.c_str());

  CFile closed;
  // A failed open is reported by the return value, while writing to the file that is therefore not
  // open throws.
  EXPECT_FALSE(closed.Open((TestBinDir() + "no such folder\\x.bin").c_str(), CFile::modeRead));
  EXPECT_THROW(closed.Write("x", 1), CFileException);
}

}  // namespace
