/*
 * Turns the structures of the protocol into bytes and back. Encoders chain fields onto a
 * CFrameWriter, whose Frame puts type and length in front; the step, step end and crash decoders
 * take the payload without that header and read the fields in the same order. A failed read makes
 * all later reads of a CFrameReader fail, so decoders read straight through and ask Done once at
 * the end. The crash frame is the exception on the writing side: it is stored directly into a
 * caller's buffer.
 */
#include "host/worker/WorkerProtocol.h"

#include <string.h>

#include "host/output/LittleEndian.h"

namespace {

// A text field's bytes at most.
uint32_t TextField(uint32_t limit) { return 4 + limit; }

// 16 bytes of integers and two texts of at most 4 + 1024 bytes: 16 + 2 * 1028 = 2072.
const uint32_t kStepBeginPayload = 4 * 4 + 2 * TextField(kMaxFrameText);
const uint32_t kStepEndPayload = 4 + 2 * TextField(kMaxFrameText) + 2 * 8;
// 24 bytes of fixed fields and two texts: 24 + 2056 = 2080. With the 8-byte header that is 2088,
// which fits into kCrashFrameSize, 2096. A field added to the crash frame has to be counted in
// both.
const uint32_t kCrashPayload = 3 * 4 + 8 + 4 + 2 * TextField(kMaxFrameText);
const uint32_t kCheckDonePayload = 1 << 20;

struct FrameTypeRow {
  FrameType type;
  const char* name;
  uint32_t maxPayload;
};

// A frame type counts as known only if it has a row here, so a new FrameType needs one, with a
// limit that covers the longest payload its encoder can build.
const FrameTypeRow kFrameTypes[] = {
    {FrameType::kLog, "log", 8 + TextField(kMaxLogSource) + TextField(kMaxLogText)},
    {FrameType::kProgress, "progress", 2 * 4 + 2 * TextField(kMaxFrameText)},
    {FrameType::kNote, "note", TextField(kMaxNoteText)},
    {FrameType::kModule, "module", 3 * TextField(kMaxFrameText)},
    {FrameType::kStepBegin, "step begin", kStepBeginPayload},
    {FrameType::kStepEnd, "step end", kStepEndPayload},
    {FrameType::kEntryRecords, "entry records", 2 * 4 + 8},
    {FrameType::kChildCategory, "child category", TextField(kMaxFrameText) + 3 * 4 + 8},
    {FrameType::kRecords, "records", kMaxRecordsPart},
    {FrameType::kCategoryDone, "category done", 4},
    {FrameType::kCollected, "collected", 4 + TextField(kMaxFrameText)},
    {FrameType::kReleased, "released", 0},
    {FrameType::kCrash, "crash", kCrashPayload},
    {FrameType::kCheckStep, "check step", 4 + TextField(kMaxFrameText)},
    {FrameType::kCheckDone, "check done", kCheckDonePayload},
};

// Takes the raw number, because a type read from the channel may match no enumerator; null then.
const FrameTypeRow* RowOf(uint32_t type) {
  for (const FrameTypeRow& row : kFrameTypes) {
    if (static_cast<uint32_t>(row.type) == type) return &row;
  }
  return nullptr;
}

// Indexed by the value of StepKind, so the order has to follow the enum.
const char* const kStepKindNames[kStepKindCount] = {"idle",       "INIT",     "registration", "entry",
                                                    "child call", "new-style CHECK", "CLEAR",  "FIN"};

// Appends a text field of at most limit bytes to a fixed buffer; returns the bytes written.
size_t PutFixedText(char* out, const char* text, uint32_t limit) {
  // strnlen looks at no more than limit bytes, so a long text is cut without being scanned to its
  // end. Null is written as an empty text: a length of 0 and nothing after it.
  size_t length = text == nullptr ? 0 : strnlen(text, limit);
  StoreLittleEndian(out, length, 4);
  if (length > 0) memcpy(out + 4, text, length);
  return 4 + length;
}

}  // namespace

bool IsFrameType(uint32_t type) { return RowOf(type) != nullptr; }

// 0 is also the limit of the known type kReleased, so only IsFrameType tells an unknown type
// apart.
uint32_t MaxFramePayload(uint32_t type) {
  const FrameTypeRow* row = RowOf(type);
  return row == nullptr ? 0 : row->maxPayload;
}

std::string FrameTypeName(uint32_t type) {
  const FrameTypeRow* row = RowOf(type);
  if (row != nullptr) return std::string(row->name) + " frame";
  char text[32];
  static const char kHex[] = "0123456789ABCDEF";
  size_t n = 0;
  // Eight digits from the highest down: type 26 becomes 0x0000001A.
  for (int shift = 28; shift >= 0; shift -= 4) text[n++] = kHex[(type >> shift) & 0xF];
  return "frame of the unknown type 0x" + std::string(text, n);
}

const char* StepKindName(StepKind kind) {
  uint32_t index = static_cast<uint32_t>(kind);
  return index < kStepKindCount ? kStepKindNames[index] : "step";
}

