// What a worker process and its parent say to each other: one request from the parent on the
// worker's standard input, then frames from the worker on its channel, and the step the worker
// runs in a record both share. A frame is its type and the length of its payload (32-bit
// little-endian each), then the payload: integers little-endian (32-bit, times 64-bit), texts
// as a 32-bit length and the bytes. Every frame type has a longest payload; the parent checks
// each frame against it and against its type's layout before it takes anything from it.
// Portable C++ (no system header), so that the parent's readers can be fuzzed natively.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// What a worker keeps out of the module's registration because it brought an earlier worker
// down: one entry, a whole add-on library, or a child command target.
struct ExcludedEntry {
  enum class Kind : uint32_t { kEntry = 0, kLibrary = 1, kChild = 2 };
  Kind kind = Kind::kEntry;
  std::string library;     // DLLName as registered (ANSI text); a child's target name
  std::string entryClass;  // kEntry: EntryClass
  std::string entryName;   // kEntry: EntryName
};

// What a worker is asked to do.
enum class WorkerTask : uint32_t {
  kCollect = 0,            // a CHECK of the module: old style over mask, or new style of classId
  kCheckRegistration = 1,  // load and check each library of subjects, without the module
};

struct WorkerRequest {
  WorkerTask task = WorkerTask::kCollect;
  bool newStyle = false;       // a new-style CHECK of classId (else old style over mask)
  uint32_t mask = 0;           // old style: the categories to collect
  uint32_t classId = 0;        // new style
  int32_t subCommand = 0;      // new style
  std::string modulePath;      // empty: VELDRASK.dll beside the program
  double wmiTimeoutSeconds = 10.0;
  std::vector<ExcludedEntry> excluded;
  std::string subjects;        // kCheckRegistration: the libraries, as EncodeCheckSubjects writes them
  bool followParent = true;    // the worker ends itself with its parent (no job of the parent's ends it)
};

enum class FrameType : uint32_t {
  kLog = 1,            // time, source, text: a log line that reached the parent entry
  kProgress = 2,       // total, step, text, detail: a progress report
  kNote = 3,           // text: a problem of the host's services (a WMI query that failed)
  kModule = 4,         // name, version, description: the module's identity
  kStepBegin = 5,      // WorkerStep: a step begins
  kStepEnd = 6,        // StepEnd: the step that began last ends
  kEntryRecords = 7,   // category index, top records, bytes: the running entry's records follow
  kChildCategory = 8,  // name, class id, flags, top records, bytes: a category of a child's answer follows
  kRecords = 9,        // archive bytes: the next part of the records the last heading announced
  kCategoryDone = 10,  // category index: every record of the category has been sent
  kCollected = 11,     // status, reason: the CHECK is over (status 0: everything was sent)
  kReleased = 12,      // CLEAR and FIN are over
  kCrash = 13,         // WorkerCrash: the worker is about to die of an exception or an abort
  kCheckStep = 14,     // subject index, step: the registration check of a library goes on to step
  kCheckDone = 15,     // subject index, what its check found (EncodeLibraryCheck)
};

// Longest texts the worker sends; it cuts longer ones.
const uint32_t kMaxFrameText = 1024;     // names, descriptions, outcomes, reasons
const uint32_t kMaxLogSource = 64;
const uint32_t kMaxLogText = 8192;
const uint32_t kMaxNoteText = 4096;
// Records travel in parts of at most this many bytes.
const uint32_t kMaxRecordsPart = 1u << 20;
// What one worker may send in all: frames of a larger collection than this are refused.
const uint64_t kWorkerBudget = 1ull << 30;
// A step or frame field that names no category.
const uint32_t kNoCategory = 0xFFFFFFFFu;
// The categories by index, 0 to 12, in the module's table order; an old-style request's mask
// selects index i with bit 16 + i (the bits of the category's class id below bit 31).
const uint32_t kWorkerCategoryCount = 13;
inline bool MaskSelects(uint32_t mask, uint32_t index) {
  return index < kWorkerCategoryCount && (mask >> (16 + index) & 1u) != 0;
}

// True for the types above.
bool IsFrameType(uint32_t type);
// The longest payload of a frame of type; 0 for a type that does not exist.
uint32_t MaxFramePayload(uint32_t type);
// "log", "progress", ...: a frame type in a message ("frame type 0x..." for an unknown one).
std::string FrameTypeName(uint32_t type);

// The steps a worker says, each with an id counted from 1. The module's own code runs between
// them; an add-on's or a child's code runs only inside one.
enum class StepKind : uint32_t {
  kIdle = 0,          // no step runs (the shared record only)
  kInit = 1,          // ZEP_CMD_INIT, outside the children's calls
  kRegistration = 2,  // an add-on library is loaded and started at registration
  kEntry = 3,         // an add-on entry runs, with its library's load and release
  kChild = 4,         // a child is loaded, asked for its class ids and unloaded (INIT)
  kNewStyle = 5,      // a child answers a new-style CHECK
  kClear = 6,         // ZEP_CMD_VELDRASK_CLEAR
  kFin = 7,           // ZEP_CMD_FIN
};
const uint32_t kStepKindCount = 8;
// "INIT", "registration", "entry", ...
const char* StepKindName(StepKind kind);

