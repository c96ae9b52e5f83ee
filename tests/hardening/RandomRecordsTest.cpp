// Randomized records: a seeded, reproducible stream of requests and replies from the record
// generator goes through SendCommand in every module state. Nothing may crash or hang; the
// return value and the reply agree where the routing rules say they do; afterwards the module
// still answers GET_VERSION exactly.
//
// VELDRASK_HARDENING_SECONDS sets how long it runs (20 s by default; hours for a run by hand),
// VELDRASK_HARDENING_SEED the seed (printed at the start; a failure names seed, batch and record).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "HardeningSupport.h"
#include "RecordGenerator.h"
#include "RouteModel.h"
#include "support/ModuleUnderTest.h"
#include "support/TestRegistry.h"
#include "sysinfo/SysInfoTestSupport.h"
#include "veldrask/win32/ScopedHandle.h"

namespace {

const char kDeepLine[] = "ERROR:Records nested deeper than 64 levels are not executed";
const int kRecordsPerBatch = 1500;
const int kMaxReportedFailures = 20;

unsigned long EnvNumber(const char* name, unsigned long fallback) {
  const char* text = getenv(name);
  return text && *text ? strtoul(text, nullptr, 0) : fallback;
}

// The parent entry: takes in log lines and answers every other record with 0, leaving the reply
// alone. It reads what reaches it: the texts of log lines, the records that wrappers carry.
struct RandomParent {
  static int Entry(CCommandPacket* request, CCommandPacket* reply) {
    if (strncmp(request->target, ZEP_TARGET_WRITELOG, ZEP_TARGET_SIZE) == 0) {
      const char* text = reinterpret_cast<const char*>(request->value);
      if (text != nullptr && strcmp(text, kDeepLine) == 0) ++deepLines;
      return 0;
    }
    if (strncmp(request->target, ZEP_TARGET_PARENT, ZEP_TARGET_SIZE) == 0 && request->value != 0) {
      carriedCommands += reinterpret_cast<const CCommandPacket*>(request->value)->command;
    }
    return 0;
  }
  static unsigned long deepLines;
  static unsigned long carriedCommands;
};
unsigned long RandomParent::deepLines = 0;
unsigned long RandomParent::carriedCommands = 0;

// Says where a run crashed or hung, with the seed, batch and record, so that the run can be
// repeated: a crash is reported from the unhandled-exception filter, an abort from its signal
// handler, and when no record has
// finished for 30 s the process is ended long before the test runner's time-out.
class CRunGuard {
public:
  CRunGuard() : m_thread(CreateThread(nullptr, 0, Watch, this, 0, nullptr)) {
    s_current = this;
    m_previousFilter = SetUnhandledExceptionFilter(ReportCrash);
    m_previousAbort = signal(SIGABRT, ReportAbort);
  }
  ~CRunGuard() {
    InterlockedExchange(&m_stop, 1);
    WaitForSingleObject(m_thread.Get(), INFINITE);
    SetUnhandledExceptionFilter(m_previousFilter);
    signal(SIGABRT, m_previousAbort);
    s_current = nullptr;
  }
  void Progress(unsigned long seed, int batch, int record) {
    m_seed = seed;
    m_batch = batch;
    m_record = record;
    InterlockedIncrement(&m_progress);
  }

private:
  void Report(const char* what) {
    fprintf(stderr, "%s: seed %lu batch %d record %d\n", what, m_seed, m_batch, m_record + 1);
    fflush(stderr);
  }
  static LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
    char what[64];
    snprintf(what, sizeof(what), "CRASH 0x%08lX at 0x%08lX",
             static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(exception->ExceptionRecord->ExceptionAddress)));
    if (s_current) s_current->Report(what);
    return EXCEPTION_CONTINUE_SEARCH;
  }
  static void ReportAbort(int) {
    if (s_current) s_current->Report("ABORT");
  }
  static DWORD WINAPI Watch(void* self) {
    CRunGuard* guard = static_cast<CRunGuard*>(self);
    LONG seen = -1;
    int quiet = 0;
    while (InterlockedCompareExchange(&guard->m_stop, 0, 0) == 0) {
      Sleep(250);
      LONG now = InterlockedCompareExchange(&guard->m_progress, 0, 0);
      quiet = now == seen ? quiet + 1 : 0;
      seen = now;
      if (quiet >= 120) {
        guard->Report("HANG");
        TerminateProcess(GetCurrentProcess(), 99);
      }
    }
    return 0;
  }

  static CRunGuard* s_current;
  CScopedHandle m_thread;
  LPTOP_LEVEL_EXCEPTION_FILTER m_previousFilter = nullptr;
  void (*m_previousAbort)(int) = nullptr;
  volatile LONG m_progress = 0;
  volatile LONG m_stop = 0;
  volatile unsigned long m_seed = 0;
  volatile int m_batch = 0;
  volatile int m_record = 0;
};
CRunGuard* CRunGuard::s_current = nullptr;

