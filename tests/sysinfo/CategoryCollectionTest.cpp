// The old-style collection over the thirteen categories: chains, items, records, progress
// reports and log lines, with real fixture libraries.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/addons/FixtureProbe.h"
#include "support/RecordingParent.h"
#include "sysinfo/SysInfoTestSupport.h"

namespace {
const char kEquals43[] = "===========================================";
const char kHyphens56[] = "--------------------------------------------------------";
// Bits 16 to 28, one for each of the thirteen categories. Bit 31, which the class identifiers
// carry as well, is left out because it selects nothing.
const uint32_t kAllCategories = 0x1FFF0000;
const uint32_t kPrinter = 0x80200000;
const int kPrinterChain = 5;

struct Category {
  const char* name;
  uint32_t classId;
  const char* progressName;  // Shift-JIS
  const char* banner;
};
// The position in this table matters: row i has bit 16 + i in its classId, fills
// header->categories[i] and is reported as number i + 1. Disk, for example, is row 6 with bit 22
// (0x00400000) and is reported as 7/13. The names are compared byte for byte with the entry
// classes in the registry.
const Category kCategories[kSysInfoCategoryCount] = {
    {"Windows", 0x80010000, "Windows", "<<<< GET WINDOWS INFORMATION >>>>"},
    {"Computer", 0x80020000, "\x83\x52\x83\x93\x83\x73\x83\x85\x81\x5B\x83\x5E",  // コンピュータ
     "<<<< GET COMPUTER INFORMATION >>>>"},
    {"SystemFile", 0x80040000, "\x83\x56\x83\x58\x83\x65\x83\x80\x83\x74\x83\x40\x83\x43\x83\x8B",  // システムファイル
     "<<<< GET SYSTEM FILE INFORMATION >>>>"},
    {"EventLog", 0x80080000, "\x83\x43\x83\x78\x83\x93\x83\x67\x83\x8D\x83\x4F",  // イベントログ
     "<<<< GET EVENT LOG INFORMATION >>>>"},
    {"Registry", 0x80100000, "\x83\x8C\x83\x57\x83\x58\x83\x67\x83\x8A",  // レジストリ
     "<<<< GET REGISTRY INFORMATION >>>>"},
    {"Printer", 0x80200000, "\x83\x76\x83\x8A\x83\x93\x83\x5E",  // プリンタ
     "<<<< GET PRINTER INFORMATION >>>>"},
    {"Disk", 0x80400000, "\x83\x66\x83\x42\x83\x58\x83\x4E",  // ディスク
     "<<<< GET DISK INFORMATION >>>>"},
    {"Display", 0x80800000, "\x83\x66\x83\x42\x83\x58\x83\x76\x83\x8C\x83\x43",  // ディスプレイ
     "<<<< GET DISPLAY INFORMATION >>>>"},
    {"Network", 0x81000000, "\x83\x6C\x83\x62\x83\x67\x83\x8F\x81\x5B\x83\x4E",  // ネットワーク
     "<<<< GET NETWORK INFORMATION >>>>"},
    {"Modem", 0x82000000, "\x83\x82\x83\x66\x83\x80",  // モデム
     "<<<< GET MODEM INFORMATION >>>>"},
    {"Application", 0x84000000, "\x83\x41\x83\x76\x83\x8A\x83\x50\x81\x5B\x83\x56\x83\x87\x83\x93",  // アプリケーション
     "<<<< GET APPLICATIONS INFORMATION >>>>"},
    {"CfgFile", 0x88000000,
     "\x90\xDD\x92\xE8\x81\x45\x83\x8D\x83\x4F\x83\x74\x83\x40\x83\x43\x83\x8B",  // 設定・ログファイル
     "<<<< GET SETTING/LOG FILES INFORMATION >>>>"},
    {"Others", 0x90000000, "\x82\xBB\x82\xCC\x91\xBC", "<<<< GET MISC INFORMATION >>>>"},  // その他
};

// "システム情報取得中 - " (acquiring system information - ) before "<i>/13(<name>)".
const char kProgressPrefix[] = "\x83\x56\x83\x58\x83\x65\x83\x80\x8F\xEE\x95\xF1\x8E\xE6\x93\xBE\x92\x86 - ";
const char kFinished[] = "\x8F\x49\x97\xB9";            // 終了
const char kWorking[] = "\x8F\x88\x97\x9D\x92\x86...";  // 処理中...

// One report as unpacked from the inner packet: the two texts come from its data, step from its
// value and total from its status. A report that changes nothing but the detail has "<NOCHANGE>"
// as text and -1 for both numbers.
struct Progress {
  std::string text;
  std::string detail;
  int step;
  int total;
};

// Takes the category number from 1 to 13, not the table index, hence the i - 1.
std::string CategoryProgress(int i) {
  return kProgressPrefix + std::to_string(i) + "/13(" + kCategories[i - 1].progressName + ")";
}

// The progress reports that went up: each a "&PARENT" wrapper around a request to MORLAPEX.
std::vector<Progress> RecordedProgress() {
  std::vector<Progress> reports;
  for (const RecordedPacket& packet : RecordingParent::Upward()) {
    EXPECT_STREQ(packet.record.target, "&PARENT");
    EXPECT_EQ(packet.record.command, ZEP_CMD_NONE);
    EXPECT_TRUE(packet.hasInner);
    // The failed expectation above does not end the loop, so a packet without an inner one is
    // skipped before its inner fields are read. Its report is then missing from the result as
    // well.
    if (!packet.hasInner) continue;
    const CCommandPacket& inner = packet.inner;
    EXPECT_STREQ(inner.target, "MORLAPEX");
    EXPECT_EQ(inner.command, ZEP_CMD_MORLAPEX_PROGRESS);
    // The data area holds two terminated texts, one behind the other. strnlen keeps the reads
    // inside the area even when a terminator is missing.
    std::string text(inner.data, strnlen(inner.data, ZEP_DATA_SIZE));
    const char* rest = inner.data + text.size() + 1;
    std::string detail(rest, strnlen(rest, ZEP_DATA_SIZE - text.size() - 1));
    // The 2 counts both terminators: "<NOCHANGE>" with the detail "first" uses 10 + 5 + 2 = 17
    // bytes. Everything after that has to be zero, so leftovers from an earlier report would show
    // up here.
    size_t used = text.size() + detail.size() + 2;
    EXPECT_EQ(std::string(inner.data + used, ZEP_DATA_SIZE - used), std::string(ZEP_DATA_SIZE - used, '\0'));
    reports.push_back({text, detail, static_cast<int>(inner.value), inner.status});
  }
  return reports;
}

void ExpectProgress(const std::vector<Progress>& expected) {
  std::vector<Progress> actual = RecordedProgress();
  // The sizes are checked first because the loop indexes both vectors. A mismatch leaves only this
  // helper; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("report " + std::to_string(k));
    EXPECT_EQ(actual[k].text, expected[k].text);
    EXPECT_EQ(actual[k].detail, expected[k].detail);
    EXPECT_EQ(actual[k].step, expected[k].step);
    EXPECT_EQ(actual[k].total, expected[k].total);
  }
}