struct WorkerStep {
  uint32_t id = 0;
  StepKind kind = StepKind::kIdle;
  uint32_t category = kNoCategory;  // kEntry: the category index (0 to 12)
  uint32_t classId = 0;             // kNewStyle: the class id asked
  std::string library;              // kRegistration, kEntry: DLLName; kChild: the child's library
  std::string entry;                // kEntry: EntryName; kChild, kNewStyle: the child's target name
};

// How a step ended, as the worker's own tracker of the module's log saw it.
struct StepEnd {
  uint32_t id = 0;
  std::string outcome;      // an entry's or a child's outcome ("success", "no data", ...); a
                            // registration: "" or why the library did not load
  std::string description;  // kEntry: the entry's description
  uint64_t microseconds = 0;        // the entry's own work: its procedure's call
  uint64_t recordMicroseconds = 0;  // copying its records and its library's release of them
};

// The last words of a worker, from its crash guard.
struct WorkerCrash {
  enum class Culprit : uint32_t { kNone = 0, kLibrary = 1, kChild = 2 };
  uint32_t code = 0;        // the exception's code, or the abort's exit code 3
  uint32_t threadId = 0;
  bool mainThread = false;  // the thread that carries out the module's commands
  uint64_t address = 0;     // where the exception happened (0 for an abort)
  // The add-on library or child whose code holds the address, or else started the thread (as the
  // module loaded it, also when it is unloaded since).
  Culprit culpritKind = Culprit::kNone;
  std::string culprit;      // DLLName, or the child's target name
  std::string module;       // the file name of the module that holds the address ("" none)
};

// The step a worker runs, in memory that the parent shares: its watchdog times each step by it,
// and after the worker ended it tells what ran. sequence is odd while the worker writes.
struct SharedStepRecord {
  volatile uint32_t sequence;
  uint32_t id;
  uint32_t kind;               // StepKind
  uint32_t category;
  int64_t startedAt;           // the worker's steady clock, microseconds
  int64_t callAt;              // kEntry: when its procedure was called (0: not yet)
  uint32_t libraryLength;
  char library[kMaxFrameText];
  uint32_t entryLength;
  char entry[kMaxFrameText];
};

// Builds the payload of a frame or a request.
class CFrameWriter {
public:
  CFrameWriter& Word(uint32_t value);
  CFrameWriter& Long(int64_t value);
  // A text of at most limit bytes: a longer one is cut.
  CFrameWriter& Text(const std::string& text, uint32_t limit = 0xFFFFFFFFu);
  CFrameWriter& Text(const char* text, size_t length, uint32_t limit = 0xFFFFFFFFu);
  CFrameWriter& Bytes(const std::string& bytes) { m_payload += bytes; return *this; }
  // The whole frame: type, length, payload.
  std::string Frame(FrameType type) const;
  const std::string& Payload() const { return m_payload; }

private:
  std::string m_payload;
};

// Reads a payload in place; every read fails once one did (a short or broken payload).
class CFrameReader {
public:
  CFrameReader(const char* payload, size_t size) : m_payload(payload), m_size(size) {}
  explicit CFrameReader(const std::string& payload) : m_payload(payload.data()), m_size(payload.size()) {}
  bool Word(uint32_t* value);
  bool Long(int64_t* value);
  bool Text(std::string* text);
  // A text as it lies in the payload.
  bool Text(const char** text, uint32_t* length);
  // The rest of the payload, in place.
  void Rest(const char** bytes, size_t* size);
  bool Ok() const { return m_ok; }
  // True when every byte was read and every read succeeded.
  bool Done() const { return m_ok && m_offset == m_size; }

private:
  const char* m_payload;
  size_t m_size;
  size_t m_offset = 0;
  bool m_ok = true;
};

std::string EncodeRequest(const WorkerRequest& request);
bool DecodeRequest(const std::string& payload, WorkerRequest* request);

// The frames of the types above; each decoder is true only for a payload of exactly its layout.
std::string EncodeStepBegin(const WorkerStep& step);
bool DecodeStepBegin(const char* payload, size_t size, WorkerStep* step);
std::string EncodeStepEnd(const StepEnd& end);
bool DecodeStepEnd(const char* payload, size_t size, StepEnd* end);
// Writes the crash frame into buffer (at least kCrashFrameSize bytes) without allocating: the
// process may be out of stack or its heap broken. Returns the frame's length.
const size_t kCrashFrameSize = 8 + 32 + 2 * (4 + kMaxFrameText);
size_t EncodeCrashFrame(const WorkerCrash& crash, const char* culprit, const char* module, char* buffer);
bool DecodeCrash(const char* payload, size_t size, WorkerCrash* crash);
// The step in a copy of the shared record; false when the record holds no step (idle) or is
// not one the worker can have written.
bool StepOfRecord(const SharedStepRecord& record, WorkerStep* step);
