// What collect and check share around their work: the output place and the log opened first
// (a bad one refused before anything runs), the result's identity, the workers; at the end each
// entry that failed said, the result written and put in place while the last worker releases,
// and the log checked.
#pragma once

#include <string>

#include "host/cli/HostOptions.h"
#include "host/output/OutputSink.h"
#include "host/output/ResultModel.h"
#include "host/services/RunIdentity.h"
#include "host/services/RunReporter.h"
#include "host/worker/WorkerCollection.h"

class CResultRun {
public:
  explicit CResultRun(const HostOptions& options);
  CResultRun(const CResultRun&) = delete;
  CResultRun& operator=(const CResultRun&) = delete;

  // Opens the output place and the log. False, with the reason said, when either cannot be used:
  // the run's exit code is then kExitUsage.
  bool Open();
  // Ends the run once the work filled Result() and the report's rows: the exit code.
  int Finish();

  CRunReporter& Reporter() { return m_reporter; }
  CollectedResult& Result() { return m_result; }
  CWorkerCollection& Workers() { return m_workers; }

private:
  const HostOptions& m_options;
  CRunClock m_clock;
  COutputSink m_out;
  CRunReporter m_reporter;
  CollectedResult m_result;
  CWorkerCollection m_workers;
};
