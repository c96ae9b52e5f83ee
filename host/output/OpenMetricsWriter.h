// The metrics form of a result: the Prometheus text exposition format, which the textfile
// collector of a node exporter reads from DIR/NAME.prom, ending in "# EOF" as OpenMetrics does.
// Every family is a gauge without time stamps (the textfile collector refuses them):
//
//   veldrask_collection_success            1 when every entry succeeded (the exit code 0), else 0
//   veldrask_collection_duration_seconds   how long the collection took
//   veldrask_collection_timestamp_seconds  when it started, seconds since 1970 (UTC)
//   veldrask_info{machine, machine_id, module, module_version, host_version}  always 1
//   veldrask_category_records{category}    top records per category
//   veldrask_entry_success{category, library, entry}            1 or 0
//   veldrask_entry_duration_seconds{category, library, entry}   the entry's own time
//   veldrask_entry_records{category, library, entry}            records it contributed
//
// Labels carry only names that the registration fixes, never record values, so their number
// stays bounded; library is the library's file name. An agent schedule's metrics carry its name
// as the label schedule on every series, so that the files of two schedules in one textfile
// folder never give the same series. Entries registered twice under one category, library and procedure are one
// series: their times and records added, successful only when both were. What a result does not
// carry is left out: the identity's families for an archive of version 1, the entries'
// families and the collection's success without an entry table.
#pragma once

#include <string>

#include "host/output/ResultModel.h"

class COutputSink;

// Writes result as metrics; the entries' families when entryTable is set; every series labelled
// with schedule unless it is "".
void WriteOpenMetrics(const CollectedResult& result, bool entryTable, COutputSink& out,
                      const std::string& schedule = std::string());
