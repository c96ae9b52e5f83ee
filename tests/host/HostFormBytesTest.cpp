// Every output form of dump and diff, byte for byte, over archives made here: texts in code
// page 932, UTF-8 and 1252 with every byte value, escapes, broken characters and names that say
// bytes; a chain deeper than the indentation goes; a child's answer; an empty category; an
// archive of version 1; and a chain a million records deep.
//
// The expected bytes are in the files of expected/ (one per archive: each command line, then
// what it wrote) and, for the deep chain, as a digest below. When a form changes on purpose, run
// this test once with VELDRASK_WRITE_EXPECTED=1 in its environment: it then writes the files
// anew instead of comparing, and the change shows in their history.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "HostProcess.h"
#include "veldrask/win32/WinApi.h"

namespace {

// Archive bytes: integers 32-bit little-endian, strings with a length of 1, 3 or 7 bytes.
class CArchiveBytes {
public:
  CArchiveBytes& Word(uint32_t value) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>(value >> (8 * i)));
    return *this;
  }
  CArchiveBytes& Text(const std::string& text) {
    uint32_t length = static_cast<uint32_t>(text.size());
    if (length < 0xFF) {
      m_bytes.push_back(static_cast<char>(length));
    } else if (length < 0xFFFE) {
      m_bytes.push_back('\xFF');
      m_bytes.push_back(static_cast<char>(length));
      m_bytes.push_back(static_cast<char>(length >> 8));
    } else {
      m_bytes.append(3, '\xFF');
      Word(length);
    }
    m_bytes += text;
    return *this;
  }
  // A record's own fields; its children follow.
  CArchiveBytes& Record(const std::string& name, const std::string& value, uint32_t attributes, uint32_t children) {
    return Text(name).Text(value).Word(attributes).Word(children);
  }
  const std::string& Bytes() const { return m_bytes; }

private:
  std::string m_bytes;
};

// "日本語の名前", "値 αβγ Привет" and "ΑΒΓ", a lead byte before a blank, " end", as the text
// add-on gives them in code page 932.
const char kJapaneseName[] = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x96\xbc\x91\x4f";
const char kMixedValue[] = "\x92\x6c \x83\xbf\x83\xc0\x83\xc1 \x84\x50\x84\x82\x84\x79\x84\x72\x84\x75\x84\x84";
const char kBrokenValue[] = "\x83\x9f\x83\xa0\x83\xa1 \x81 end";

std::string EveryByte() {
  std::string text;
  for (int c = 0; c < 256; ++c) text.push_back(static_cast<char>(c));
  return text;
}

// Names that the tree form may or may not read as counts of bytes; in code page 932, 0x81 0x40
// is the ideographic space, which joins the word that follows.
const std::vector<std::string>& CountNames() {
  static const std::vector<std::string> names = {"Free bytes", "Size (BYTES)", "kilobytes", "\x81\x40" "bytes",
                                                 "bytes\x81", "bytes_total"};
  return names;
}
const std::vector<std::string>& CountValues() {
  static const std::vector<std::string> values = {"1023",    "1024", "1048575", "1048576", "18446744073709551615",
                                                  "18446744073709551616", "0123", "", "12 ", "1125899906842624"};
  return values;
}

// Texts that need escapes or do not convert cleanly, in every code page.
const std::vector<std::string>& OddTexts() {
  static const std::vector<std::string> texts = {
      std::string("q\"uote\\back/slash\x7f", 18) + std::string("\0\x01\x08\t\n\x0b\x0c\r\x1b\x1f end", 14),
      EveryByte(),
      kJapaneseName,
      kMixedValue,
      kBrokenValue,
      "\x81",                                                   // a lead byte at the end
      "\xe2\x82",                                               // a UTF-8 sequence cut short
      "\xe2\x82" "A\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xf0\x9f\x98\x80\xef\xbf\xbd",  // ill-formed, then well-formed
  };
  return texts;
}

// One category of a version 2 archive and its records, each record's fields then its children.
void PutCategory(CArchiveBytes& out, const std::string& name, uint32_t classId, bool linked, uint32_t topRecords) {
  out.Text(name).Word(classId).Word(linked ? 1 : 0).Word(topRecords);
}

// The records of the "Windows" category: the odd texts as names and values, the counts, and a
// chain of 40 records (the tree's indentation stops at 32).
void PutTextRecords(CArchiveBytes& out) {
  const std::vector<std::string>& odd = OddTexts();
  out.Record("texts", "odd", 0x0A000000u, static_cast<uint32_t>(odd.size() * 2));
  for (size_t i = 0; i < odd.size(); ++i) {
    out.Record(odd[i], "value", static_cast<uint32_t>(i), 0);
    out.Record("value " + std::to_string(i), odd[i], 0x00010000u * static_cast<uint32_t>(i), 0);
  }
  const std::vector<std::string>& names = CountNames();
  const std::vector<std::string>& values = CountValues();
  out.Record("counts", "", 0xFF000000u, static_cast<uint32_t>(names.size() * values.size()));
  for (const std::string& name : names) {
    for (const std::string& value : values) out.Record(name, value, 0, 0);
  }
  const int kChain = 40;
  for (int level = 0; level < kChain; ++level) {
    out.Record("level", std::to_string(level), level % 3 == 0 ? 0x14000000u + level : 0, level + 1 < kChain ? 1 : 0);
  }
  out.Record("", "", 0, 0);  // no name and no value
  out.Record("long", std::string(300, 'x') + "\x82\xa0", 0x01000000u, 0);  // a length of 3 bytes
}

