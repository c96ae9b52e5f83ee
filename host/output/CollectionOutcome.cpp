#include "host/output/CollectionOutcome.h"

bool EntrySucceeded(const EntryRow& row) { return row.outcome == "success" || row.outcome == "no data"; }

CollectionOutcome OutcomeOf(const CollectedResult& result) {
  for (const EntryRow& row : result.entries) {
    if (!EntrySucceeded(row)) return CollectionOutcome::kPartial;
  }
  return CollectionOutcome::kSuccess;
}

const char* CollectionOutcomeName(CollectionOutcome outcome) {
  return outcome == CollectionOutcome::kSuccess ? "success" : "partial";
}