std::vector<Progress> CategoryReportsOnly() {
  std::vector<Progress> reports;
  // The total is 14 although there are 13 categories, because the closing report counts as a step
  // of its own.
  for (int i = 1; i <= kSysInfoCategoryCount; ++i) reports.push_back({CategoryProgress(i), "", i, 14});
  reports.push_back({kFinished, kWorking, 14, 14});
  return reports;
}

std::vector<std::string> OpeningBanner() {
  return {kEquals43, "==== GET OLD STYLE SYSTEM INFORMATIONS ====", kEquals43};
}
std::vector<std::string> ClosingBanner() {
  // The title is the same as in the opening banner; only the END line tells the two apart.
  return {kEquals43, "==== GET OLD STYLE SYSTEM INFORMATIONS ====", "====                END                ====",
          kEquals43};
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

// The lines of one matching entry up to its "  Order" line.
std::vector<std::string> EntryHead(const std::string& dllName, const AddOnEntry& entry) {
  // A null order prints as "128", the default the library takes for a missing value. The name and
  // the description are appended as they are and must not be null.
  return {kHyphens56, "  DLL Name    : " + dllName, std::string("  Entry Point : ") + entry.entryName,
          std::string("  Description : ") + entry.description,
          std::string("  Order       : ") + (entry.order ? entry.order : "128")};
}

// These are literal log texts, spelling and indentation included. The data lines of a single
// record are indented by one blank more than those of an ENUM container, so the two sets cannot be
// exchanged.
const std::vector<std::string> kCalled = {"    CALL PROCIDURE TO GET INFORMATION...", "    RETURNED..."};
const std::vector<std::string> kSingleData = {"     DATA COMES...", "     FIN...", "  Success"};
const std::vector<std::string> kEnumData = {"    ENUM DATA COMES...", "    FIN...", "  Success"};

// The title occurs in both banners and the search finds the first one. One line is taken off to
// begin at the rule above it.
size_t OpeningLine() { return LineIndex("==== GET OLD STYLE SYSTEM INFORMATIONS ====") - 1; }

void ExpectItem(const SysInfoItem* item, uint32_t classId) {
  EXPECT_EQ(item->size, 28u);
  EXPECT_EQ(item->classId, classId);
  // The three words are OR-ed together, so one comparison shows that each of them is zero.
  EXPECT_EQ(item->reserved[0] | item->reserved[1] | item->reserved[2], 0u);
  EXPECT_NE(item->record, nullptr);
}

TEST(CategoryCollection, AllThirteenCategoriesFillTheirChainsWithReportsAndLogLines) {
  CAddOnRegistry registry;
  std::string path = AddOnPath("full");
  // The entries below hold plain pointers into these strings. Both vectors are therefore filled
  // completely before the first c_str() is taken, since growing them later could move the strings,
  // and they have to outlive the entries.
  std::vector<std::string> descriptions, orders;
  for (int i = 1; i <= kSysInfoCategoryCount; ++i) {
    descriptions.push_back("entry " + std::to_string(i));
    orders.push_back(std::to_string(i * 10));
  }
  std::vector<AddOnEntry> entries;
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    entries.push_back({kCategories[i].name, "GetSingle", descriptions[i].c_str(), "", orders[i].c_str()});
  }
  registry.AddLibrary("LIB", path.c_str(), entries);  // kept: it serves EventLog
  CCollectingModule module;
  RecordingParent::Reset();
  RecordingParent::SetHandler([](CCommandPacket*, CCommandPacket* reply) {
    FillReply(reply, 0, 0, nullptr, 0, "MORLAPEX");
    return 0;
  });

  CCommandPacket reply;
  // The command is sent directly instead of through CheckOld, to show that the header's address
  // comes back in the value of the reply.
  ASSERT_EQ(module.Module().Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", -1, kAllCategories), 0);
  const SysInfoResult* header = reinterpret_cast<const SysInfoResult*>(reply.value);
  ASSERT_NE(header, nullptr);

  // The size fits 4-byte fields and pointers: size, classId, next and three reserved words make 24
  // bytes, and thirteen chain heads add 52, which gives 76.
  EXPECT_EQ(header->size, 76u);
  EXPECT_EQ(header->classId, 0x10100000u);
  EXPECT_EQ(header->next, nullptr);
  EXPECT_EQ(header->reserved[0] | header->reserved[1] | header->reserved[2], 0u);
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    SCOPED_TRACE(kCategories[i].name);
    std::vector<const SysInfoItem*> items = Chain(header, i);
    ASSERT_EQ(items.size(), 1u);
    ExpectItem(items[0], kCategories[i].classId);
    const CSysInfoData* record = items[0]->record;
    EXPECT_STREQ(record->name, "single");
    EXPECT_EQ(std::string(record->value), std::to_string(i + 1));  // the entries ran in category order
    // The shift binds tighter than the OR. Disk, with i = 6, has order 70 (0x46) and gives
    // 0x46ABCDEF. The cast to unsigned is needed because the last order, 130, shifted by 24 does
    // not fit in a signed int.
    EXPECT_EQ(record->attributes, 0x00ABCDEFu | static_cast<uint32_t>((i + 1) * 10) << 24);
  }

  std::vector<Progress> progress;
  for (int i = 1; i <= kSysInfoCategoryCount; ++i) {
    progress.push_back({CategoryProgress(i), "", i, 14});
    // The description of an entry goes up as a detail report after the report of its category, so
    // two reports for each category and the closing one make 27.
    progress.push_back({"<NOCHANGE>", descriptions[i - 1], -1, -1});
  }
  progress.push_back({kFinished, kWorking, 14, 14});
  ExpectProgress(progress);

  std::vector<std::string> lines = OpeningBanner();
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    lines.push_back(kCategories[i].banner);
    lines.push_back("Extended SYSTEM INFORMATION DLL : START");
    // Each category walks the whole entry list and logs every class name, but only the matching
    // entry adds its block. There are no load or unload lines inside the block, because the
    // library has been loaded since registration.
    for (int k = 0; k < kSysInfoCategoryCount; ++k) {
      lines.push_back(std::string("  Entry Class : ") + kCategories[k].name);
      if (k != i) continue;
      Append(lines, EntryHead(path, entries[k]));
      Append(lines, kCalled);
      Append(lines, kSingleData);
      lines.push_back(kHyphens56);
    }
    lines.push_back("Extended SYSTEM INFORMATION DLL : END");
  }
  Append(lines, ClosingBanner());
  // ExpectLinesFrom returns the index behind the last line it matched. Equality with the number of
  // recorded lines shows that nothing was logged after the closing banner.
  EXPECT_EQ(ExpectLinesFrom(OpeningLine(), lines), RecordingParent::Lines().size());
}