void PutEntry(CArchiveBytes& out, const std::string& category, const std::string& library, const std::string& entry,
              const std::string& description, const std::string& outcome, int32_t records, uint64_t ownUs,
              uint64_t recordUs) {
  out.Text(category).Text(library).Text(entry).Text(description).Text(outcome).Word(static_cast<uint32_t>(records));
  out.Word(static_cast<uint32_t>(ownUs)).Word(static_cast<uint32_t>(ownUs >> 32));
  out.Word(static_cast<uint32_t>(recordUs)).Word(static_cast<uint32_t>(recordUs >> 32));
}

// A version 3 archive whose record texts are in codePage; machine and machineId are stored as
// they are given, whether UTF-8 or not.
std::string TextsArchive(uint32_t codePage, const std::string& machine, const std::string& machineId) {
  CArchiveBytes a;
  a.Word(3).Text(machine).Text(machineId).Text("2026-01-02T03:04:05.678Z").Word(1234567).Word(0);
  // "システム mod", then a byte that is no UTF-8.
  a.Text("VELDRASK").Text("3.0").Text("\xe3\x82\xb7\xe3\x82\xb9\xe3\x83\x86\xe3\x83\xa0 mod\xff").Text("2.0\x01");
  a.Word(codePage).Word(5);
  PutCategory(a, "Windows", 0x80010000u, true, 5);
  PutTextRecords(a);
  PutCategory(a, "Disk", 0x80400000u, true, 0);
  PutCategory(a, "class 0x00100001", 0x00100001u, false, 1);
  a.Record("Memory", "\x82\xa0", 0xFF000001u, 1).Record("Total bytes", "4294967296", 0, 0);
  PutCategory(a, "Cat\xe2\x82 \"quoted\"\n", 0x12345678u, true, 1);
  a.Record("C:\\", "Fixed", 0x46000000u, 0);
  PutCategory(a, "Printer", 0x80200000u, true, 2);
  a.Record("Printer \\\\srv\\p", "ready", 0x3C000000u, 0).Record("Printer 2", "off", 0x3C000000u, 0);
  a.Word(5);
  PutEntry(a, "Windows", "C:\\dir\\lib\x83\\x.dll", "Get\x81Info", "\x93\xfa desc \"q\"\n", "success", 3, 1500, 170);
  PutEntry(a, "Disk", "/unix/path/lib.dll", "e2", "", "crashed: access violation (0xC0000005)", -1, 999999, 1);
  PutEntry(a, "Cat\xe2\x82", "noslash.dll", "e3", "d", "timed out after 60 s", 0, 0, 0);
  PutEntry(a, "Windows", "C:\\dir\\lib\x83\\x.dll", "Get\x81Info", "again", "no data", 0, 123456789 + (1ull << 32), 5);
  PutEntry(a, "Printer", "p.dll", "GetPrinters", "Printers", "success", 2, 333, 12345678901ull);
  return "VLDKARCH" + a.Bytes();
}

// A version 1 archive: no identity, no entry table; its "class 0x..." category is not linked.
std::string Version1Archive() {
  CArchiveBytes a;
  a.Word(1).Word(2);
  a.Text("Disk").Word(0x80400000u).Word(1).Record("C:", "Fixed", 0x46000000u, 1).Record("Size", "100", 0, 0);
  a.Text("class 0x00100001").Word(0x00100001u).Word(1).Record("Mem", "1", 0x12000000u, 0);
  return "VLDKARCH" + a.Bytes();
}

// One category whose one record has one child, which has one, ... depth records in all.
std::string DeepArchive(int depth) {
  CArchiveBytes a;
  a.Word(1).Word(1).Text("Application").Word(0x84000000u).Word(1);
  for (int level = 0; level < depth; ++level) a.Record("level", std::to_string(level), 0, level + 1 < depth ? 1 : 0);
  return "VLDKARCH" + a.Bytes();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  EXPECT_EQ(fclose(file), 0);
}

bool WritingExpected() {
  char text[8];
  DWORD n = GetEnvironmentVariableA("VELDRASK_WRITE_EXPECTED", text, sizeof(text));
  return n == 1 && text[0] == '1';
}

std::string ExpectedPath(const std::string& name) { return std::string(VELDRASK_EXPECTED_DIR) + "/" + name; }

