// INIT and FIN: the child target list's lifetime.
#pragma once

// ZEP_CMD_INIT: creates the child target list and runs the class-id enumeration (0 or 11).
int InitModule();
// ZEP_CMD_FIN: releases what was collected, the children and the list (0, or 1 without a list;
// 3, changing nothing, while a collection runs).
int FinishModule();
