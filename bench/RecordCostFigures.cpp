// The module's own cost per record of a collection: the CHECK of one ENUM entry of the
// benchmark's add-on, less what the add-on's own code does during it (building its records in
// the entry procedure, and for a library released after use its StopDLL releasing them, both
// timed in the same CHECK by the parent entry from the module's lines around them), per record;
// against the allocations that the module must make for each record, done by hand between the
// same calls of the add-on: an item linked at the chain's tail, and for a library released after
// use the copy of the record too. The figure
// before, the ratio of two collection sizes, stays a line of context (CollectionFigures.cpp).
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench/BenchCollection.h"
#include "bench/BenchFiles.h"
#include "bench/BenchRegistry.h"
#include "bench/EntryTiming.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "veldrask/SysInfoData.h"
#include "veldrask/SysInfoResult.h"

namespace {

const double kTarget = 1.5;  // a module that spent twice its time per record misses it
const int kRounds = 7;
const int kClonedTextMax = 1023;  // a copy's texts, as the module copies them
// The entry's order in the top byte of each record it links: read at run time, as the module
// reads it from the registration.
volatile uint32_t g_orderBits = 0;

using AddOnProc = CSysInfoData*(__cdecl*)();
using StopProc = void(__cdecl*)();

// An item as the module allocates it: the 28 bytes the requester reads and the ownership mark.
struct CFloorLink {
  SysInfoItem item;
  bool ownsRecord;
};

// What by hand links the container's records into a chain, copying them when copy is set.
class CFloorChain {
public:
  ~CFloorChain() { Release(); }

  void Link(const CSysInfoData* container, uint32_t classId, bool copy) {
    const uint32_t orderBits = g_orderBits;
    SysInfoItem* tail = nullptr;
    for (POSITION pos = container->children.GetHeadPosition(); pos != nullptr;) {
      CSysInfoData* record = static_cast<CSysInfoData*>(container->children.GetNext(pos));
      if (copy) {
        CSysInfoData* clone = new CSysInfoData;
        clone->name = CString(record->name, kClonedTextMax);
        clone->value = CString(record->value, kClonedTextMax);
        clone->attributes = record->attributes;
        record = clone;
      }
      record->attributes |= orderBits;
      CFloorLink* link = static_cast<CFloorLink*>(calloc(1, sizeof(CFloorLink)));
      if (link == nullptr) return;
      link->item.size = sizeof(SysInfoItem);
      link->item.classId = classId;
      link->item.record = record;
      link->ownsRecord = copy;
      if (tail != nullptr) tail->next = &link->item; else m_head = &link->item;
      tail = &link->item;
    }
  }

  void Release() {
    while (m_head != nullptr) {
      CFloorLink* link = reinterpret_cast<CFloorLink*>(m_head);
      m_head = m_head->next;
      if (link->ownsRecord) delete link->item.record;
      free(link);
    }
  }

private:
  SysInfoItem* m_head = nullptr;
};

struct CRecordCost {
  double module = 1e30;  // the CHECK less the add-on's own code in it
  double check = 0;      // that round's CHECK
  double byHand = 1e30;  // the allocations by hand
};

double Ns(double seconds, int records) { return seconds * 1e9 / records; }

bool Measure(CBenchModule& module, const CScenario& scenario, int records, AddOnProc getRecords, StopProc stop,
             CRecordCost* cost) {
  const bool copied = &scenario == &kCopiedScenario;
  for (int round = 0; round < kRounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      if ((round + k) % 2 == 0) {
        double check = 0;
        ResetEntryTiming();
        if (!CheckRecords(module, scenario, records, &check)) return false;
        CEntryTiming addOn = EntryTiming();
        TimeClear(module);
        double own = check - addOn.entrySeconds - addOn.stopSeconds;
        if (own < cost->module) {
          cost->module = own;
          cost->check = check;
        }
      } else {
        // Between the add-on's calls, as in a CHECK, so that the allocations by hand meet the
        // heap as the module's do.
        CFloorChain chain;
        CSysInfoData* container = getRecords();
        double start = NowSeconds();
        chain.Link(container, scenario.mask, copied);
        double took = NowSeconds() - start;
        if (copied) stop();
        chain.Release();
        if (!copied) stop();
        if (took < cost->byHand) cost->byHand = took;
      }
    }
  }
  return true;
}

}  // namespace

int RunRecordCostFigures(CFigureReport& report, bool quick) {
  const int records = quick ? 100000 : 1000000;
  CBenchModule module;
  HMODULE addOn = LoadLibraryA((BinDir() + "bench_addon.dll").c_str());
  AddOnProc getRecords = addOn ? reinterpret_cast<AddOnProc>(GetProcAddress(addOn, "GetRecords")) : nullptr;
  StopProc stop = addOn ? reinterpret_cast<StopProc>(GetProcAddress(addOn, "StopDLL")) : nullptr;
  int added = 0;
  for (const CScenario* scenario : {&kKeptScenario, &kCopiedScenario}) {
    const std::string figure = "collection per record, " + std::string(scenario->label) +
                               ", (CHECK - the add-on's own calls) / the same allocations by hand";
    ++added;
    if (!module.IsLoaded() || getRecords == nullptr || stop == nullptr) {
      report.Failed(figure, "VELDRASK.dll or bench_addon.dll does not load");
      continue;
    }
    RegisterBenchLibrary(scenario->category, "GetRecords");
    module.Command(ZEP_CMD_SET_PENTRY, 0, reinterpret_cast<uintptr_t>(&EntryTimingParent));
    SetEnvironmentVariableA("VELDRASK_BENCH_RECORDS", std::to_string(records).c_str());
    CRecordCost cost;
    if (!Measure(module, *scenario, records, getRecords, stop, &cost)) {
      report.Failed(figure, "the chain came out wrong");
      continue;
    }
    char note[240];
    snprintf(note, sizeof(note), "%d records: CHECK %.0f ns, of it the module %.0f ns; by hand %.0f ns per record",
             records, Ns(cost.check, records), Ns(cost.module, records), Ns(cost.byHand, records));
    report.Note(note);
    report.AtMost(figure, cost.module / cost.byHand, kTarget);
  }
  if (addOn != nullptr) FreeLibrary(addOn);
  RemoveAddOnInfo();
  return added;
}