// FNV-1a, 64 bits, as 16 hex digits.
std::string Digest(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[24];
  snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

class HostFormBytes : public ::testing::Test {
protected:
  // An archive file holding bytes in the test's own folder (removed with it when the test ends);
  // its name is what the commands name it by.
  std::string Archive(const std::string& name, const std::string& bytes) {
    if (m_folder.empty()) {
      std::string path = TempPath(name);
      m_folder = path.substr(0, path.find_last_of('\\'));
    }
    WriteBytes(m_folder + "\\" + name, bytes);
    return name;
  }

  // Each command line of the host, run in the test's folder (the archives named by their index
  // into archives, as "{0}"), with its exit code and standard output, one after the other.
  std::string Transcript(const std::vector<std::vector<std::string>>& commands,
                         const std::vector<std::string>& archives) {
    std::string transcript;
    for (const std::vector<std::string>& command : commands) {
      std::vector<std::string> args;
      std::string line = "==";
      for (const std::string& arg : command) {
        std::string actual = arg;
        if (arg.size() == 3 && arg[0] == '{' && arg[2] == '}') actual = archives[static_cast<size_t>(arg[1] - '0')];
        args.push_back(actual);
        line += " " + arg;
      }
      HostRun run = RunHostIn(m_folder, args);
      transcript += line + " (exit code " + std::to_string(run.exitCode) + ")\n" + run.out;
    }
    return transcript;
  }

  // The transcript is the expected file's bytes (or becomes them when writing them anew).
  void ExpectFile(const std::string& name, const std::string& transcript) {
    std::string path = ExpectedPath(name);
    if (WritingExpected()) {
      WriteBytes(path, transcript);
      return;
    }
    std::string expected = ReadFileBytes(path);
    ASSERT_FALSE(expected.empty()) << "cannot read " << path;
    if (transcript == expected) return;
    size_t at = 0;
    while (at < transcript.size() && at < expected.size() && transcript[at] == expected[at]) ++at;
    size_t line = expected.rfind("\n==", at);
    size_t lineEnd = expected.find('\n', line + 1);
    ADD_FAILURE() << name << ": the output differs from byte " << at << " on, in the command "
                  << expected.substr(line + 1, lineEnd - line - 1) << "\nexpected: "
                  << expected.substr(at, 120) << "\nwritten:  " << transcript.substr(at, 120);
  }

  std::string m_folder;
};

// Every form dump writes, with and without the entry table.
std::vector<std::vector<std::string>> DumpCommands() {
  std::vector<std::vector<std::string>> commands;
  const std::vector<std::vector<std::string>> forms = {{"--format", "tree"},         {"--details"},
                                                       {"--format", "json"},         {"--format", "jsonl"},
                                                       {"--format", "openmetrics"}};
  for (const std::vector<std::string>& form : forms) {
    for (bool stats : {true, false}) {
      std::vector<std::string> command = {"dump", "{0}"};
      command.insert(command.end(), form.begin(), form.end());
      if (!stats) command.push_back("--no-stats");
      commands.push_back(command);
    }
  }
  return commands;
}

TEST_F(HostFormBytes, DumpOfTextsInEachCodePage) {
  struct Case {
    const char* name;
    uint32_t codePage;
    std::string machine;
    std::string machineId;
  };
  const Case cases[] = {
      // A name that is not UTF-8.
      {"texts-932", 932, "machine\xe2\x82 \"x\"\\", "6f1c2b9e-0d4a-4f43-9b1e-5a7c3d2e8f10"},
      {"texts-65001", 65001, "\xe6\xa9\x9f\xe6\xa2\xb0", ""},  // "機械", no identity known
      {"texts-1252", 1252, "", "id \"\\\x01"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    std::string archive =
        Archive(std::string(one.name) + ".vla", TextsArchive(one.codePage, one.machine, one.machineId));
    ExpectFile(std::string(one.name) + ".txt", Transcript(DumpCommands(), {archive}));
  }
}

TEST_F(HostFormBytes, DumpOfAVersion1Archive) {
  std::string archive = Archive("version1.vla", Version1Archive());
  ExpectFile("version1.txt", Transcript(DumpCommands(), {archive}));
}

TEST_F(HostFormBytes, DiffInBothForms) {
  std::vector<std::string> archives = {Archive("a.vla", TextsArchive(932, "a", "id-a")),
                                       Archive("b.vla", TextsArchive(65001, "b", "")),
                                       Archive("c.vla", Version1Archive())};
  std::vector<std::vector<std::string>> commands;
  for (const char* pair : {"{0}{1}", "{1}{0}", "{0}{2}", "{2}{0}"}) {
    std::string first(pair, 3), second(pair + 3, 3);
    commands.push_back({"diff", first, second});
    commands.push_back({"diff", first, second, "--format", "json"});
    commands.push_back({"diff", first, second, "--ignore", "level", "--ignore", "value 3"});
  }
  ExpectFile("diff.txt", Transcript(commands, archives));
}

TEST_F(HostFormBytes, DumpOfAMillionRecordsDeep) {
  std::string archive = Archive("deep.vla", DeepArchive(1000000));
  // The forms are too large to keep: each is known by its size and digest.
  std::string sizes;
  for (const char* form : {"tree", "json", "jsonl"}) {
    HostRun run = RunHostIn(m_folder, {"dump", archive, "--format", form});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    sizes += "== dump {0} --format " + std::string(form) + ": " + std::to_string(run.out.size()) + " bytes, digest " +
             Digest(run.out) + "\n";
  }
  ExpectFile("deep.txt", sizes);
}

}  // namespace
