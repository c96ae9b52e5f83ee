// Whether the entries of a result did their work: the one rule behind the host's exit code and
// behind the outcome that the line and metric forms report.
#pragma once

#include "host/output/ResultModel.h"

enum class CollectionOutcome {
  kSuccess,  // every entry gave its records or had none to give
  kPartial,  // an entry crashed, timed out, could not be loaded or was not found
};

// kPartial when an entry of result did not succeed (EntrySucceeded).
CollectionOutcome OutcomeOf(const CollectedResult& result);
// "success" or "partial".
const char* CollectionOutcomeName(CollectionOutcome outcome);