std::string Describe(const CCommandPacket* request) {
  if (request == nullptr) return "null request";
  char text[96];
  snprintf(text, sizeof(text), "target %.16s command 0x%08X status %d value 0x%08X", request->target,
           static_cast<unsigned>(request->command), static_cast<int>(request->status),
           static_cast<unsigned>(request->value));
  return text;
}

bool ModuleWrote(const CCommandPacket* reply, int status) {
  return reply->command == ZEP_CMD_REPLY && reply->status == status && strcmp(reply->target, "VELDRASK") == 0;
}

// What was wrong with the outcome of one request, or empty.
std::string CheckOutcome(const CRouteModel& model, const CRouteModel::Result& route, uint32_t command, int result,
                         const CCommandPacket* reply, const unsigned char* before, unsigned long deepLinesBefore) {
  bool untouched = reply == nullptr || memcmp(reply->target, before, sizeof(CCommandPacket) - 4) == 0;
  char text[160];
  switch (route.end) {
    case RouteEnd::kNoPacket:
      if (result == ZEP_STATUS_NO_PACKET && untouched) return "";
      snprintf(text, sizeof(text), "no record: returned %d, reply %s", result, untouched ? "untouched" : "written");
      return text;
    case RouteEnd::kNoReply:
      return result == ZEP_STATUS_NO_REPLY ? "" : "no reply: returned " + std::to_string(result);
    case RouteEnd::kTooDeep:
      if (result == ZEP_STATUS_NOT_EXECUTED && ModuleWrote(reply, ZEP_STATUS_NOT_EXECUTED) &&
          (!model.parentInstalled || RandomParent::deepLines == deepLinesBefore + 1)) {
        return "";
      }
      return "too deep: returned " + std::to_string(result) + ", reply status " + std::to_string(reply->status);
    case RouteEnd::kNoParent:
      if (result == ZEP_STATUS_NO_PARENT && ModuleWrote(reply, ZEP_STATUS_NO_PARENT)) return "";
      return "no parent: returned " + std::to_string(result);
    case RouteEnd::kParent:
    case RouteEnd::kWriteLog:
      if (result == 0 && untouched) return "";
      return "to the parent: returned " + std::to_string(result) + (untouched ? "" : ", reply written");
    case RouteEnd::kNotFound:
      if (result == ZEP_STATUS_NOT_FOUND && untouched) return "";
      return "not found: returned " + std::to_string(result) + (untouched ? "" : ", reply written");
    case RouteEnd::kChildren:
      return "";  // the children's answer is theirs
    case RouteEnd::kCommand:
      break;
  }
  if (command == ZEP_CMD_FIND_CHILD) {
    if (result == 0 || (result == 1 && ModuleWrote(reply, 1))) return "";
  } else if (command == ZEP_CMD_ROOT) {
    if (result == 0 && (model.initialised || reply->status == ZEP_STATUS_NAME_LIST)) return "";
  } else if (ModuleWrote(reply, result)) {
    return "";
  }
  snprintf(text, sizeof(text), "command 0x%08X: returned %d, reply command 0x%08X status %d target %.16s",
           static_cast<unsigned>(command), result, static_cast<unsigned>(reply->command),
           static_cast<int>(reply->status), reply->target);
  return text;
}

