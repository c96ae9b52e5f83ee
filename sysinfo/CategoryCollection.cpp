/*
 * Gathers system information by running the registered entries of add-on libraries, category by
 * category, and linking the records they return into the result's chains. CollectOldStyleInfo
 * walks the category table and calls CollectCategory for the categories its mask selects. That
 * function searches the library list for matching entries, loads a library when needed and hands
 * the entry to RunEntry, which calls the procedure and passes its data to LinkRecords. A library's
 * unloadAfterUse flag governs both ends of this path: its records are cloned before the library is
 * unloaded, while those of a library that stays loaded are linked in place.
 */
#include "sysinfo/CategoryCollection.h"

#include <stdio.h>

#include "core/LogForwarding.h"
#include "exports/ReportProgress.h"
#include "sysinfo/CollectionPause.h"
#include "veldrask/EntryOrder.h"
#include "sysinfo/ExInfoDllList.h"
#include "sysinfo/ResultHeader.h"
#include "veldrask/AddOn.h"
#include "veldrask/SysInfoData.h"

namespace {
const char kEquals43[] = "===========================================";
const char kCross37[] = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
const char kHyphens56[] = "--------------------------------------------------------";

// Progress and banner of each category, in the order of the category table.
struct CategoryTexts {
  const char* progressName;  // Shift-JIS
  const char* banner;
};
// Indexed by category number less one, in step with kSysInfoCategories: a row moved in only one of
// the tables would put the wrong name and banner on a category.
const CategoryTexts kCategoryTexts[kSysInfoCategoryCount] = {
    {"Windows", "<<<< GET WINDOWS INFORMATION >>>>"},
    {"\x83\x52\x83\x93\x83\x73\x83\x85\x81\x5B\x83\x5E", "<<<< GET COMPUTER INFORMATION >>>>"},  // コンピュータ
    {"\x83\x56\x83\x58\x83\x65\x83\x80\x83\x74\x83\x40\x83\x43\x83\x8B",  // システムファイル
     "<<<< GET SYSTEM FILE INFORMATION >>>>"},
    {"\x83\x43\x83\x78\x83\x93\x83\x67\x83\x8D\x83\x4F", "<<<< GET EVENT LOG INFORMATION >>>>"},  // イベントログ
    {"\x83\x8C\x83\x57\x83\x58\x83\x67\x83\x8A", "<<<< GET REGISTRY INFORMATION >>>>"},  // レジストリ
    {"\x83\x76\x83\x8A\x83\x93\x83\x5E", "<<<< GET PRINTER INFORMATION >>>>"},  // プリンタ
    {"\x83\x66\x83\x42\x83\x58\x83\x4E", "<<<< GET DISK INFORMATION >>>>"},  // ディスク
    {"\x83\x66\x83\x42\x83\x58\x83\x76\x83\x8C\x83\x43", "<<<< GET DISPLAY INFORMATION >>>>"},  // ディスプレイ
    {"\x83\x6C\x83\x62\x83\x67\x83\x8F\x81\x5B\x83\x4E", "<<<< GET NETWORK INFORMATION >>>>"},  // ネットワーク
    {"\x83\x82\x83\x66\x83\x80", "<<<< GET MODEM INFORMATION >>>>"},  // モデム
    {"\x83\x41\x83\x76\x83\x8A\x83\x50\x81\x5B\x83\x56\x83\x87\x83\x93",  // アプリケーション
     "<<<< GET APPLICATIONS INFORMATION >>>>"},
    {"\x90\xDD\x92\xE8\x81\x45\x83\x8D\x83\x4F\x83\x74\x83\x40\x83\x43\x83\x8B",  // 設定・ログファイル
     "<<<< GET SETTING/LOG FILES INFORMATION >>>>"},
    {"\x82\xBB\x82\xCC\x91\xBC", "<<<< GET MISC INFORMATION >>>>"},  // その他
};

// "システム情報取得中 - %d/13(%s)": acquiring system information - number/13 (name).
const char kProgressFormat[] =
    "\x83\x56\x83\x58\x83\x65\x83\x80\x8F\xEE\x95\xF1\x8E\xE6\x93\xBE\x92\x86 - %d/13(%s)";
const char kProgressUnchanged[] = "<NOCHANGE>";
const char kProgressFinished[] = "\x8F\x49\x97\xB9";                  // 終了
const char kProgressWorking[] = "\x8F\x88\x97\x9D\x92\x86...";        // 処理中...
// One more than the 13 categories, because a category reports its number before its work starts:
// the last one shows 13 of 14, and only the closing report reaches 14 of 14.
const int kProgressTotal = 14;

// Bit 15 + i of the mask selects category i (from 1).
bool IsSelected(uint32_t mask, int i) { return (mask >> (15 + i) & 1u) != 0; }

// Links the records that one entry returned: the children of an "ENUM" container, else the
// record itself; copies of them when the library is released after use.
void LinkRecords(CSysInfoState& state, const CExInfoDll& dll, const CString& entryType, CSysInfoData* data,
                 SysInfoItem** head, uint32_t classId, uint32_t orderBits) {
  // The caller unloads such a library right after the entry has run, and its records may go with
  // it, so the result needs copies of its own.
  bool copy = dll.unloadAfterUse != FALSE;
  auto link = [&](CSysInfoData* record) {
    if (record == nullptr) return;  // an item never links a null record
    CSysInfoData* linked = copy ? record->Clone() : record;
    // OR keeps the attribute bits that the library set. Without a copy this writes into the
    // library's own record.
    linked->attributes |= orderBits;
    AppendResultItem(state, head, classId, linked, copy);
  };
  // The container itself is not linked, and an empty one adds nothing. Any type other than exactly
  // "ENUM", an empty one included, is treated as a single record.
  if (entryType == "ENUM") {
    Log("    ENUM DATA COMES...");
    for (POSITION pos = data->children.GetHeadPosition(); pos != nullptr;) {
      link(static_cast<CSysInfoData*>(data->children.GetNext(pos)));
    }
    Log("    FIN...");
  } else {
    Log("     DATA COMES...");
    link(data);
    Log("     FIN...");
  }
}

// Runs entry k of a loaded library; 1 when its procedure returned data.
int RunEntry(CSysInfoState& state, CExInfoDll& dll, int k, SysInfoItem** head, uint32_t classId) {
  uint32_t orderBits = EntryOrderBits(ParseEntryOrder(dll.entryOrders[k]));
  FARPROC proc = dll.module.Lookup(dll.entryNames[k]);
  if (proc == nullptr) {
    Log("  Failure : Entry point is not found");
    return 0;
  }
  ReportProgress(kProgressUnchanged, dll.entryDescriptions[k], -1, -1);
  Log("    CALL PROCIDURE TO GET INFORMATION...");
  // The returned tree is not deleted here, whether it was cloned or linked in place.
  CSysInfoData* data = reinterpret_cast<ExInfoProc>(proc)();
  Log("    RETURNED...");
  if (data == nullptr) {
    Log("  Failure : No data");
    return 0;
  }
  LinkRecords(state, dll, dll.entryTypes[k], data, head, classId, orderBits);
  Log("  Success");
  // Tells only that the procedure returned a record: an "ENUM" container without children counts
  // as well.
  return 1;
}

}  // namespace