CFrameWriter& CFrameWriter::Word(uint32_t value) {
  AppendLittleEndian32(&m_payload, value);
  return *this;
}

CFrameWriter& CFrameWriter::Long(int64_t value) {
  AppendLittleEndian(&m_payload, static_cast<uint64_t>(value), 8);
  return *this;
}

CFrameWriter& CFrameWriter::Text(const std::string& text, uint32_t limit) {
  return Text(text.data(), text.size(), limit);
}

// The limit counts bytes, so a cut may split a multi-byte character. The length written is the one
// after the cut, which keeps the field readable.
CFrameWriter& CFrameWriter::Text(const char* text, size_t length, uint32_t limit) {
  if (length > limit) length = limit;
  AppendLittleEndian32(&m_payload, static_cast<uint32_t>(length));
  m_payload.append(text, length);
  return *this;
}

// The length covers the payload alone: a frame with a single Word has length 4 and takes 12 bytes.
// The writer itself is left unchanged.
std::string CFrameWriter::Frame(FrameType type) const {
  std::string frame;
  frame.reserve(8 + m_payload.size());
  AppendLittleEndian32(&frame, static_cast<uint32_t>(type));
  AppendLittleEndian32(&frame, static_cast<uint32_t>(m_payload.size()));
  frame += m_payload;
  return frame;
}

// m_offset never passes m_size, so the subtraction cannot wrap. On failure *value is left alone,
// which is why the decoders start their locals at 0.
bool CFrameReader::Word(uint32_t* value) {
  if (!m_ok || m_size - m_offset < 4) return m_ok = false;
  *value = LoadLittleEndian32(m_payload + m_offset);
  m_offset += 4;
  return true;
}

bool CFrameReader::Long(int64_t* value) {
  if (!m_ok || m_size - m_offset < 8) return m_ok = false;
  *value = static_cast<int64_t>(LoadLittleEndian(m_payload + m_offset, 8));
  m_offset += 8;
  return true;
}

// The pointer leads into the payload, without a terminator, and is good only as long as the
// payload is.
bool CFrameReader::Text(const char** text, uint32_t* length) {
  uint32_t n = 0;
  if (!Word(&n)) return false;
  // The length comes from the sender, so it is compared with what is left instead of being added
  // to the offset: 0xFFFFFFFF fails here and cannot overflow.
  if (m_size - m_offset < n) return m_ok = false;
  *text = m_payload + m_offset;
  *length = n;
  m_offset += n;
  return true;
}

bool CFrameReader::Text(std::string* text) {
  const char* bytes = nullptr;
  uint32_t length = 0;
  if (!Text(&bytes, &length)) return false;
  text->assign(bytes, length);
  return true;
}

// After a failed read the size is 0. Moving to the end lets Done succeed if nothing failed before.
void CFrameReader::Rest(const char** bytes, size_t* size) {
  *bytes = m_payload + m_offset;
  *size = m_ok ? m_size - m_offset : 0;
  m_offset = m_size;
}

// Fields carry no tags, so their order and widths are the whole format; a change here needs the
// same change in DecodeRequest.
std::string EncodeRequest(const WorkerRequest& request) {
  CFrameWriter out;
  out.Word(request.newStyle ? 1 : 0).Word(request.mask).Word(request.classId);
  out.Word(static_cast<uint32_t>(request.subCommand)).Text(request.modulePath);
  // Sent as whole milliseconds, the fraction cut off: 2.5 seconds travel as 2500.
  out.Long(static_cast<int64_t>(request.wmiTimeoutSeconds * 1000.0));
  out.Word(static_cast<uint32_t>(request.excluded.size()));
  for (const ExcludedEntry& entry : request.excluded) {
    out.Word(static_cast<uint32_t>(entry.kind)).Text(entry.library).Text(entry.entryClass).Text(entry.entryName);
  }
  out.Word(static_cast<uint32_t>(request.task)).Text(request.subjects);
  out.Word(request.followParent ? 1 : 0);
  return out.Payload();
}

// Fields are stored as they are read, so *request may be half filled when the result is false.
// Entries are appended to excluded, so a request that already holds some keeps them.
bool DecodeRequest(const std::string& payload, WorkerRequest* request) {
  CFrameReader in(payload);
  uint32_t newStyle = 0, subCommand = 0, count = 0;
  int64_t wmiMs = 0;
  in.Word(&newStyle);
  in.Word(&request->mask);
  in.Word(&request->classId);
  in.Word(&subCommand);
  in.Text(&request->modulePath);
  in.Long(&wmiMs);
  in.Word(&count);
  // The count is not trusted to size anything: if it promises more entries than the payload holds,
  // the first failed read ends the loop.
  for (uint32_t i = 0; i < count && in.Ok(); ++i) {
    ExcludedEntry entry;
    uint32_t kind = 0;
    in.Word(&kind);
    in.Text(&entry.library);
    in.Text(&entry.entryClass);
    in.Text(&entry.entryName);
    entry.kind = static_cast<ExcludedEntry::Kind>(kind);
    request->excluded.push_back(entry);
  }
  uint32_t task = 0, followParent = 0;
  in.Word(&task);
  in.Text(&request->subjects);
  in.Word(&followParent);
  request->followParent = followParent != 0;
  request->task = static_cast<WorkerTask>(task);
  request->newStyle = newStyle != 0;
  // The cast back restores the sign: -1 was sent as 0xFFFFFFFF.
  request->subCommand = static_cast<int32_t>(subCommand);
  request->wmiTimeoutSeconds = static_cast<double>(wmiMs) / 1000.0;
  return in.Done();
}

