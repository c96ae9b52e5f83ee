// Routing figures: a standard command with its log line, and records passed up to the parent
// entry (a log record, and one inside two relays), each against the same work done by hand:
// every record and every check that the record contract requires, without the module.
#include <stdio.h>
#include <string.h>

#include "bench/BenchParent.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "core/Dispatcher.h"
#include "core/TargetName.h"

namespace {

const char kModuleName[] = "VELDRASK";
const char kStatusLine[] = "  COMMAND : ZEP_CMD_GET_STATUS";

// Called through pointers that the compiler cannot see through, as the module calls its entry.
ZEP_SENDCOMMAND volatile g_entry = BenchParentEntry;
ZEP_SENDCOMMAND volatile g_sendCommand = SendCommand;

// The log record of GET_STATUS, filled by hand into a freshly constructed record.
void FillStatusLog(CCommandPacket& log) {
  CopyTargetName(log.target, ZEP_TARGET_WRITELOG);
  log.command = ZEP_CMD_NONE;
  log.status = 0;
  log.value = reinterpret_cast<uintptr_t>(kStatusLine);
  memcpy(log.data, kModuleName, sizeof(kModuleName));
}

// The least that GET_STATUS has to do, written out: the log record and the fresh blank reply
// that the entry is owed for it, the entry, the value reply.
int FloorGetStatus(CCommandPacket* request, CCommandPacket* reply) {
  CCommandPacket log;
  CCommandPacket logReply;
  FillStatusLog(log);
  g_entry(&log, &logReply);
  FillValueReply(reply, 0, kModuleName);
  return ZEP_STATUS_SUCCESS;
}
int (*volatile g_floorGetStatus)(CCommandPacket*, CCommandPacket*) = FloorGetStatus;

// The floor of the figure before, which builds one record only: the log line's reply is the
// caller's reply record, which the record contract does not allow.
int FloorGetStatusOneRecord(CCommandPacket* request, CCommandPacket* reply) {
  CCommandPacket log;
  FillStatusLog(log);
  g_entry(&log, reply);
  FillValueReply(reply, 0, kModuleName);
  return ZEP_STATUS_SUCCESS;
}
int (*volatile g_floorGetStatusOneRecord)(CCommandPacket*, CCommandPacket*) = FloorGetStatusOneRecord;

constexpr CTargetName kOwnName(kModuleName);
constexpr CTargetName kBroadcast(ZEP_TARGET_BROADCAST);
constexpr CTargetName kParent(ZEP_TARGET_PARENT);
constexpr CTargetName kWriteLog(ZEP_TARGET_WRITELOG);

// A record for another module told apart from "&PARENT", found to be "&WRITELOG" and handed to
// the parent entry, which must be there and whose result does not count.
inline int FloorLogUp(CCommandPacket* request, CCommandPacket* reply) {
  if (kParent.Matches(request->target) || !kWriteLog.Matches(request->target)) return ZEP_STATUS_NOT_FOUND;
  ZEP_SENDCOMMAND entry = g_entry;
  if (entry == nullptr) return ZEP_STATUS_NO_PARENT;
  entry(request, reply);
  return ZEP_STATUS_SUCCESS;
}

// The unwrapping of relays written out: at every level a record and a reply that are there, a
// bounded depth, a target that is the module (its name or "&BROADCAST") and the relay command;
// then the record inside told apart from "&PARENT", found to be "&WRITELOG", and handed to the
// parent entry, which must be there.
int FloorRelay(CCommandPacket* request, CCommandPacket* reply) {
  for (int depth = 0;; ++depth) {
    if (request == nullptr) return ZEP_STATUS_NO_PACKET;
    if (reply == nullptr) return ZEP_STATUS_NO_REPLY;
    if (depth > kMaxRecordNesting) return ZEP_STATUS_NOT_EXECUTED;
    if (!kOwnName.Matches(request->target) && !kBroadcast.Matches(request->target)) break;
    if (request->command != ZEP_CMD_RELAY) return ZEP_STATUS_BAD_COMMAND;
    request = reinterpret_cast<CCommandPacket*>(request->value);
  }
  return FloorLogUp(request, reply);
}
int (*volatile g_floorRelay)(CCommandPacket*, CCommandPacket*) = FloorRelay;

// The routing of a log record written out: a record and a reply that are there, a target that
// is not the module (its name or "&BROADCAST"), then as above.
int FloorWriteLog(CCommandPacket* request, CCommandPacket* reply) {
  if (request == nullptr) return ZEP_STATUS_NO_PACKET;
  if (reply == nullptr) return ZEP_STATUS_NO_REPLY;
  if (kOwnName.Matches(request->target) || kBroadcast.Matches(request->target)) return ZEP_STATUS_BAD_COMMAND;
  return FloorLogUp(request, reply);
}
int (*volatile g_floorWriteLog)(CCommandPacket*, CCommandPacket*) = FloorWriteLog;

std::string Ns(double seconds, int calls) {
  char text[64];
  snprintf(text, sizeof(text), "%.1f ns", seconds * 1e9 / calls);
  return text;
}

CComparison Measure(int calls, int rounds, CCommandPacket* floorRequest, ZEP_SENDCOMMAND floorEntry,
                    CCommandPacket* request, CCommandPacket* reply) {
  return CompareBestOf(
      rounds,
      [&] {
        for (int i = 0; i < calls; ++i) floorEntry(floorRequest, reply);
      },
      [&] {
        for (int i = 0; i < calls; ++i) g_sendCommand(request, reply);
      });
}

void Compare(CFigureReport& report, const char* figure, double target, int calls, int rounds,
             CCommandPacket* floorRequest, ZEP_SENDCOMMAND floorEntry, CCommandPacket* request,
             CCommandPacket* reply) {
  CComparison c = Measure(calls, rounds, floorRequest, floorEntry, request, reply);
  report.Note(std::string(figure) + ": module " + Ns(c.subjectSeconds, calls) + ", floor " +
              Ns(c.floorSeconds, calls) + " per call");
  report.AtMost(figure, c.Ratio(), target);
}

// The ratio of the figure before, against a floor that skips required work, as a line of context.
void NoteBefore(CFigureReport& report, const char* figure, double target, int calls, int rounds,
                CCommandPacket* floorRequest, ZEP_SENDCOMMAND floorEntry, CCommandPacket* request,
                CCommandPacket* reply) {
  CComparison c = Measure(calls, rounds, floorRequest, floorEntry, request, reply);
  char note[240];
  snprintf(note, sizeof(note), "the figure before, %s: %.3f (target was <= %.3f; floor %s)", figure, c.Ratio(), target,
           Ns(c.floorSeconds, calls).c_str());
  report.Note(note);
}

}  // namespace

