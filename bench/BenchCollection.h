// Collections of the benchmark add-on's records through the module: CHECK of one category, the
// items of its chain counted, and the CLEAR after it.
#pragma once

#include <stdint.h>

#include "bench/BenchModule.h"

struct CScenario {
  const char* label;
  const char* released;  // what CLEAR releases
  const char* category;
  uint32_t mask;
  int chain;
};

// The add-on's records linked in place (a kept category) or copied (released after each use).
extern const CScenario kKeptScenario;
extern const CScenario kCopiedScenario;

struct CCollectionTiming {
  double check = 1e30;
  double clear = 1e30;
};

// How many children each record of the add-on's GetTrees has.
void SetBenchChildren(int children);

// CHECK of the scenario's category with the add-on returning records records: the seconds it
// took in *seconds; false (with a line on standard error) when the chain does not hold records
// items.
bool CheckRecords(CBenchModule& module, const CScenario& scenario, int records, double* seconds);
// CLEAR; the seconds it took.
double TimeClear(CBenchModule& module);

// One CHECK and the CLEAR after it.
bool Collect(CBenchModule& module, const CScenario& scenario, int records, CCollectionTiming* timing);
// The best CHECK and the best CLEAR of runs collections.
bool BestCollection(CBenchModule& module, const CScenario& scenario, int records, int runs,
                    CCollectionTiming* best);
