/*
 * Writes the parts of a result as archive bytes and reads a whole archive back into a
 * CollectedResult. The Append functions add to a byte string; the Read functions take the same
 * fields in the same order from a CArchiveCursor, so a change to one side needs the matching
 * change to the other. ParseResultArchive checks the magic and the version, then reads identity,
 * categories and entries through one shared cursor, whose fault picks the error text. Records stay
 * in their archive form here: they are measured and copied, not turned into objects.
 */
#include "host/output/ArchiveForm.h"

#include <string.h>

#include "host/output/ArchiveCursor.h"
#include "host/output/LittleEndian.h"

const char kArchiveMagic[8] = {'V', 'L', 'D', 'K', 'A', 'R', 'C', 'H'};

namespace {

const uint32_t kLinkedFlag = 1;

// The words are joined as unsigned numbers, so a high word with its top bit set is not shifted as
// a signed value. Low 1 and high 1 give 4294967297.
bool GetMicroseconds(CArchiveCursor& in, int64_t* microseconds) {
  uint32_t low = 0, high = 0;
  if (!in.Word(&low) || !in.Word(&high)) return false;
  *microseconds = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  return true;
}

// Adding 0.5 before the cast cuts off the fraction rounds to the nearest microsecond: 2.0006 ms is
// 2000.6, then 2001.1, then 2001. That holds for values from 0 up; AppendArchiveMicroseconds
// writes negative results as 0.
int64_t ToMicroseconds(double milliseconds) { return static_cast<int64_t>(milliseconds * 1000.0 + 0.5); }

// Version 2 has no machine identity.
bool ReadIdentity(CArchiveCursor& in, uint32_t version, ResultIdentity* identity) {
  // The order of these calls is the layout, and && stops at the first value that is missing,
  // leaving the later fields as they were.
  return in.String(&identity->machine) && (version < 3 || in.String(&identity->machineId)) &&
         in.String(&identity->collectedAt) && GetMicroseconds(in, &identity->durationMicroseconds) &&
         in.String(&identity->moduleName) && in.String(&identity->moduleVersion) &&
         in.String(&identity->moduleDescription) && in.String(&identity->hostVersion) &&
         in.Word(&identity->codePage);
}

// Takes category's records, as many as it announces, from in.
bool ReadRecords(CArchiveCursor& in, CollectedCategory* category) {
  // recordCount counts top records, and the children lie between them without a total size in
  // front. Walking over them is how the end is found; the bytes passed are then copied in one
  // piece.
  size_t start = in.Offset();
  if (!in.SkipRecords(category->recordCount)) return false;
  category->records.assign(in.Data() + start, in.Offset() - start);
  return true;
}

// Version 1 has no flags: its categories were linked, a child's answer ("class 0x...") not.
bool ReadVersion1Category(CArchiveCursor& in, CollectedCategory* category) {
  if (!in.String(&category->name) || !in.Word(&category->classId) || !in.Word(&category->recordCount)) return false;
  category->linked = category->name.compare(0, 6, "class ") != 0;
  return ReadRecords(in, category);
}

}  // namespace

void AppendArchiveString(std::string* bytes, const std::string& text) {
  uint32_t length = static_cast<uint32_t>(text.size());
  // Length 254 takes one byte, 255 becomes FF FF 00, and 65534 already takes the 7-byte form.
  // 0xFFFF in the two bytes announces the longer form, so it cannot stand for a length there.
  if (length < 0xFF) {
    bytes->push_back(static_cast<char>(length));
  } else if (length < 0xFFFE) {
    bytes->push_back('\xFF');
    AppendLittleEndian(bytes, length, 2);
  } else {
    bytes->append(3, '\xFF');
    AppendLittleEndian32(bytes, length);
  }
  bytes->append(text);
}

void AppendArchiveMicroseconds(std::string* bytes, int64_t microseconds) {
  AppendLittleEndian(bytes, microseconds < 0 ? 0 : static_cast<uint64_t>(microseconds), 8);
}

void AppendArchiveIdentity(std::string* bytes, const ResultIdentity& identity, uint32_t categoryCount) {
  // ParseResultArchive reads this version and the closing count itself and leaves what lies
  // between to ReadIdentity. A field added here makes older archives unreadable unless
  // ReadIdentity skips it for their version, as it does for machineId.
  AppendLittleEndian32(bytes, kResultFormatVersion);
  AppendArchiveString(bytes, identity.machine);
  AppendArchiveString(bytes, identity.machineId);
  AppendArchiveString(bytes, identity.collectedAt);
  AppendArchiveMicroseconds(bytes, identity.durationMicroseconds);
  AppendArchiveString(bytes, identity.moduleName);
  AppendArchiveString(bytes, identity.moduleVersion);
  AppendArchiveString(bytes, identity.moduleDescription);
  AppendArchiveString(bytes, identity.hostVersion);
  AppendLittleEndian32(bytes, identity.codePage);
  AppendLittleEndian32(bytes, categoryCount);
}

