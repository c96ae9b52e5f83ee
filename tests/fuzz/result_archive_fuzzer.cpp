// A result archive as dump and diff read it: any bytes. What the reader takes walks whole, and
// written again in the archive form it reads back as the same result.
#include <string>

#include "FuzzInput.h"
#include "host/output/ArchiveCursor.h"
#include "host/output/ArchiveForm.h"
#include "host/output/LittleEndian.h"

namespace {

// Both counts come from the vectors themselves and stand before their items. The identity is
// written unconditionally, so the caller first turns away results without one.
std::string Written(const CollectedResult& result) {
  std::string bytes(kArchiveMagic, sizeof(kArchiveMagic));
  AppendArchiveIdentity(&bytes, result.identity, static_cast<uint32_t>(result.categories.size()));
  for (const CollectedCategory& category : result.categories) AppendArchivedCategory(category, &bytes);
  AppendLittleEndian32(&bytes, static_cast<uint32_t>(result.entries.size()));
  for (const EntryRow& row : result.entries) AppendArchivedEntry(row, &bytes);
  return bytes;
}

// Categories must match in order and their records byte for byte; of the entries only the number
// is compared.
bool SameCategories(const CollectedResult& a, const CollectedResult& b) {
  if (a.categories.size() != b.categories.size()) return false;
  for (size_t i = 0; i < a.categories.size(); ++i) {
    const CollectedCategory& x = a.categories[i];
    const CollectedCategory& y = b.categories[i];
    if (x.name != y.name || x.classId != y.classId || x.recordCount != y.recordCount || x.records != y.records) {
      return false;
    }
  }
  return a.entries.size() == b.entries.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CollectedResult result;
  std::string error;
  // A refusal is a normal end for arbitrary bytes, but it must come with an error text.
  if (!ParseResultArchive(reinterpret_cast<const char*>(data), size, "input", &result, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  // The parser's record count must fit the bytes it stored: the walk has to succeed for every
  // category taken.
  for (const CollectedCategory& category : result.categories) {
    FUZZ_CHECK(WalkArchivedRecords(category.records, category.recordCount, [](const ArchivedRecord&, size_t) {},
                                   [](size_t) {}));
  }
  if (!result.hasIdentity) return 0;  // version 1 is read, never written
  // The bytes may differ from the input, so the parsed results are compared. Since the first parse
  // succeeded, a refusal of the rewritten archive is itself a finding.
  std::string again = Written(result);
  CollectedResult reread;
  FUZZ_CHECK(ParseResultArchive(again.data(), again.size(), "written", &reread, &error));
  FUZZ_CHECK(SameCategories(result, reread));
  return 0;
}