// Only bits 16 to 28 select; the reports run through all categories whatever the mask.
TEST(CategoryCollection, MaskSelectsCategoriesByBits16To28) {
  // In 0x80210000, for example, bits 16 and 21 select categories 1 and 6, while bit 31 has no
  // effect. The rows that set only bits below 16 or above 28 select nothing.
  const struct {
    uint32_t mask;
    std::vector<int> selected;  // category numbers
  } rows[] = {{0, {}},          {0x80000000, {}},       {0x0000FFFF, {}}, {0xE0000000, {}},
              {0x00010000, {1}}, {0x80210000, {1, 6}}, {0x10000000, {13}}};
  CAddOnRegistry none;  // no library registered, whatever the machine has
  for (const auto& row : rows) {
    SCOPED_TRACE(Hex32(row.mask));
    // A new module for each row starts with empty chains, so no row sees what an earlier one
    // collected.
    CCollectingModule module;
    RecordingParent::Reset();
    SysInfoResult* header = module.CheckOld(row.mask);
    ASSERT_NE(header, nullptr);

    std::vector<std::string> lines = OpeningBanner();
    for (int i : row.selected) {
      // A selected category logs its banner and both frame lines even when no library is listed;
      // an unselected one logs nothing.
      Append(lines, {kCategories[i - 1].banner, "Extended SYSTEM INFORMATION DLL : START",
                     "Extended SYSTEM INFORMATION DLL : END"});
    }
    Append(lines, ClosingBanner());
    ExpectLinesFrom(OpeningLine(), lines);
    ExpectProgress(CategoryReportsOnly());
    for (int i = 0; i < kSysInfoCategoryCount; ++i) EXPECT_EQ(header->categories[i], nullptr);
  }
}

