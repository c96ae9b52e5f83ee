/*
 * Reduces a result's entry rows to one verdict: the first failed row makes it partial, and no rows
 * count as success.
 */
#include "host/output/CollectionOutcome.h"

CollectionOutcome OutcomeOf(const CollectedResult& result) {
  for (const EntryRow& row : result.entries) {
    if (!EntrySucceeded(row)) return CollectionOutcome::kPartial;
  }
  return CollectionOutcome::kSuccess;
}

const char* CollectionOutcomeName(CollectionOutcome outcome) {
  return outcome == CollectionOutcome::kSuccess ? "success" : "partial";
}
