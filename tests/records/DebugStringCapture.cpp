/*
 * Turns the debug-print exceptions raised by OutputDebugStringA into stored text. The constructor
 * creates the reader objects if it is to listen, then publishes itself in g_capture and registers
 * Handler, which finds the instance there and appends to m_joined; Pieces splits that string on
 * demand. As there is one global pointer, two captures must not exist at the same time.
 */
#include "records/DebugStringCapture.h"

#include "sdk/DebugStringBuffer.h"
#include "veldrask/win32/WinApi.h"

namespace {
CDebugStringCapture* g_capture = nullptr;
}  // namespace

CDebugStringCapture::CDebugStringCapture(Mode mode) {
  if (mode == Mode::kListening) {
    m_buffer = CScopedHandle(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                kDebugStringBufferSize, kDebugStringBufferName));
    m_bufferReady = CScopedHandle(CreateEventA(nullptr, TRUE, TRUE, kDebugStringBufferReadyName));
    m_dataReady = CScopedHandle(CreateEventA(nullptr, FALSE, FALSE, kDebugStringDataReadyName));
  }
  g_capture = this;
  m_handler = AddVectoredExceptionHandler(1, Handler);
}

CDebugStringCapture::~CDebugStringCapture() {
  RemoveVectoredExceptionHandler(m_handler);
  g_capture = nullptr;
}

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text's length (with its NUL) and
// address; continuing the exception tells it that a debugger took the text.
long __stdcall CDebugStringCapture::Handler(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || g_capture == nullptr || record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
  const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  // The length includes the NUL: "mine" arrives as 5 and 4 bytes are stored. Taking 1 off a length
  // of 0 would wrap around.
  g_capture->m_joined.append(text, length > 0 ? length - 1 : 0);
  g_capture->m_joined += kSeparator;
  ++g_capture->m_count;
  return EXCEPTION_CONTINUE_EXECUTION;
}

std::vector<std::string> CDebugStringCapture::Pieces() const {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : m_joined) {
    // An empty output still gives a piece, as its separator closes an empty string.
    if (c == kSeparator) {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  return pieces;
}