// The state that the carried-out command leaves. A FIN refused while a collection runs (3)
// leaves the module initialised.
void Advance(CRouteModel& model, uint32_t command, uintptr_t value, int result) {
  if (command == ZEP_CMD_INIT && (result == 0 || result == ZEP_STATUS_ALREADY_INITIALIZED)) model.initialised = true;
  if (command == ZEP_CMD_FIN && result != ZEP_STATUS_NOT_EXECUTED) model.initialised = false;
  if (command == ZEP_CMD_SET_PENTRY) model.parentInstalled = value != 0;
}

// One randomized run: the records that the test sends, those that the add-on's hook sends from
// inside a collection (from a generator and records of their own), the module and what is known
// of its state.
struct CRandomRun {
  CRandomRun(unsigned long s, const std::vector<std::string>& names)
      : seed(s),
        generator(static_cast<uint32_t>(s), &RandomParent::Entry, names),
        nestedGenerator(static_cast<uint32_t>(s) ^ 0x9E3779B9u, &RandomParent::Entry, names) {}

  // Sends count records of gen with reply records of replyRecord, checking each.
  void Send(CRecordGenerator& gen, CCommandPacket* replyRecord, int count) {
    for (int i = 0; i < count && failures < kMaxReportedFailures; ++i, ++records) {
      CCommandPacket* request = gen.NextRequest();
      CCommandPacket* reply = gen.NextReply(replyRecord);
      unsigned char before[sizeof(CCommandPacket)];
      if (reply != nullptr) memcpy(before, reply->target, sizeof(CCommandPacket) - 4);
      CRouteModel::Result route = model.Route(request, reply);
      uint32_t command = route.record ? route.record->command : 0;
      uintptr_t value = route.record ? route.record->value : 0;
      std::string described = Describe(request);
      unsigned long deepLinesBefore = RandomParent::deepLines;
      guard.Progress(seed, batch, static_cast<int>(records));
      int result = module->Send(request, reply);
      std::string wrong = CheckOutcome(model, route, command, result, reply, before, deepLinesBefore);
      if (!wrong.empty()) {
        ++failures;
        ADD_FAILURE() << "seed " << seed << " batch " << batch << " record " << records + 1
                      << (&gen == &nestedGenerator ? " (inside a collection, " : " (") << described << "): " << wrong;
      }
      if (route.end == RouteEnd::kCommand) Advance(model, command, value, result);
      ++ends[static_cast<int>(route.end)];
    }
  }

  const unsigned long seed;
  CRecordGenerator generator;
  CRecordGenerator nestedGenerator;
  CGuardedPacket reply;
  CGuardedPacket nestedReply;
  CRunGuard guard;
  const CModuleUnderTest* module = nullptr;
  CRouteModel model;
  int batch = 0;
  int failures = 0;
  unsigned long records = 0;  // over the whole run; the guard reports this number
  unsigned long nestedRecords = 0;
  unsigned long ends[static_cast<int>(RouteEnd::kCommand) + 1] = {};
};
CRandomRun* g_run = nullptr;
const int kRecordsPerCollection = 200;

}  // namespace

// Called by hard_addon.dll's CallHost entry while a collection runs: records from inside it.
extern "C" __declspec(dllexport) void HardAddOnHook() {
  if (g_run == nullptr) return;
  g_run->Send(g_run->nestedGenerator, g_run->nestedReply.get(), kRecordsPerCollection);
  g_run->nestedRecords += kRecordsPerCollection;
}

