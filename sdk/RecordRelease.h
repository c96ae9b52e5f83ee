// Releasing a record's subtree with the destructor's debug-string trace chosen by the caller:
// for code that releases many trees at once and asks once whether anybody listens, and for
// measuring and testing the trace itself.
#pragma once

#include "veldrask/SysInfoData.h"

enum class RecordTrace {
  kWhenHeard,  // the destructor's own choice: the trace when anybody can hear it, asked once
  kAlways,     // every piece, whether anybody listens or not
  kNever,      // no trace: the release with the trace compiled out
};

// Releases record's children with their subtrees as the destructor does, in the same order and
// with the same trace around each child when there is one; record itself stays, childless. For
// a record of class CSysInfoData this followed by delete is what delete alone does; a derived
// class's destructor body then runs after the children are gone instead of before.
void ReleaseRecordChildren(CSysInfoData* record, RecordTrace trace);
