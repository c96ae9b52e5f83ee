// The parent's readers of a worker's channel, fed bytes directly: the frame buffer, the record
// grammar check and the rules of a collection's frames. Every byte sequence either gives what an
// honest worker meant, or a protocol violation that says what was wrong.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include "host/output/ArchiveForm.h"
#include "host/output/LittleEndian.h"
#include "host/worker/CollectionFrames.h"
#include "host/worker/FrameBuffer.h"
#include "host/worker/WorkerProtocol.h"

namespace {

const uint32_t kWindows = 0, kDisk = 6;
// A category's bit is its index plus 16, so these are bits 16 and 22.
const uint32_t kMask = 1u << 16 | 1u << (16 + kDisk);  // Windows and Disk

// A record in its archive form with count children that follow it (given by the caller).
std::string Record(const std::string& name, const std::string& value, uint32_t children) {
  // The child count is written as given and not checked against what follows, which lets the tests
  // build records that promise children and do not deliver them.
  std::string bytes;
  AppendArchiveString(&bytes, name);
  AppendArchiveString(&bytes, value);
  AppendLittleEndian32(&bytes, 0);
  AppendLittleEndian32(&bytes, children);
  return bytes;
}

// The caller chooses the number, and the rules want steps numbered from 1 without gaps. Library
// and entry matter for the message texts, which name a running entry by both.
std::string Step(uint32_t id, StepKind kind, uint32_t category = kNoCategory, const std::string& library = "",
                 const std::string& entry = "") {
  WorkerStep step;
  step.id = id;
  step.kind = kind;
  step.category = category;
  step.library = library;
  step.entry = entry;
  return EncodeStepBegin(step);
}

std::string End(uint32_t id, const std::string& outcome = "") {
  StepEnd end;
  end.id = id;
  end.outcome = outcome;
  return EncodeStepEnd(end);
}

// Announces records without carrying them: the category, the number of top records and the length
// in bytes of what the records frames will bring. Count and bytes are separate arguments, so a
// test can announce 2 records over the bytes of one and a half.
std::string Heading(uint32_t category, uint32_t count, const std::string& records) {
  return CFrameWriter().Word(category).Word(count).Long(static_cast<int64_t>(records.size())).Frame(FrameType::kEntryRecords);
}

std::string Records(const std::string& bytes) { return CFrameWriter().Bytes(bytes).Frame(FrameType::kRecords); }
std::string Done(uint32_t category) { return CFrameWriter().Word(category).Frame(FrameType::kCategoryDone); }
std::string Collected(uint32_t status = 0) { return CFrameWriter().Word(status).Text("").Frame(FrameType::kCollected); }

// An honest collection of Windows (one record with a child) and Disk (nothing).
std::string HonestCollection() {
  // Two records but one top record, since Build is the child of OS; the heading therefore
  // announces 1.
  std::string tree = Record("OS", "Test", 1) + Record("Build", "42", 0);
  // The order is what the rules demand: INIT, the registration, the entries, the ends of the
  // categories in ascending order, the collected frame, CLEAR, FIN and the released frame. An
  // entry's records come between its step begin and its step end, and the step numbers run from 1
  // to 5.
  return Step(1, StepKind::kInit) + End(1) + Step(2, StepKind::kRegistration, kNoCategory, "a.dll") + End(2) +
         CFrameWriter().Long(5).Text("VELDRASK").Text("a line").Frame(FrameType::kLog) +
         Step(3, StepKind::kEntry, kWindows, "a.dll", "GetOs") + Heading(kWindows, 1, tree) + Records(tree) +
         End(3, "success") + Done(kWindows) + Done(kDisk) + Collected() + Step(4, StepKind::kClear) + End(4) +
         Step(5, StepKind::kFin) + End(5) + CFrameWriter().Frame(FrameType::kReleased);
}

// Keeps two totals and drops the rest, so that a test can tell that the steps and their record
// counts reached the listener.
class CSilentListener : public CCollectionFrameListener {
public:
  std::string CategoryName(uint32_t index) const override { return "category " + std::to_string(index); }
  void OnLog(const std::string&, const std::string&, int64_t) override {}
  void OnProgress(int, int, const std::string&, const std::string&) override {}
  void OnNote(const std::string&) override {}
  void OnStepBegin(const WorkerStep&) override { ++begun; }
  void OnStepEnd(const WorkerStep&, const StepEnd&, uint32_t records) override { sent += records; }
  int begun = 0;
  uint32_t sent = 0;
};

// Feeds bytes to the rules through a frame buffer, at most part bytes at a time; the first
// violation, or "".
std::string Feed(const std::string& bytes, CCollectionFrames& frames, size_t part) {
  // The buffer cuts the byte stream into frames and the rules judge their order and content, so a
  // violation can come from either; the first one ends the feeding. A part of 0 would not advance,
  // so part must be at least 1.
  CFrameBuffer buffer(kWorkerBudget);
  for (size_t at = 0; at < bytes.size();) {
    size_t n = std::min(part, bytes.size() - at);
    // Reserve gives the room, and Commit tells how much of it was filled.
    memcpy(buffer.Reserve(n), bytes.data() + at, n);
    buffer.Commit(n);
    at += n;
    FrameView frame;
    // Empties the buffer before more bytes go in, since one part can complete several frames. With
    // parts of one byte most rounds end at once with kMore.
    for (;;) {
      CFrameBuffer::Outcome outcome = buffer.Take(&frame);
      if (outcome == CFrameBuffer::Outcome::kMore) break;
      if (outcome == CFrameBuffer::Outcome::kViolation) return buffer.Violation();
      if (!frames.Take(frame)) return frames.Violation();
    }
  }
  return "";
}

WorkerRequest Request() {
  WorkerRequest request;
  request.mask = kMask;
  return request;
}

// Parts of one byte split the stream at every possible place, inside headers, lengths and strings,
// while the last size brings all frames at once. The outcome must be the same.
TEST(WorkerFrames, AnHonestCollectionIsTakenWhateverItsBytesArriveIn) {
  const std::string bytes = HonestCollection();
  for (size_t part : {size_t(1), size_t(3), size_t(7), size_t(64), bytes.size()}) {
    SCOPED_TRACE("parts of " + std::to_string(part));
    WorkerRequest request = Request();
    CSilentListener listener;
    // The rules keep the state of one collection, so each part size starts with new ones.
    CCollectionFrames frames(request, listener);
    EXPECT_EQ(Feed(bytes, frames, part), "");
    EXPECT_TRUE(frames.Released());
    // INIT, the registration, the entry, CLEAR and FIN.
    EXPECT_EQ(listener.begun, 5);
    // Top records are counted here, so OS counts and its child Build does not.
    EXPECT_EQ(listener.sent, 1u);
    EXPECT_TRUE(frames.Done()[kWindows]);
    EXPECT_TRUE(frames.Done()[kDisk]);
    EXPECT_EQ(frames.Parts()[kWindows].count, 1u);
    // The bytes are kept as they came, the child's included, although the count is 1.
    EXPECT_EQ(frames.Parts()[kWindows].records, Record("OS", "Test", 1) + Record("Build", "42", 0));
    // Disk was ended without any heading, which is a valid empty category.
    EXPECT_EQ(frames.Parts()[kDisk].count, 0u);
  }
}

struct ViolationCase {
  const char* label;
  std::string bytes;
  const char* violation;  // how the message begins
};

// The first case shows how a header is read: the bytes "HOST" are 48 4F 53 54 and give the
// little-endian type 0x54534F48. The impossible heading fails before any record arrives: a record
// takes at least 10 bytes, two empty strings of one byte and two words of four, so 100 of them
// cannot fit the 15 bytes of leaf.
TEST(WorkerFrames, EveryFrameThatBreaksARuleIsAViolation) {
  const std::string leaf = Record("Leaf", "1", 0);
  // Promises five children; the cases send none, so the record stays open although all announced
  // bytes have come.
  const std::string open = Record("Open", "5 children", 5);
  const std::string init = Step(1, StepKind::kInit) + End(1);
  // The entry is step 2, so its end is End(2) and a step that follows it would be 3. Cases that
  // append to it start while the entry is still running.
  const std::string entry = init + Step(2, StepKind::kEntry, kWindows, "a.dll", "GetOs");
  // A header is the type and the length of the body, four bytes each. No body follows here, so the
  // length has to be refused from the header alone, without waiting for 1073741808 bytes.
  std::string header(8, '\0');
  StoreLittleEndian(&header[0], static_cast<uint32_t>(FrameType::kLog), 4);
  StoreLittleEndian(&header[4], 0x3FFFFFF0u, 4);
  // A string length in its longest form: 0xFF, then two and then four bytes of 0xFF. It claims
  // 0xFFFFFFFF bytes where 8 follow, and must be refused as too long, not taken as a string whose
  // rest is still to come.
  std::string impossible = std::string(7, '\xFF') + std::string(8, 'x');
  const ViolationCase cases[] = {
      {"an unknown frame type", "HOSTILE BYTES\n", "a frame of the unknown type 0x54534F48"},
      {"a frame longer than its type's longest", header, "a log frame of 1073741808 bytes"},
      {"a malformed log frame", CFrameWriter().Word(1).Frame(FrameType::kLog), "a malformed log frame"},
      {"a collected frame while an entry runs", entry + Collected(), "a collected frame while the entry a.dll GetOs"},
      {"a collected frame before a category's end", init + Done(kWindows) + Collected(),
       "a collected frame before the end of category 6"},
      {"a second collected frame", init + Done(kWindows) + Done(kDisk) + Collected() + Collected(),
       "a second collected frame"},
      {"records while no entry runs", init + Heading(kWindows, 1, leaf), "records of category 0 while no entry runs"},
      {"records of another category", entry + Heading(kDisk, 1, leaf), "records of category 6 from the entry"},
      {"a second heading of records", entry + Heading(kWindows, 1, leaf) + Records(leaf) + Heading(kWindows, 1, leaf),
       "a second heading of records"},
      {"records that no heading announced", entry + Records(leaf), "records that no heading announced"},
      {"more records than announced", entry + Heading(kWindows, 1, leaf) + Records(leaf + leaf),
       "more records than their heading announced"},
      {"a record whose children never come", entry + Heading(kWindows, 1, open) + Records(open),
       "records of the entry a.dll GetOs that are not 1 whole records (0 whole top records, the last cut short)"},
      {"fewer records than announced", entry + Heading(kWindows, 2, leaf + Record("x", "", 0).substr(0, 9)) +
                                           Records(leaf + Record("x", "", 0).substr(0, 9)),
       "records of the entry a.dll GetOs that are not 2 whole records"},
      {"a string longer than any", entry + Heading(kWindows, 1, impossible) + Records(impossible),
       "records of the entry a.dll GetOs that hold a string longer"},
      {"an impossible heading", entry + Heading(kWindows, 100, leaf), "records of the entry a.dll GetOs announced"},
      {"the end of an entry before its records", entry + Heading(kWindows, 1, leaf) + End(2),
       "the end of the entry a.dll GetOs before all its records came"},
      {"a step that skips a number", Step(2, StepKind::kInit), "a step begin of the INIT numbered 2 after step 0"},
      {"a step inside a step", entry + Step(3, StepKind::kEntry, kWindows, "a.dll", "Other"),
       "a step begin of the entry while the entry a.dll GetOs runs"},
      {"an entry of a category not collected", init + Step(2, StepKind::kEntry, 3, "a.dll", "X"),
       "a step begin of the entry for category 3, which is not being collected"},
      {"an entry of a category already done", init + Done(kWindows) + Step(2, StepKind::kEntry, kWindows, "a", "X"),
       "a step begin of the entry for category 0, which is not being collected"},
      {"categories out of order", init + Done(kDisk) + Done(kWindows), "the end of category 0 out of the categories"},
      {"a second end of a category", init + Done(kWindows) + Done(kWindows),
       "the end of category 0, which is not being collected"},
      {"a step end of another step", entry + End(7), "a step end of step 7 while the entry a.dll GetOs runs"},
      {"INIT after the registration", init + Step(2, StepKind::kRegistration, kNoCategory, "a") + End(2) +
                                          Step(3, StepKind::kInit),
       "a step begin of the INIT after INIT"},
      {"CLEAR before the end of the CHECK", init + Step(2, StepKind::kClear), "a step begin of the CLEAR out of its place"},
      {"released before FIN's end", init + Done(kWindows) + Done(kDisk) + Collected() + Step(2, StepKind::kFin) +
                                        CFrameWriter().Frame(FrameType::kReleased),
       "a released frame before the end of FIN"},
      {"a frame after the crash frame", init + [] {
         // The encoder writes into a buffer of the caller and returns the frame's length, so a
         // lambda called on the spot turns that into a string for the table.
         char frame[kCrashFrameSize];
         WorkerCrash crash;
         // The Windows code of an access violation.
         crash.code = 0xC0000005u;
         return std::string(frame, EncodeCrashFrame(crash, nullptr, nullptr, frame));
       }() + Done(kWindows),
       "a category done frame after the crash frame"},
      {"a second module frame", CFrameWriter().Text("V").Text("3.0").Text("d").Frame(FrameType::kModule) +
                                    CFrameWriter().Text("V").Text("3.0").Text("d").Frame(FrameType::kModule),
       "a second module frame"},
      {"a registration check's frame", CFrameWriter().Word(0).Text("in StartDLL").Frame(FrameType::kCheckStep),
       "a check step frame in a collection"},
  };
  for (const ViolationCase& c : cases) {
    SCOPED_TRACE(c.label);
    WorkerRequest request = Request();
    CSilentListener listener;
    CCollectionFrames frames(request, listener);
    std::string violation = Feed(c.bytes, frames, c.bytes.size());
    // Only the beginning is compared, so a message may go on with details. An empty result, which
    // means that no rule was broken, fails as well.
    EXPECT_EQ(violation.compare(0, strlen(c.violation), c.violation), 0) << violation;
    EXPECT_FALSE(frames.Done()[kWindows] && frames.Parts()[kWindows].count > 1) << "nothing of a violation is kept";
  }
}

// The budget is the exact size of three frames. Four are put in before the first is taken, and the
// three that fit still come out; the violation appears when the fourth is asked for.
TEST(WorkerFrames, AWorkerMaySendNoMoreThanItsBudget) {
  std::string frame = CFrameWriter().Long(0).Text("VELDRASK").Text(std::string(1000, 'x')).Frame(FrameType::kLog);
  CFrameBuffer buffer(3 * frame.size());
  FrameView view;
  for (int i = 0; i < 4; ++i) {
    memcpy(buffer.Reserve(frame.size()), frame.data(), frame.size());
    buffer.Commit(frame.size());
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(buffer.Take(&view), CFrameBuffer::Outcome::kFrame);
  EXPECT_EQ(buffer.Take(&view), CFrameBuffer::Outcome::kViolation);
  EXPECT_EQ(buffer.Violation().compare(0, 10, "more than "), 0) << buffer.Violation();
}

TEST(WorkerFrames, TheGrammarCheckTakesRecordsInAnyParts) {
  // A has the children B and D, and C is the child of B. The long record follows as a second top
  // record, which makes 2 top records of 5. Its name needs the three-byte length form and its
  // value the seven-byte one, so long lengths are checked too.
  const std::string tree = Record("A", "1", 2) + Record("B", "2", 1) + Record("C", "3", 0) + Record("D", "4", 0) +
                           Record(std::string(300, 'n'), std::string(70000, 'v'), 0);
  for (size_t cut = 0; cut <= tree.size(); cut += 97) {
    CRecordGrammarCheck check;
    EXPECT_TRUE(check.Take(tree.data(), cut));
    // The second call gets the tree from its start again, not just the bytes after the cut. The
    // counts below would be too high if the records before the cut were counted twice.
    EXPECT_TRUE(check.Take(tree.data(), tree.size()));
    EXPECT_TRUE(check.Whole());
    EXPECT_EQ(check.TopRecords(), 2u);
    EXPECT_EQ(check.Records(), 5u);
  }
  CRecordGrammarCheck open;
  // One byte short is no error, since the rest could still come; it only means that the records
  // are not whole yet.
  EXPECT_TRUE(open.Take(tree.data(), tree.size() - 1));
  EXPECT_FALSE(open.Whole());
}

TEST(WorkerFrames, LittleEndianIntegersRoundTrip) {
  std::string bytes;
  AppendLittleEndian32(&bytes, 0x12345678u);
  AppendLittleEndian(&bytes, 0x0102030405060708ull, 8);
  EXPECT_EQ(bytes.substr(0, 4), "\x78\x56\x34\x12");
  EXPECT_EQ(LoadLittleEndian32(bytes.data()), 0x12345678u);
  EXPECT_EQ(LoadLittleEndian(bytes.data() + 4, 8), 0x0102030405060708ull);
  // Two bytes from the front, 78 56, are the lower half of the first value.
  EXPECT_EQ(LoadLittleEndian(bytes.data(), 2), 0x5678u);
}

}  // namespace