namespace {

TEST(RandomRecords, NoCrashNoHangAndAnswersAsRouted) {
  const unsigned long seed = EnvNumber("VELDRASK_HARDENING_SEED", 20261222);
  const unsigned long seconds = EnvNumber("VELDRASK_HARDENING_SECONDS", 20);
  printf("seed %lu, %lu s\n", seed, seconds);

  // Children of every kind but the silent one, whose "successful" class-id answers make every
  // INIT run to the query cap (the fault matrix has it).
  CTestRegistryKey children(kCommandTargetKey);
  const struct {
    const char* name;
    const char* file;
  } kChildren[] = {{"AAA", "child_aaa.dll"},       {"BB", "child_bb.dll"},         {"KID", "child_kid.dll"},
                   {"REFUSE", "child_refuse.dll"}, {"NOENTRY", "child_noentry.dll"},
                   {"MISSING", "no_such_child.dll"}};
  std::vector<std::string> names = {"LEAF"};
  // The test holds every child library loaded (KID's grandchild LEAF too) and the add-on: the
  // module's loads and frees of them are cheap then, and more batches fit in the time.
  std::vector<HMODULE> pinned;
  for (const char* file : {"child_leaf.dll", "hard_addon.dll"}) {
    if (HMODULE library = LoadLibraryA((TestBinDir() + file).c_str())) pinned.push_back(library);
  }
  for (const auto& child : kChildren) {
    children.SetString(child.name, TestBinDir() + child.file);
    names.push_back(child.name);
    if (HMODULE library = LoadLibraryA((TestBinDir() + child.file).c_str())) pinned.push_back(library);
  }
  // The add-on's entry, kept loaded (EventLog) and released after use (Printer), sends records
  // through the module from inside every old-style collection that selects its categories.
  CAddOnRegistry addOns;
  const std::string addOn = TestBinDir() + "hard_addon.dll";
  addOns.AddLibrary("HARD", addOn.c_str(), {{"EventLog", "CallHost"}, {"Printer", "CallHost"}});
  const uint32_t kCollectionMask = 0x80280000;

  CRandomRun run(seed, names);
  g_run = &run;
  // One module for the whole run, loaded once: a load for every batch would spend the run on loads.
  CModuleUnderTest module;
  run.module = &module;
  DWORD start = GetTickCount();
  for (int batch = 0; GetTickCount() - start < seconds * 1000 && run.failures < kMaxReportedFailures; ++batch) {
    run.batch = batch;
    run.model = CRouteModel();
    // Batches start not initialised with a parent entry, without one, initialised, or inside a
    // collection.
    CCommandPacket reply;
    module.Command(ZEP_CMD_FIN, &reply);
    ASSERT_EQ(module.SetParentEntry(batch % 4 != 1 ? &RandomParent::Entry : nullptr), 0);
    run.model.parentInstalled = batch % 4 != 1;
    if (batch % 4 >= 2) {
      ASSERT_EQ(module.Command(ZEP_CMD_INIT, &reply), 0);
      run.model.initialised = true;
    }
    if (batch % 4 == 3) {
      CGuardedPacket collectionReply;
      int result = module.Command(ZEP_CMD_VELDRASK_CHECK, collectionReply.get(), "VELDRASK", -1, kCollectionMask);
      if (run.model.initialised) {
        EXPECT_EQ(result, 0) << "seed " << seed << " batch " << batch << ": the collection";
      }
    } else {
      run.Send(run.generator, run.reply.get(), kRecordsPerBatch);
    }
    ExpectVersionReply(module);
  }
  CCommandPacket finReply;
  module.Command(ZEP_CMD_FIN, &finReply);
  run.module = nullptr;
  run.guard.Progress(seed, -1, 0);
  g_run = nullptr;
  for (HMODULE library : pinned) FreeLibrary(library);
  const unsigned long* ends = run.ends;
  printf("%lu records (%lu inside collections) in %lu ms: no record %lu, no reply %lu, too deep %lu, no parent %lu, "
         "to the parent %lu, log lines %lu, to children %lu, not found %lu, commands %lu\n",
         run.records, run.nestedRecords, static_cast<unsigned long>(GetTickCount() - start), ends[0], ends[1], ends[2],
         ends[3], ends[4], ends[5], ends[6], ends[7], ends[8]);
}

}  // namespace
