#include "core/LogForwarding.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "classlib/String.h"
#include "core/Dispatcher.h"
#include "core/ModuleFrame.h"

namespace {
const char kWriteLogTarget[] = ZEP_TARGET_WRITELOG;
}

int WriteLog(const char* text, ZEP_SENDCOMMAND entry, const char* moduleName) {
  CCommandPacket request;
  CCommandPacket reply;
  // The request is filled as FillPacket fills it, without clearing the data area a second time:
  // the constructor has just cleared it.
  CopyTargetName(request.target, kWriteLogTarget);
  request.command = ZEP_CMD_NONE;
  request.status = 0;
  request.value = reinterpret_cast<uintptr_t>(text);
  for (size_t n = 0; n < ZEP_DATA_SIZE && moduleName[n] != '\0'; ++n) request.data[n] = moduleName[n];
  if (entry != nullptr) {
    entry(&request, &reply);
    return 1;
  }
  SendCommand(&request, &reply);
  return 0;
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
  int len = snprintf(own, sizeof(own), "Unknown error 0x%08lX.\r\n", static_cast<unsigned long>(code));
  text = static_cast<char*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(len) + 1));
  if (text != nullptr) memcpy(text, own, static_cast<size_t>(len) + 1);
  return text;
}

void Log(const char* text) {
  CModuleFrame& frame = Frame();
  WriteLog(text, frame.parentEntry, frame.app.Name());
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
