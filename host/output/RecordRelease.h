// Releasing record trees that the host made itself (WMI answers, archives read back).
#pragma once

class CSysInfoData;

// Deletes root and its whole subtree without recursion. Each record's children are taken off
// its list before it is deleted, so the records' destructor has no child to trace: the
// debug-string trace costs tens of microseconds a line under Wine, minutes for a large tree.
void ReleaseRecordTree(CSysInfoData* root);
