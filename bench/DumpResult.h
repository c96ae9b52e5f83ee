// The result of the dump figures: a collection of the benchmark add-on's trees as the host keeps
// it, one category of items top records ("record" = "value", entry order 64), each with children
// records ("child" = "value"), the identity and one entry row below. The archive that the host
// dumps (of the result format's version) and the document that the JSON floor builds are made
// from these same values.
#pragma once

#include <stdint.h>

namespace dump_result {

const char kMachine[] = "bench-machine";
const char kMachineId[] = "6f1c2b9e-0d4a-4f43-9b1e-5a7c3d2e8f10";
const char kCollectedAt[] = "2026-12-24T08:33:36.446Z";
const uint32_t kDurationMicroseconds = 2500000;  // "durationMs": 2500.0
const char kModuleName[] = "VELDRASK";
const char kModuleVersion[] = "3.0";
const char kModuleDescription[] = "benchmark";
const char kHostVersion[] = "2.0";
const uint32_t kCodePage = 932;
const char kCategory[] = "Application";
const uint32_t kClassId = 0x84000000u;
const uint32_t kTopAttributes = 0x40000000u;  // entry order 64
const char kTopName[] = "record";
const char kChildName[] = "child";
const char kValue[] = "value";
const char kLibraryFile[] = "bench_addon.dll";
const char kLibraryPath[] = "C:\\bench\\bench_addon.dll";
const char kEntry[] = "GetTrees";
const char kEntryDescription[] = "trees";
const char kOutcome[] = "success";
const uint32_t kEntryMicroseconds = 414000;   // "milliseconds": 414.0
const uint32_t kRecordMicroseconds = 48600;   // "recordMilliseconds": 48.6

}  // namespace dump_result
