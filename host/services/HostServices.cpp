/*
 * Answers the records that the module sends to its parent. HostParentEntry passes them to the
 * installed CHostServices, where Receive tells log lines from wrapped requests. AnswerInner
 * unwraps a request, follows relays and hands the rest to the progress, SMBIOS or WMI code; log
 * lines, progress and problems go on to the observer. The installed pointer is shared by the whole
 * process, and a call that finds it null is answered as not found.
 */
#include "host/services/HostServices.h"

#include <string.h>

#include "host/services/CollectionObserver.h"
#include "host/services/RunIdentity.h"
#include "host/services/SmbiosService.h"
#include "host/services/WmiService.h"

const char kMorlapexName[] = "MORLAPEX";
const char kOvspmgrName[] = "OVSPMGR";

namespace {

// Relays inside relays deeper than this are refused: a relay that points at itself must not
// loop for ever.
const int kMaxRelayDepth = 16;

// Not owned: the installer must set it back to null before the services are destroyed.
CHostServices* g_services = nullptr;

bool TargetIs(const CCommandPacket& record, const char* name) {
  return strncmp(record.target, name, ZEP_TARGET_SIZE) == 0;
}

// Length of the text at the start of a bounded area.
size_t BoundedLength(const char* text, size_t size) {
  // A text that fills its area has no NUL, so the search stops at size and the whole area counts
  // as text.
  const void* nul = memchr(text, 0, size);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
}

}  // namespace

void InstallHostServices(CHostServices* services) { g_services = services; }

int HostParentEntry(CCommandPacket* request, CCommandPacket* reply) {
  // Both pointers are tested before anything else, since even the not found answer has to be
  // written into reply.
  if (request == nullptr) return ZEP_STATUS_NO_PACKET;
  if (reply == nullptr) return ZEP_STATUS_NO_REPLY;
  if (g_services == nullptr) {
    FillReply(reply, ZEP_STATUS_NOT_FOUND, 0, nullptr, 0, "");
    return ZEP_STATUS_NOT_FOUND;
  }
  return g_services->Receive(request, reply);
}

int CHostServices::Receive(CCommandPacket* request, CCommandPacket* reply) {
  // A log record is answered by the status alone; reply is left untouched.
  if (TargetIs(*request, ZEP_TARGET_WRITELOG)) {
    OnLogRecord(*request);
    return ZEP_STATUS_SUCCESS;
  }
  if (TargetIs(*request, ZEP_TARGET_PARENT)) {
    CCommandPacket* inner = reinterpret_cast<CCommandPacket*>(request->value);
    if (inner == nullptr) {
      FillReply(reply, ZEP_STATUS_NO_PACKET, 0, nullptr, 0, "");
      return ZEP_STATUS_NO_PACKET;
    }
    return AnswerInner(inner, reply, 0);
  }
  FillReply(reply, ZEP_STATUS_NOT_FOUND, 0, nullptr, 0, "");
  return ZEP_STATUS_NOT_FOUND;
}

void CHostServices::OnLogRecord(const CCommandPacket& record) {
  const char* text = reinterpret_cast<const char*>(record.value);
  if (text == nullptr) text = "";
  m_observer.OnLogLine(std::string(record.data, BoundedLength(record.data, ZEP_DATA_SIZE)), text,
                       SteadyMicroseconds());
}

void CHostServices::Note(const std::string& utf8Line) { m_observer.OnProblem(utf8Line); }

int CHostServices::AnswerInner(CCommandPacket* inner, CCommandPacket* reply, int depth) {
  if (!TargetIs(*inner, kMorlapexName)) {
    // OVSPMGR and every other module are not part of this host.
    FillReply(reply, ZEP_STATUS_NOT_FOUND, 0, nullptr, 0, "");
    return ZEP_STATUS_NOT_FOUND;
  }
  switch (inner->command) {
    case ZEP_CMD_RELAY: {
      CCommandPacket* enclosed = reinterpret_cast<CCommandPacket*>(inner->value);
      // Depth starts at 0, so 16 relays one inside the other are followed and a relay found at
      // depth 16 is refused.
      if (enclosed == nullptr || depth >= kMaxRelayDepth) {
        FillReply(reply, ZEP_STATUS_NO_PACKET, 0, nullptr, 0, kMorlapexName);
        return ZEP_STATUS_NO_PACKET;
      }
      return AnswerInner(enclosed, reply, depth + 1);
    }
    case ZEP_CMD_MORLAPEX_PROGRESS:
      return AnswerProgress(*inner, reply);
    case ZEP_CMD_MORLAPEX_SMBIOS:
      return AnswerSmbios(*inner, reply);
    case ZEP_CMD_MORLAPEX_WMI:
      return m_wmi.Answer(*inner, reply);
    default:
      FillReply(reply, ZEP_STATUS_BAD_COMMAND, 0, nullptr, 0, kMorlapexName);
      return ZEP_STATUS_BAD_COMMAND;
  }
}

// The data of a progress report: the text, a NUL, the detail, a NUL.
int CHostServices::AnswerProgress(const CCommandPacket& request, CCommandPacket* reply) {
  size_t textLength = BoundedLength(request.data, ZEP_DATA_SIZE);
  std::string text(request.data, textLength);
  std::string detail;
  // With a text of 5 bytes the NUL is at 5 and the detail starts at 6. A text that leaves no room
  // after its NUL has an empty detail, and nothing past the data area is read.
  if (textLength + 1 < ZEP_DATA_SIZE) {
    const char* rest = request.data + textLength + 1;
    detail.assign(rest, BoundedLength(rest, ZEP_DATA_SIZE - textLength - 1));
  }
  int total = request.status;
  int step = static_cast<int>(request.value);
  m_observer.OnProgress(total, step, text, detail);
  FillReply(reply, ZEP_STATUS_SUCCESS, 0, nullptr, 0, kMorlapexName);
  return ZEP_STATUS_SUCCESS;
}