std::string EncodeStepBegin(const WorkerStep& step) {
  CFrameWriter out;
  out.Word(step.id).Word(static_cast<uint32_t>(step.kind)).Word(step.category).Word(step.classId);
  out.Text(step.library, kMaxFrameText).Text(step.entry, kMaxFrameText);
  return out.Frame(FrameType::kStepBegin);
}

bool DecodeStepBegin(const char* payload, size_t size, WorkerStep* step) {
  CFrameReader in(payload, size);
  uint32_t kind = 0;
  in.Word(&step->id);
  in.Word(&kind);
  in.Word(&step->category);
  in.Word(&step->classId);
  in.Text(&step->library);
  in.Text(&step->entry);
  step->kind = static_cast<StepKind>(kind);
  // Idle is a state of the shared record only, so a frame has to name a kind from 1 to 7.
  return in.Done() && kind != 0 && kind < kStepKindCount;
}

std::string EncodeStepEnd(const StepEnd& end) {
  CFrameWriter out;
  out.Word(end.id).Text(end.outcome, kMaxFrameText).Text(end.description, kMaxFrameText);
  // Times are unsigned but travel as signed 64-bit values; DecodeStepEnd casts them back, which
  // keeps every bit.
  out.Long(static_cast<int64_t>(end.microseconds)).Long(static_cast<int64_t>(end.recordMicroseconds));
  return out.Frame(FrameType::kStepEnd);
}

bool DecodeStepEnd(const char* payload, size_t size, StepEnd* end) {
  CFrameReader in(payload, size);
  int64_t own = 0, records = 0;
  in.Word(&end->id);
  in.Text(&end->outcome);
  in.Text(&end->description);
  in.Long(&own);
  in.Long(&records);
  end->microseconds = static_cast<uint64_t>(own);
  end->recordMicroseconds = static_cast<uint64_t>(records);
  return in.Done();
}

// The two names come as plain pointers; the strings inside crash are not used.
size_t EncodeCrashFrame(const WorkerCrash& crash, const char* culprit, const char* module, char* buffer) {
  // Leaves room for the header, which is written last, once the length is known. With both texts
  // empty the payload is 24 + 4 + 4 = 32 bytes and the frame 40.
  char* p = buffer + 8;
  StoreLittleEndian(p, crash.code, 4);
  StoreLittleEndian(p + 4, crash.threadId, 4);
  StoreLittleEndian(p + 8, crash.mainThread ? 1 : 0, 4);
  StoreLittleEndian(p + 12, crash.address, 8);
  StoreLittleEndian(p + 20, static_cast<uint32_t>(crash.culpritKind), 4);
  p += 24;
  p += PutFixedText(p, culprit, kMaxFrameText);
  p += PutFixedText(p, module, kMaxFrameText);
  size_t length = static_cast<size_t>(p - buffer);
  StoreLittleEndian(buffer, static_cast<uint32_t>(FrameType::kCrash), 4);
  StoreLittleEndian(buffer + 4, length - 8, 4);
  return length;
}

bool DecodeCrash(const char* payload, size_t size, WorkerCrash* crash) {
  CFrameReader in(payload, size);
  uint32_t mainThread = 0, kind = 0;
  int64_t address = 0;
  in.Word(&crash->code);
  in.Word(&crash->threadId);
  in.Word(&mainThread);
  in.Long(&address);
  in.Word(&kind);
  in.Text(&crash->culprit);
  in.Text(&crash->module);
  crash->mainThread = mainThread != 0;
  crash->address = static_cast<uint64_t>(address);
  crash->culpritKind = static_cast<WorkerCrash::Culprit>(kind);
  // Kind and name have to agree: no culprit means an empty name, and a library or child needs one.
  return in.Done() && kind <= static_cast<uint32_t>(WorkerCrash::Culprit::kChild) &&
         (kind == 0) == crash->culprit.empty();
}

// Expects a copy such as ReadRecord makes, since the fields are checked first and used afterwards;
// in live shared memory they could change in between.
bool StepOfRecord(const SharedStepRecord& record, WorkerStep* step) {
  if (record.sequence % 2 != 0 || record.kind == 0 || record.kind >= kStepKindCount ||
      record.libraryLength > kMaxFrameText || record.entryLength > kMaxFrameText) {
    return false;
  }
  step->id = record.id;
  step->kind = static_cast<StepKind>(record.kind);
  step->category = record.category;
  // The shared record has no class id, so a kNewStyle step taken from it lacks the one asked for.
  step->classId = 0;
  step->library.assign(record.library, record.libraryLength);
  step->entry.assign(record.entry, record.entryLength);
  return true;
}
