/*
 * Puts the address of a caller's packet into a local wrapper for SendCommand, and judges a reply
 * by its command and status together.
 */
#include "exports/ParentRequest.h"

#include "core/Dispatcher.h"

const char kMorlapexName[] = "MORLAPEX";

void SendThroughParent(CCommandPacket* carried, CCommandPacket* reply) {
  CCommandPacket wrapper;
  FillPacket(&wrapper, ZEP_CMD_NONE, 0, reinterpret_cast<uintptr_t>(carried), nullptr, 0, ZEP_TARGET_PARENT);
  SendCommand(&wrapper, reply);
}

bool IsSuccessfulReply(const CCommandPacket& reply) {
  return reply.command == ZEP_CMD_REPLY && reply.status == ZEP_STATUS_SUCCESS;
}