int RunRoutingFigures(CFigureReport& report, bool quick) {
  // Many short rounds over a second or more: the best of them is more likely to find the machine
  // quiet for both.
  const int calls = quick ? 5000 : 10000;
  const int rounds = quick ? 201 : 601;

  CCommandPacket reply;
  InstallBenchParent();

  CCommandPacket getStatus;
  FillPacket(&getStatus, ZEP_CMD_GET_STATUS, 0, 0, nullptr, 0, kModuleName);
  unsigned long before = BenchParentLines();
  if (g_sendCommand(&getStatus, &reply) != 0 || BenchParentLines() != before + 1 ||
      strcmp(BenchParentLastLine(), kStatusLine) != 0) {
    report.Failed("GET_STATUS round trip / floor", "the parent entry did not receive the log line");
    return 1;
  }
  Compare(report, "GET_STATUS round trip / floor with both records", 1.1, calls, rounds, &getStatus,
          g_floorGetStatus, &getStatus, &reply);
  NoteBefore(report, "GET_STATUS round trip / one-record floor", 1.3, calls, rounds, &getStatus,
             g_floorGetStatusOneRecord, &getStatus, &reply);

  CCommandPacket logRecord;
  FillPacket(&logRecord, ZEP_CMD_NONE, 0, reinterpret_cast<uintptr_t>(kStatusLine), kModuleName,
             sizeof(kModuleName), ZEP_TARGET_WRITELOG);
  Compare(report, "&WRITELOG pass-through / the same checks by hand", 1.1, calls, rounds, &logRecord, g_floorWriteLog,
          &logRecord, &reply);
  NoteBefore(report, "&WRITELOG pass-through / direct entry", 1.5, calls, rounds, &logRecord, g_entry, &logRecord,
             &reply);

  CCommandPacket inner;
  CCommandPacket outer;
  FillPacket(&inner, ZEP_CMD_RELAY, 0, reinterpret_cast<uintptr_t>(&logRecord), nullptr, 0, kModuleName);
  FillPacket(&outer, ZEP_CMD_RELAY, 0, reinterpret_cast<uintptr_t>(&inner), nullptr, 0, kModuleName);
  if (g_floorRelay(&outer, &reply) != ZEP_STATUS_SUCCESS || g_sendCommand(&outer, &reply) != ZEP_STATUS_SUCCESS) {
    report.Failed("two-level relay / the same unwrapping by hand", "the relay did not reach the parent entry");
    return 2;
  }
  Compare(report, "two-level relay / the same unwrapping by hand", 1.1, calls, rounds, &outer, g_floorRelay, &outer,
          &reply);
  NoteBefore(report, "two-level relay / direct entry", 1.5, calls, rounds, &logRecord, g_entry, &outer, &reply);
  return 3;
}