void AppendArchivedCategoryHeading(std::string* bytes, const CollectedCategory& category) {
  AppendArchiveString(bytes, category.name);
  AppendLittleEndian32(bytes, category.classId);
  AppendLittleEndian32(bytes, category.linked ? kLinkedFlag : 0);
  AppendLittleEndian32(bytes, category.recordCount);
}

void AppendArchivedCategory(const CollectedCategory& category, std::string* bytes) {
  AppendArchivedCategoryHeading(bytes, category);
  bytes->append(category.records);
}

bool ReadArchivedCategory(CArchiveCursor& in, CollectedCategory* category) {
  uint32_t flags = 0;
  if (!in.String(&category->name) || !in.Word(&category->classId) || !in.Word(&flags) ||
      !in.Word(&category->recordCount)) {
    return false;
  }
  // Other flag bits are ignored, so they do not make a category unreadable.
  category->linked = (flags & kLinkedFlag) != 0;
  return ReadRecords(in, category);
}

void AppendArchivedEntry(const EntryRow& row, std::string* bytes) {
  AppendArchiveString(bytes, row.category);
  AppendArchiveString(bytes, row.library);
  AppendArchiveString(bytes, row.entry);
  AppendArchiveString(bytes, row.description);
  AppendArchiveString(bytes, row.outcome);
  // A negative number survives the trip: -1 is stored as FFFFFFFF, and ReadArchivedEntry casts it
  // back to -1.
  AppendLittleEndian32(bytes, static_cast<uint32_t>(static_cast<int32_t>(row.records)));
  AppendArchiveMicroseconds(bytes, ToMicroseconds(row.milliseconds));
  AppendArchiveMicroseconds(bytes, ToMicroseconds(row.recordMilliseconds));
}

bool ReadArchivedEntry(CArchiveCursor& in, EntryRow* row) {
  uint32_t records = 0;
  int64_t own = 0, copying = 0;
  if (!in.String(&row->category) || !in.String(&row->library) || !in.String(&row->entry) ||
      !in.String(&row->description) || !in.String(&row->outcome) || !in.Word(&records) ||
      !GetMicroseconds(in, &own) || !GetMicroseconds(in, &copying)) {
    return false;
  }
  row->records = static_cast<int32_t>(records);
  // The archive holds whole microseconds, so 1500 comes back as 1.5 ms and anything finer was lost
  // in writing.
  row->milliseconds = static_cast<double>(own) / 1000.0;
  row->recordMilliseconds = static_cast<double>(copying) / 1000.0;
  return true;
}

bool ParseResultArchive(const char* bytes, size_t size, const std::string& name, CollectedResult* result,
                        std::string* error) {
  if (size < sizeof(kArchiveMagic) || memcmp(bytes, kArchiveMagic, sizeof(kArchiveMagic)) != 0) {
    *error = name + " is not a result archive of veldrask-host";
    return false;
  }
  CArchiveCursor in(bytes + sizeof(kArchiveMagic), size - sizeof(kArchiveMagic));
  uint32_t version = 0, count = 0;
  // From here on, whole turns false at the first value that cannot be read, and the later steps
  // are skipped until the shared error exit. The result is filled along the way and not cleared,
  // so after a failure it may hold the parts read before it.
  bool whole = in.Word(&version);
  if (whole && (version < 1 || version > kResultFormatVersion)) {
    *error = name + " is a result archive of version " + std::to_string(version) + ", which this program " +
             "does not read (it reads versions 1 to " + std::to_string(kResultFormatVersion) + ")";
    return false;
  }
  // A version 1 archive goes straight from the version to the number of categories, and
  // hasIdentity is left as the caller set it.
  if (whole && version >= 2) result->hasIdentity = whole = ReadIdentity(in, version, &result->identity);
  whole = whole && in.Word(&count);
  // The count comes from the file and is not used to reserve memory. One that is too high ends the
  // loop at the first category the bytes do not hold.
  for (uint32_t i = 0; whole && i < count; ++i) {
    CollectedCategory category;
    whole = version == 1 ? ReadVersion1Category(in, &category) : ReadArchivedCategory(in, &category);
    if (whole) result->categories.push_back(std::move(category));
  }
  if (whole && version >= 2) {
    // count is used again, now for the entries, which follow the last category from version 2 on.
    result->hasEntries = whole = in.Word(&count);
    for (uint32_t i = 0; whole && i < count; ++i) {
      EntryRow row;
      whole = ReadArchivedEntry(in, &row);
      if (whole) result->entries.push_back(row);
    }
  }
  if (!whole) {
    *error = name + (in.Fault() == ArchiveFault::kImpossible ? " holds a value that no archive holds"
                                                              : " ends inside a record (the archive is cut short)");
    return false;
  }
  if (!in.AtEnd()) {
    *error = name + " holds more bytes after its last category";
    return false;
  }
  return true;
}