// ENUM containers give one item per child: in place for a kept library, copies for a released
// one. The container itself is never linked.
TEST(CategoryCollection, EnumContainersLinkTheirChildren) {
  CAddOnRegistry registry;
  std::string kept = AddOnPath("full");
  std::string released = AddOnPath("other");
  // The mask does not select EventLog. Its entry is there only to make library A a kept one, and
  // GetNull is not called.
  std::vector<AddOnEntry> keptEntries = {{"Printer", "GetEnum3", "three", "ENUM", "2"},
                                         {"Disk", "GetEnum0", "none", "ENUM", nullptr},
                                         {"EventLog", "GetNull"}};
  registry.AddLibrary("A", kept.c_str(), keptEntries);
  registry.AddLibrary("B", released.c_str(), {{"Printer", "GetEnum3", "three", "ENUM", "3"}});
  CCollectingModule module;

  SysInfoResult* header = module.CheckOld(kPrinter | 0x80400000);
  ASSERT_NE(header, nullptr);
  std::vector<const SysInfoItem*> items = Chain(header, kPrinterChain);
  // Three children come from each library, and those of A come first because it is listed first.
  ASSERT_EQ(items.size(), 6u);
  const CSysInfoData* container = ProbeRecord("full", "GetEnum3");
  POSITION pos = container->children.GetHeadPosition();
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    ExpectItem(items[k], kPrinter);
    const CSysInfoData* record = items[k]->record;
    // The child number starts again with the second library: k = 4 gives 4 % 3 + 1 = 2.
    uint32_t child = static_cast<uint32_t>(k % 3 + 1);
    // The first three items have to be the kept library's own children, so the position moves on
    // only here. The other three are copies and are compared by content.
    if (k < 3) {
      EXPECT_EQ(record, container->children.GetNext(pos));
    }
    EXPECT_EQ(std::string(record->name), "c" + std::to_string(child));
    // The entry's order goes into each child and not just into the container: for k = 4, child 2
    // with order 3 gives 0x03000002.
    EXPECT_EQ(record->attributes, child | (k < 3 ? 2u : 3u) << 24);
  }
  EXPECT_EQ(header->categories[6], nullptr) << "an empty container yields no item";

  size_t disk = LineIndex("<<<< GET DISK INFORMATION >>>>");
  std::vector<std::string> lines = {"<<<< GET DISK INFORMATION >>>>", "Extended SYSTEM INFORMATION DLL : START",
                                    "  Entry Class : Printer", "  Entry Class : Disk"};
  Append(lines, EntryHead(kept, keptEntries[1]));
  Append(lines, kCalled);
  // An empty container still counts as data and logs "Success"; only the chain shows that nothing
  // was linked.
  Append(lines, kEnumData);
  // The last "Printer" line is the entry of library B. Its class does not match Disk, so B is not
  // loaded for this category and leaves only its class name.
  Append(lines, {kHyphens56, "  Entry Class : EventLog", "  Entry Class : Printer",
                 "Extended SYSTEM INFORMATION DLL : END"});
  ExpectLinesFrom(disk, lines);
}

