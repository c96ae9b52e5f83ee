// A schedule's archive folder: one result archive per run, NAME.STAMP.vla (STAMP the time of
// collection in UTC, 20261225T073000125Z, so that names sort by time), of which the newest keep
// stay. Schedules may share a folder: each keeps only its own.
#pragma once

#include <stdint.h>

#include <string>

#include "host/output/ResultModel.h"

// Writes result as the archive of its run (whole or not at all), then removes the schedule's
// oldest archives beyond keep. False with a one-line reason.
bool WriteRunArchive(const std::string& folder, const std::string& schedule, uint32_t keep,
                     const CollectedResult& result, std::string* error);
// Removes what an earlier start left of the schedule's archives: temporary files whose process
// is gone.
void RemoveStaleRunArchives(const std::string& folder, const std::string& schedule);
