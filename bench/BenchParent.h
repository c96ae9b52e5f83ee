// The parent entry that the benchmark installs in the module, as a host would: it takes in log
// lines and answers every other record at once.
#pragma once

#include "veldrask/CommandPacket.h"

// Installs BenchParentEntry as the module's parent entry.
void InstallBenchParent();

// The value of every answer to a non-log record.
const uintptr_t kBenchAnswerValue = 0x00020003;

// "&WRITELOG" records: the text is copied into a line buffer (as a log writer takes it in) and
// counted. Other records: the reply gets command ZEP_CMD_REPLY, status 0, value kBenchAnswerValue.
// Log records must come from one thread at a time; other records from any number of threads.
int BenchParentEntry(CCommandPacket* request, CCommandPacket* reply);

// Counts from now on the log lines that begin with prefix (null: none).
void BenchParentWatch(const char* prefix);
unsigned long BenchParentWatched();

// Log lines taken in so far, and the last of them.
unsigned long BenchParentLines();
const char* BenchParentLastLine();
