#include "core/ModuleApp.h"

#include <string.h>

namespace {

// "システム情報取得サブシステム マネージメントモジュール" (system information acquisition
// subsystem, management module), code page 932, 53 bytes.
const char kModuleDescription[] =
    "\x83\x56\x83\x58\x83\x65\x83\x80\x8F\xEE\x95\xF1\x8E\xE6\x93\xBE\x83\x54\x83\x75\x83\x56"
    "\x83\x58\x83\x65\x83\x80\x20\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x81\x83\x93\x83\x67\x83"
    "\x82\x83\x57\x83\x85\x81\x5B\x83\x8B";
static_assert(sizeof(kModuleDescription) - 1 == 53, "the description is 53 bytes");

// Bounded copy of the buffer's size: strncpy fills the rest of the buffer with NULs, so that it
// always ends in one and the name's field is zero-padded.
template <size_t N>
void CopyBounded(char (&buffer)[N], const char* text) {
  strncpy(buffer, text, N - 1);
  buffer[N - 1] = '\0';
}

}  // namespace

CModuleApp::CModuleApp() : m_major(3), m_minor(0) {
  CopyBounded(m_name, kModuleName);
  CopyBounded(m_description, kModuleDescription);
}
