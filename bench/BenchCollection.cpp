/*
 * Times CHECK and CLEAR on the benchmark add-on's records. The wanted record count travels to the
 * add-on through the process environment, CHECK's reply leads to the item chains, and the
 * scenario's chain is counted to prove that the work was done. BestCollection repeats the pair and
 * keeps the fastest times.
 */
#include "bench/BenchCollection.h"

#include <stdio.h>

#include <string>

#include "bench/Timing.h"
#include "veldrask/SysInfoResult.h"

// Bit 16 + chain of the mask is set in both scenarios: chain 3 goes with 0x00080000, chain 5 with
// 0x00200000.
const CScenario kKeptScenario = {"library kept loaded", "the items, and the add-on its own records", "EventLog",
                                 0x80080000, 3};
const CScenario kCopiedScenario = {"library released after use (records copied)", "the items and the copies",
                                   "Printer", 0x80200000, 5};

void SetBenchChildren(int children) {
  SetEnvironmentVariableA("VELDRASK_BENCH_CHILDREN", std::to_string(children).c_str());
}

bool CheckRecords(CBenchModule& module, const CScenario& scenario, int records, double* seconds) {
  SetEnvironmentVariableA("VELDRASK_BENCH_RECORDS", std::to_string(records).c_str());
  double start = NowSeconds();
  const SysInfoResult* header =
      reinterpret_cast<const SysInfoResult*>(module.Command(ZEP_CMD_VELDRASK_CHECK, -1, scenario.mask));
  *seconds = NowSeconds() - start;
  // Counted after the clock is read, so not part of *seconds. A null header counts as 0 items.
  int count = 0;
  for (const SysInfoItem* item = header ? header->categories[scenario.chain] : nullptr; item; item = item->next) {
    ++count;
  }
  if (count == records) return true;
  fprintf(stderr, "bench: %s: %d items for %d records\n", scenario.label, count, records);
  return false;
}

double TimeClear(CBenchModule& module) {
  double start = NowSeconds();
  module.Command(ZEP_CMD_VELDRASK_CLEAR);
  return NowSeconds() - start;
}

bool Collect(CBenchModule& module, const CScenario& scenario, int records, CCollectionTiming* timing) {
  bool ok = CheckRecords(module, scenario, records, &timing->check);
  // Sent even after a failed CHECK, so that its items do not stay for the next collection.
  timing->clear = TimeClear(module);
  return ok;
}

bool BestCollection(CBenchModule& module, const CScenario& scenario, int records, int runs,
                    CCollectionTiming* best) {
  *best = CCollectionTiming();
  for (int run = 0; run < runs; ++run) {
    CCollectionTiming timing;
    if (!Collect(module, scenario, records, &timing)) return false;
    // The two minima may come from different runs.
    if (timing.check < best->check) best->check = timing.check;
    if (timing.clear < best->clear) best->clear = timing.clear;
  }
  return true;
}
