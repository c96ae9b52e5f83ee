// Which entries a differential collection leaves out: those that did what the base collection's
// entry did. Entries are matched by category, library (as registered) and entry, several of the
// same by their order of running; one that equals its match in outcome, records and description
// is unchanged, whatever its times. A loader takes an entry left out from the base at the same
// place in the order of running, so a differential collection needs every entry of the base
// matched at its own place: entries that no longer run, or run in another order (the
// registration changed), make the collection a snapshot. Entries beyond the base's are new and
// always written.
#pragma once

#include <vector>

#include "host/output/EntryRow.h"

// Sets (*unchanged)[i] for each entry i of now that equals base's entry i apart from its times.
// False, with *unchanged cleared, when an entry of base is not matched by now's entry at its
// place.
bool FindUnchangedEntries(const std::vector<EntryRow>& base, const std::vector<EntryRow>& now,
                          std::vector<bool>* unchanged);