// A released library is loaded, started, stopped and freed around each of its entries.
TEST(CategoryCollection, ReleasedLibraryIsLoadedForEachEntry) {
  CAddOnRegistry registry;
  std::string path = AddOnPath("full");
  // The three entries stand for the three outcomes: a record, a name the library does not export,
  // and a call that returns no data. Only the first adds an item.
  std::vector<AddOnEntry> entries = {{"Printer", "GetSingle", "first", "", nullptr},
                                     {"Printer", "NoSuchEntry", "second", "", nullptr},
                                     {"Printer", "GetNull", "third", "", nullptr}};
  registry.AddLibrary("LIB", path.c_str(), entries);
  CCollectingModule module;

  SysInfoResult* header = module.CheckOld(kPrinter);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(Chain(header, kPrinterChain).size(), 1u);
  // One start at registration and one for each of the three entries, including the one that is not
  // found, since the library must be loaded before the name can be looked up.
  EXPECT_EQ(ProbeCount("full", "StartDLL"), 4);
  EXPECT_EQ(ProbeCount("full", "StopDLL"), 4);

  std::vector<std::string> lines = {"<<<< GET PRINTER INFORMATION >>>>", "Extended SYSTEM INFORMATION DLL : START"};
  const std::vector<std::string> outcomes[] = {
      {kCalled[0], kCalled[1], kSingleData[0], kSingleData[1], kSingleData[2]},
      {"  Failure : Entry point is not found"},
      {kCalled[0], kCalled[1], "  Failure : No data"}};
  for (size_t k = 0; k < entries.size(); ++k) {
    lines.push_back("  Entry Class : Printer");
    Append(lines, EntryHead(path, entries[k]));
    Append(lines, LoadLines(path));
    Append(lines, outcomes[k]);
    // The unload lines follow every outcome, so a failed entry does not leave the library loaded.
    Append(lines, UnloadLines(path));
    lines.push_back(kHyphens56);
  }
  lines.push_back("Extended SYSTEM INFORMATION DLL : END");
  ExpectLinesFrom(LineIndex("<<<< GET PRINTER INFORMATION >>>>"), lines);

  std::vector<Progress> progress = CategoryReportsOnly();
  // The first six reports are those of categories 1 to 6, so the details go in right behind the
  // printer's. "second" is missing because its entry point was not found, while "third" is
  // reported although its call returned no data.
  progress.insert(progress.begin() + 6, {{"<NOCHANGE>", "first", -1, -1}, {"<NOCHANGE>", "third", -1, -1}});
  ExpectProgress(progress);
}

