// What a worker process and its parent say to each other over pipes: one request from the
// parent, then frames from the worker. A frame is its type and the length of its payload
// (32-bit little-endian each), then the payload: integers 32-bit little-endian (times 64-bit),
// texts as a 32-bit length and the bytes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// A library, or one entry of it, that a worker keeps out of the module's registration because
// it brought an earlier worker down. An empty entry name stands for the whole library.
struct ExcludedEntry {
  std::string library;     // DLLName, as registered (ANSI text)
  std::string entryClass;  // EntryClass
  std::string entryName;   // EntryName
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
};

enum class FrameType : uint32_t {
  kLog = 1,           // time, source, text: a log line of the module
  kProgress = 2,      // total, step, text, detail: a progress report
  kNote = 3,          // text: a problem of the host's services (a WMI query that failed)
  kModule = 4,        // name, version, description: the module's identity
  kEntryRecords = 5,  // category index, count, why they were dropped ("": they were not), archived
                      // records: what the entry that just ran linked
  kCategoryDone = 6,  // category index: every record of the category has been sent
  kChildAnswer = 7,   // archived categories: a child's answer to a new-style CHECK
  kCollected = 8,     // status, reason: the CHECK is over (status 0: everything was sent)
  kReleased = 9,      // CLEAR and FIN are over
  kCrash = 10,        // code, name: the worker is about to die of an exception or an abort
  kCheckStep = 11,    // subject index, step: the registration check of a library goes on to step
  kCheckDone = 12,    // subject index, what its check found (EncodeLibraryCheck)
};

// Builds the payload of a frame or a request.
class CFrameWriter {
public:
  CFrameWriter& Word(uint32_t value);
  CFrameWriter& Long(int64_t value);
  CFrameWriter& Text(const std::string& text);
  CFrameWriter& Bytes(const std::string& bytes) { m_payload += bytes; return *this; }
  // The whole frame: type, length, payload.
  std::string Frame(FrameType type) const;
  const std::string& Payload() const { return m_payload; }

private:
  std::string m_payload;
};

// Reads a payload; every read fails once one did (a short or broken payload).
class CFrameReader {
public:
  explicit CFrameReader(const std::string& payload) : m_payload(payload) {}
  bool Word(uint32_t* value);
  bool Long(int64_t* value);
  bool Text(std::string* text);
  // The rest of the payload.
  std::string Rest();
  bool Ok() const { return m_ok; }

private:
  const std::string& m_payload;
  size_t m_offset = 0;
  bool m_ok = true;
};

std::string EncodeRequest(const WorkerRequest& request);
bool DecodeRequest(const std::string& payload, WorkerRequest* request);
