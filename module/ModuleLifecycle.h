// INIT and FIN: the child target list's lifetime.
#pragma once

// INIT, FIN and CLEAR that arrive while the child list is walked (a child sends them while the
// module calls it) are refused with 3 and change nothing, not even the status value.

// ZEP_CMD_INIT: creates the child target list and runs the class-id enumeration (0 or 11; 3
// during a walk of the child list).
int InitModule();
// ZEP_CMD_FIN: releases what was collected, the children and the list (0, or 1 without a list;
// 3, changing nothing, while a collection or a walk of the child list runs).
int FinishModule();