TEST(CategoryCollection, EntryOrderTextsGoIntoTheTopByteOfTheAttributes) {
  // The text is read as a decimal number: leading white space and a sign are accepted, reading
  // stops at the first other character, and the result is held between 0 and 255. So "0255" is not
  // taken as octal, and "99999999999", too large for 32 bits, still ends at 255. An empty text
  // gives 0, unlike a missing value, which gives 128.
  const struct {
    const char* text;
    uint32_t order;
  } rows[] = {{"128", 128}, {"300", 255},   {"-5", 0},  {"abc", 0},         {" 12x", 12},
              {"+7", 7},    {"0255", 255}, {"", 0},    {"99999999999", 255}, {"\t-0", 0}};
  // This entry is never called with a printer mask; its class keeps the library loaded, so all the
  // rows run on a single start.
  std::vector<AddOnEntry> entries = {{"EventLog", "GetNull"}};
  for (const auto& row : rows) entries.push_back({"Printer", "GetSingle", "", "", row.text});
  CAddOnRegistry registry;
  registry.AddLibrary("LIB", AddOnPath("full").c_str(), entries);
  CCollectingModule module;

  SysInfoResult* header = module.CheckOld(kPrinter);
  ASSERT_NE(header, nullptr);
  std::vector<const SysInfoItem*> items = Chain(header, kPrinterChain);
  ASSERT_EQ(items.size(), sizeof(rows) / sizeof(rows[0]));
  for (size_t k = 0; k < items.size(); ++k) {
    SCOPED_TRACE(std::string("\"") + rows[k].text + "\"");
    // Order "300" is cut to 255 and gives 0xFFABCDEF; the low 24 bits are the same in every row.
    EXPECT_EQ(items[k]->record->attributes, 0x00ABCDEFu | rows[k].order << 24);
  }
}

// Entries run in the order of the library list, whatever their order values.
TEST(CategoryCollection, LibrariesRunInListOrder) {
  CAddOnRegistry registry;
  // A has the higher order, 200 against 1, and still comes first, so the value does not sort
  // anything here.
  registry.AddLibrary("A", AddOnPath("full").c_str(), {{"Printer", "GetSingle", "", "", "200"}});
  registry.AddLibrary("B", AddOnPath("other").c_str(), {{"Printer", "GetEnum3", "", "ENUM", "1"}});
  CCollectingModule module;

  SysInfoResult* header = module.CheckOld(kPrinter);
  ASSERT_NE(header, nullptr);
  std::vector<const SysInfoItem*> items = Chain(header, kPrinterChain);
  ASSERT_EQ(items.size(), 4u);
  const char* names[] = {"single", "c1", "c2", "c3"};
  for (size_t k = 0; k < items.size(); ++k) EXPECT_STREQ(items[k]->record->name, names[k]);
}

// An empty wrapper around one record is copied as that record alone; a kept library's wrapper
// is linked as it is.
TEST(CategoryCollection, EmptyWrapperCollapsesOnlyInCopies) {
  CAddOnRegistry registry;
  registry.AddLibrary("A", AddOnPath("full").c_str(), {{"Printer", "GetWrapper"}, {"EventLog", "GetNull"}});
  registry.AddLibrary("B", AddOnPath("other").c_str(), {{"Printer", "GetWrapper"}});
  CCollectingModule module;

  SysInfoResult* header = module.CheckOld(kPrinter);
  ASSERT_NE(header, nullptr);
  std::vector<const SysInfoItem*> items = Chain(header, kPrinterChain);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->record, ProbeRecord("full", "GetWrapper"));
  EXPECT_STREQ(items[0]->record->name, "");
  // The default order of 128 is written to the wrapper itself; its only child stays below it.
  EXPECT_EQ(items[0]->record->attributes, 0x80000000u);
  EXPECT_EQ(items[0]->record->children.GetCount(), 1);
  const CSysInfoData* copy = items[1]->record;
  EXPECT_STREQ(copy->name, "inner");
  EXPECT_STREQ(copy->value, "i");
  // In the copy the order lands on the inner record, which keeps its own low bits: 128 << 24 | 5
  // is 0x80000005.
  EXPECT_EQ(copy->attributes, 0x80000005u);
  EXPECT_EQ(copy->children.GetCount(), 0);
}

