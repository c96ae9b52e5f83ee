// Records in their archive form: any bytes, given in any parts to the grammar check, walked by
// the record walker and skipped by the cursor. The three must agree: bytes the check takes as N
// whole top records walk as N records to their end, every record entered once and every
// record with children left once; bytes it does not take whole never walk to their end.
//
// Input: one byte that chooses the parts the bytes arrive in, then the bytes.
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "host/output/ArchiveCursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t selector = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CRecordGrammarCheck check;
  bool possible = true;
  for (size_t given = 0; given < bytes.size() && possible;) {
    given += PartLength(selector, bytes.size() - given);
    selector = static_cast<uint8_t>(selector * 31 + 7);
    possible = check.Take(bytes.data(), given);
  }
  if (!possible) return 0;
  uint64_t entered = 0, left = 0, withChildren = 0;
  std::vector<size_t> depths;
  bool walked = WalkArchivedRecords(
      bytes, check.TopRecords(),
      [&](const ArchivedRecord& record, size_t depth) {
        ++entered;
        FUZZ_CHECK(record.name >= bytes.data() && record.name + record.nameLength <= bytes.data() + bytes.size());
        FUZZ_CHECK(record.value >= bytes.data() && record.value + record.valueLength <= bytes.data() + bytes.size());
        if (record.childCount > 0) {
          ++withChildren;
          depths.push_back(depth);
        }
      },
      [&](size_t depth) {
        ++left;
        FUZZ_CHECK(!depths.empty() && depths.back() == depth);
        depths.pop_back();
      });
  CArchiveCursor cursor(bytes);
  bool skipped = cursor.SkipRecords(check.TopRecords());
  FUZZ_CHECK(skipped);
  if (check.Whole()) {
    FUZZ_CHECK(walked);
    FUZZ_CHECK(cursor.AtEnd());
    FUZZ_CHECK(entered == check.Records());
    FUZZ_CHECK(left == withChildren);
  } else {
    FUZZ_CHECK(!walked);
  }
  return 0;
}
