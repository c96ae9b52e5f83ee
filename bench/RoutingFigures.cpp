// Routing figures: a standard command with its log line, and records passed up to the parent
// entry, each against the same work done by hand.
#include <stdio.h>
#include <string.h>

#include "bench/BenchParent.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "core/Dispatcher.h"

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

// The least that GET_STATUS has to do, written out: one log record, the entry, the value reply.
int FloorGetStatus(CCommandPacket* request, CCommandPacket* reply) {
  CCommandPacket log;
  FillStatusLog(log);
  g_entry(&log, reply);
  FillValueReply(reply, 0, kModuleName);
  return ZEP_STATUS_SUCCESS;
}
int (*volatile g_floorGetStatus)(CCommandPacket*, CCommandPacket*) = FloorGetStatus;

// The same with the blank reply record that the entry is owed for the log line, built by hand too:
// the least that the record contract allows.
int FloorGetStatusWithLogReply(CCommandPacket* request, CCommandPacket* reply) {
  CCommandPacket log;
  CCommandPacket logReply;
  FillStatusLog(log);
  g_entry(&log, &logReply);
  FillValueReply(reply, 0, kModuleName);
  return ZEP_STATUS_SUCCESS;
}
int (*volatile g_floorGetStatusWithLogReply)(CCommandPacket*, CCommandPacket*) = FloorGetStatusWithLogReply;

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

}  // namespace

int RunRoutingFigures(CFigureReport& report, bool quick) {
  const int calls = quick ? 20000 : 100000;
  const int rounds = quick ? 15 : 41;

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
  Compare(report, "GET_STATUS round trip / floor", 1.3, calls, rounds, &getStatus, g_floorGetStatus,
          &getStatus, &reply);
  CComparison withLogReply =
      Measure(calls, rounds, &getStatus, g_floorGetStatusWithLogReply, &getStatus, &reply);
  char note[160];
  snprintf(note, sizeof(note), "GET_STATUS against a floor that also builds the log line's blank reply: %.3f (%s)",
           withLogReply.Ratio(), Ns(withLogReply.floorSeconds, calls).c_str());
  report.Note(note);

  CCommandPacket logRecord;
  FillPacket(&logRecord, ZEP_CMD_NONE, 0, reinterpret_cast<uintptr_t>(kStatusLine), kModuleName,
             sizeof(kModuleName), ZEP_TARGET_WRITELOG);
  Compare(report, "&WRITELOG pass-through / direct entry", 1.5, calls, rounds, &logRecord, g_entry, &logRecord,
          &reply);

  CCommandPacket inner;
  CCommandPacket outer;
  FillPacket(&inner, ZEP_CMD_RELAY, 0, reinterpret_cast<uintptr_t>(&logRecord), nullptr, 0, kModuleName);
  FillPacket(&outer, ZEP_CMD_RELAY, 0, reinterpret_cast<uintptr_t>(&inner), nullptr, 0, kModuleName);
  Compare(report, "two-level relay / direct entry", 1.5, calls, rounds, &logRecord, g_entry, &outer, &reply);
  return 3;
}