TEST(CategoryCollection, ClassNamesCompareCaseSensitively) {
  CAddOnRegistry registry;
  registry.AddLibrary("LIB", AddOnPath("full").c_str(), {{"windows", "GetSingle"}, {"Windows ", "GetSingle"}});
  CCollectingModule module;

  SysInfoResult* header = module.CheckOld(0x80010000);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->categories[0], nullptr);
  // An entry whose class does not match is not called at all, so the log has only its class name.
  EXPECT_EQ(ProbeCount("full", "GetSingle"), 0);
  ExpectLinesFrom(LineIndex("<<<< GET WINDOWS INFORMATION >>>>"),
                  {"<<<< GET WINDOWS INFORMATION >>>>", "Extended SYSTEM INFORMATION DLL : START",
                   "  Entry Class : windows", "  Entry Class : Windows ", "Extended SYSTEM INFORMATION DLL : END"});
}

// A second collection before CLEAR registers every library again and appends behind the items
// of the first; the chains read the same as walking them from the head.
TEST(CategoryCollection, SecondCollectionAppendsBehindTheFirst) {
  CAddOnRegistry registry;
  registry.AddLibrary("A", AddOnPath("full").c_str(), {{"Printer", "GetEnum3", "", "ENUM"}, {"EventLog", "GetNull"}});
  registry.AddLibrary("B", AddOnPath("other").c_str(), {{"Printer", "GetSingle"}});
  CCollectingModule module;

  SysInfoResult* header = module.CheckOld(kPrinter);
  ASSERT_NE(header, nullptr);
  std::vector<const SysInfoItem*> first = Chain(header, kPrinterChain);
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(module.CheckOld(kPrinter), header);
  std::vector<const SysInfoItem*> both = Chain(header, kPrinterChain);
  // Each library is listed twice now: 3 + 1 for each of the two records of each library.
  ASSERT_EQ(both.size(), 12u);
  // The same addresses as before show that the second collection leaves the existing items where
  // they are and only adds behind them.
  for (size_t k = 0; k < first.size(); ++k) EXPECT_EQ(both[k], first[k]);
  // The first four names come from the first collection. By the second one the list reads A, B, A,
  // B, which adds the same four names twice.
  const char* names[] = {"c1", "c2", "c3", "single", "c1", "c2", "c3", "single", "c1", "c2", "c3", "single"};
  for (size_t k = 0; k < both.size(); ++k) {
    ExpectItem(both[k], kPrinter);
    EXPECT_STREQ(both[k]->record->name, names[k]);
  }
  // The kept library is started once for each registration. The entries add no further starts.
  EXPECT_EQ(ProbeCount("full", "StartDLL"), 2);
  RecordingParent::Reset();
  module.Clear();
  // Two libraries listed twice make four, the released one included although it is no longer
  // loaded.
  LineIndex("Total 4 DLL(s) was unloaded!");
  EXPECT_EQ(ProbeCount("full", "StopDLL"), 2);
}

// With VELDRASK_PAUSE_MS unset the collection pauses 500 ms before the reports and before each
// selected category; its duration is recorded, not asserted.
TEST(CategoryCollection, DefaultPausesRun) {
  CAddOnRegistry registry;
  registry.AddLibrary("LIB", AddOnPath("full").c_str(), {{"Windows", "GetSingle"}});
  CCollectingModule module;
  char saved[32] = "";
  GetEnvironmentVariableA("VELDRASK_PAUSE_MS", saved, sizeof(saved));
  // A null value removes the variable, which is what makes the collection use its default pause.
  // The old text was saved above; it stays empty if the variable was not set.
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", nullptr);

  ULONGLONG start = GetTickCount64();
  // The mask selects one category, so two pauses of 500 ms run: one before the reports and one
  // before Windows.
  SysInfoResult* header = module.CheckOld(0x80010000);
  ULONGLONG elapsed = GetTickCount64() - start;
  // The variable is put back before the assertion below, which could end the test early and leave
  // the later tests with the long pauses. An empty saved text removes it again instead of setting
  // it to nothing.
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", saved[0] ? saved : nullptr);

  ASSERT_NE(header, nullptr);
  EXPECT_EQ(Chain(header, 0).size(), 1u);
  ::testing::Test::RecordProperty("collection_ms_with_two_default_pauses", static_cast<int>(elapsed));
}

}  // namespace
