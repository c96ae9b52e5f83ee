// Progress reports of a collection to MORLAPEX (not exported).
#pragma once

// Sends ZEP_CMD_MORLAPEX_PROGRESS with total in status, step in value and a 1024-byte data block
// holding text and detail, each with its NUL, one behind the other. Returns 1 when the reply's
// status is 0, else 0. Texts that do not fit together are cut (see ReportProgress.cpp).
int ReportProgress(const char* text, const char* detail, int step, int total);