void CollectOldStyleInfo(CSysInfoState& state, uint32_t mask) {
  SysInfoResult* header = state.resultHeader;
  if (header == nullptr) {
    Log(kCross37);
    Log("XXXX NOT GET SYSTEM INFORMATIONS XXXX");
    Log(kCross37);
    return;
  }
  Log(kEquals43);
  Log("==== GET OLD STYLE SYSTEM INFORMATIONS ====");
  Log(kEquals43);
  PauseCollection();
  for (int i = 1; i <= kSysInfoCategoryCount; ++i) {
    const CategoryTexts& texts = kCategoryTexts[i - 1];
    char progress[128];
    snprintf(progress, sizeof(progress), kProgressFormat, i, texts.progressName);
    // Reported before the mask is checked, so the progress also advances over categories that are
    // not selected.
    ReportProgress(progress, "", i, kProgressTotal);
    if (!IsSelected(mask, i)) continue;
    Log(texts.banner);
    const SysInfoCategory& category = kSysInfoCategories[i - 1];
    CollectCategory(state, category.name, &header->categories[i - 1], category.classId);
  }
  ReportProgress(kProgressFinished, kProgressWorking, kProgressTotal, kProgressTotal);
  Log(kEquals43);
  Log("==== GET OLD STYLE SYSTEM INFORMATIONS ====");
  Log("====                END                ====");
  Log(kEquals43);
}

// Returns 1 when at least one matching entry returned data, even if others failed. Items join the
// chain in the order of the library list and then of the entries within a library; the entry order
// is only marked in the attributes, not sorted by here.
int CollectCategory(CSysInfoState& state, const char* categoryName, SysInfoItem** head, uint32_t classId) {
  int result = 0;
  PauseCollection();
  Log("Extended SYSTEM INFORMATION DLL : START");
  const CExInfoDllList& list = state.exInfoDlls;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
    CExInfoDll& dll = *list.GetNext(pos);
    // The entry arrays run in parallel, so k picks the class, name, type, description and order of
    // the same entry.
    for (int k = 0; k < dll.entryClasses.GetSize(); ++k) {
      LogF("  Entry Class : %s", (const char*)dll.entryClasses[k]);
      if (dll.entryClasses[k] != categoryName) continue;
      Log(kHyphens56);
      LogF("  DLL Name    : %s", (const char*)dll.dllName);
      LogF("  Entry Point : %s", (const char*)dll.entryNames[k]);
      LogF("  Description : %s", (const char*)dll.entryDescriptions[k]);
      LogF("  Order       : %s", (const char*)dll.entryOrders[k]);
      // A library that stays loaded is found loaded here. One that is unloaded after use is loaded
      // again for each matching entry, so two entries in one category mean two loads.
      if (!dll.module.IsLoaded()) dll.LoadExDll();
      // A failed load skips just this entry; the next matching entry of the library tries to load
      // it again.
      if (dll.module.IsLoaded()) {
        if (RunEntry(state, dll, k, head, classId) == 1) result = 1;
        // Must follow RunEntry, which has to finish cloning the records while the library is still
        // loaded.
        if (dll.unloadAfterUse) dll.UnloadExDll();
      }
      Log(kHyphens56);
    }
  }
  Log("Extended SYSTEM INFORMATION DLL : END");
  return result;
}
