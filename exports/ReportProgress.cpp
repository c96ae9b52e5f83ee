#include "exports/ReportProgress.h"

#include <string.h>

#include "exports/ParentRequest.h"
#include "veldrask/win32/WinApi.h"

namespace {

// The longest prefix of text that has at most limit bytes and does not end inside a double-byte
// character of the ANSI code page, so that no receiver takes a terminator for a trail byte.
size_t FittingLength(const char* text, size_t limit) {
  size_t n = 0;
  while (text[n] != '\0') {
    size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && text[n + 1] != '\0' ? 2 : 1;
    if (n + step > limit) break;
    n += step;
  }
  return n;
}

}  // namespace

int ReportProgress(const char* text, const char* detail, int step, int total) {
  if (text == nullptr) text = "";
  if (detail == nullptr) detail = "";
  // The block holds text, NUL, detail, NUL. When they do not fit, the text keeps at most 1022
  // bytes and the detail gets what is left; both are cut at a character boundary.
  char block[ZEP_DATA_SIZE] = {};
  size_t textLength = FittingLength(text, ZEP_DATA_SIZE - 2);
  memcpy(block, text, textLength);
  size_t detailLength = FittingLength(detail, ZEP_DATA_SIZE - 2 - textLength);
  memcpy(block + textLength + 1, detail, detailLength);

  CCommandPacket request;
  CCommandPacket reply;
  FillPacket(&request, ZEP_CMD_MORLAPEX_PROGRESS, total, static_cast<uintptr_t>(step), block, sizeof(block),
             kMorlapexName);
  SendThroughParent(&request, &reply);
  // A progress report counts as delivered on status 0 alone.
  return reply.status == ZEP_STATUS_SUCCESS ? 1 : 0;
}
