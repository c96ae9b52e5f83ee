// What collect and check share around their work, beyond what every subcommand sets up: the
// result's identity; at the end each entry that failed said, the result written and put in
// place while the last worker releases, and the log checked.
#pragma once

#include "host/cli/CommandRun.h"
#include "host/output/ResultModel.h"
#include "host/services/RunIdentity.h"

class CResultRun : public CCommandRun {
public:
  explicit CResultRun(const HostOptions& options);

  // Ends the run once the work filled Result() and the report's rows: the exit code.
  int Finish();

  CollectedResult& Result() { return m_result; }

private:
  CRunClock m_clock;
  CollectedResult m_result;
};
