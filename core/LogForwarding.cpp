#include "core/LogForwarding.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "classlib/String.h"
#include "core/Dispatcher.h"
#include "core/ModuleFrame.h"

namespace {
const char kWriteLogTarget[] = ZEP_TARGET_WRITELOG;
// The text for a code that has no system message.
const char kUnknownErrorFormat[] = "Unknown error 0x%08lX.\r\n";

// Fills a freshly constructed record as FillPacket fills a log record, without clearing the data
// area a second time: the constructor has just cleared it. The module name is left to the caller.
void FillLogRecord(CCommandPacket& request, const char* text) {
  CopyTargetName(request.target, kWriteLogTarget);
  request.command = ZEP_CMD_NONE;
  request.status = 0;
  request.value = reinterpret_cast<uintptr_t>(text);
}

// Hands the record with a fresh reply to entry, or to the module's own SendCommand when entry is
// null. 1 when handed to entry.
int DeliverLogRecord(CCommandPacket& request, ZEP_SENDCOMMAND entry) {
  CCommandPacket reply;
  if (entry != nullptr) {
    entry(&request, &reply);
    return 1;
  }
  SendCommand(&request, &reply);
  return 0;
}
}  // namespace

int WriteLog(const char* text, ZEP_SENDCOMMAND entry, const char* moduleName) {
  CCommandPacket request;
  FillLogRecord(request, text);
  for (size_t n = 0; n < ZEP_DATA_SIZE && moduleName[n] != '\0'; ++n) request.data[n] = moduleName[n];
  return DeliverLogRecord(request, entry);
}

char* GetSystemErrorText(DWORD code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_FROM_SYSTEM,
                           nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<char*>(&text), 0, nullptr);
  if (n != 0 && text != nullptr) return text;
  // No system text: a text of the same shape, so that callers embed and release it alike.
  char own[64];
  int len = snprintf(own, sizeof(own), kUnknownErrorFormat, static_cast<unsigned long>(code));
  text = static_cast<char*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(len) + 1));
  if (text != nullptr) memcpy(text, own, static_cast<size_t>(len) + 1);
  return text;
}

// WriteLog with the module's own name, which is copied as its whole zero-padded field: into the
// cleared data area that gives the same bytes as a copy up to the terminator, without a loop on
// the path of every log line.
void Log(const char* text) {
  CModuleFrame& frame = Frame();
  CCommandPacket request;
  FillLogRecord(request, text);
  memcpy(request.data, frame.app.Name(), CModuleApp::kNameFieldSize);
  DeliverLogRecord(request, frame.parentEntry);
}

void LogF(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n >= 0 && n < static_cast<int>(sizeof(buffer))) {
    va_end(again);
    Log(buffer);
    return;
  }
  CString line;
  line.FormatV(format, again);  // longer lines (paths, system texts) keep every byte
  va_end(again);
  Log(line);
}
