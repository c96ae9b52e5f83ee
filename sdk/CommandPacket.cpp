/*
 * Fills command records and replies in memory that the caller owns, after the build has checked
 * the offsets and size the layout relies on. Names and data are cut to fit, and a null record
 * makes a filling function return 0. FillPacket and FillVersionReply zero the data area first,
 * while FillReply and FillValueReply leave old bytes in it. AppendNameToList extends a reply in
 * place, taking the reply's value as the number of names already there.
 */
#include "veldrask/CommandPacket.h"

#include <string.h>

static_assert(sizeof(void*) == 4, "the record layout is that of a 32-bit process");
static_assert(sizeof(CCommandPacket) == 1060, "CCommandPacket is 1060 bytes");
static_assert(offsetof(CCommandPacket, target) == 4, "target at 4");
static_assert(offsetof(CCommandPacket, reserved) == 20, "reserved at 20");
static_assert(offsetof(CCommandPacket, command) == 24, "command at 24");
static_assert(offsetof(CCommandPacket, status) == 28, "status at 28");
static_assert(offsetof(CCommandPacket, value) == 32, "value at 32");
static_assert(offsetof(CCommandPacket, data) == 36, "data at 36");

CCommandPacket::CCommandPacket() : command(ZEP_CMD_NONE), status(static_cast<int32_t>(ZEP_CMD_NONE)), value(0) {
  target[0] = '\0';
  memset(data, 0, sizeof(data));
}

CCommandPacket::~CCommandPacket() {}

void CopyTargetName(char target[ZEP_TARGET_SIZE], const char* name) {
  if (name == nullptr) name = "";
  size_t n = 0;
  while (n < ZEP_TARGET_SIZE - 1 && name[n] != '\0') {
    target[n] = name[n];
    ++n;
  }
  target[n] = '\0';
}

// A null source or a length of zero or less copies nothing; a source longer than limit is cut.
static void CopyData(CCommandPacket* record, const void* data, int length, int limit) {
  if (data == nullptr || length <= 0) return;
  memcpy(record->data, data, static_cast<size_t>(length < limit ? length : limit));
}

int FillPacket(CCommandPacket* record, uint32_t command, int32_t status, uintptr_t value,
               const void* data, int length, const char* name) {
  if (record == nullptr) return 0;
  memset(record->data, 0, sizeof(record->data));
  CopyTargetName(record->target, name);
  record->command = command;
  record->status = status;
  record->value = value;
  CopyData(record, data, length, ZEP_DATA_SIZE);
  return 1;
}

int FillReply(CCommandPacket* record, int32_t status, uintptr_t value, const void* data, int length,
              const char* name) {
  if (record == nullptr) return 0;
  CopyTargetName(record->target, name);
  record->command = ZEP_CMD_REPLY;
  record->status = status;
  record->value = value;
  // Stopping one byte short leaves the last byte as it was, so text in an area that started zeroed
  // still ends in a NUL. FillPacket may use all the bytes.
  CopyData(record, data, length, ZEP_DATA_SIZE - 1);
  return 1;
}

int FillValueReply(CCommandPacket* record, uintptr_t value, const char* name) {
  if (record == nullptr) return 0;
  record->command = ZEP_CMD_REPLY;
  CopyTargetName(record->target, name);
  record->status = ZEP_STATUS_SUCCESS;
  record->value = value;
  return 1;
}

int FillVersionReply(CCommandPacket* record, int major, int minor, const char* name, const char* text) {
  if (record == nullptr) return 0;
  record->command = ZEP_CMD_REPLY;
  CopyTargetName(record->target, name);
  record->status = ZEP_STATUS_SUCCESS;
  // Each part is cut to 16 bits, with major in the upper half: 1 and 2 give 0x00010002.
  record->value = (static_cast<uint32_t>(major) & 0xFFFFu) << 16 | (static_cast<uint32_t>(minor) & 0xFFFFu);
  memset(record->data, 0, sizeof(record->data));
  if (text != nullptr) {
    const void* nul = memchr(text, 0, ZEP_DATA_SIZE - 1);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : ZEP_DATA_SIZE - 1;
    memcpy(record->data, text, n);
  }
  return 1;
}

int AppendNameToList(CCommandPacket* reply, const char* name) {
  if (reply == nullptr || reply->status != ZEP_STATUS_NAME_LIST) return 0;
  // The append position follows the value-th NUL (the start of data when value is 0).
  size_t position = 0;
  // With value 2 and data "AB\0C\0", the NULs at 2 and 4 move position to 3 and then to 5, where
  // the new name goes. With value 1 over a zeroed area it starts at 1, behind an empty first name.
  for (uintptr_t seen = 0; seen < reply->value; ++seen) {
    if (position >= ZEP_DATA_SIZE) return 0;
    const void* nul = memchr(reply->data + position, 0, ZEP_DATA_SIZE - position);
    if (nul == nullptr) return 0;  // fewer names than value claims
    position = static_cast<size_t>(static_cast<const char*>(nul) - reply->data) + 1;
  }
  if (name == nullptr) name = "";
  size_t length = strnlen(name, ZEP_TARGET_SIZE - 1);
  if (position + length + 1 > ZEP_DATA_SIZE) return 0;  // the name does not fit behind them
  memcpy(reply->data + position, name, length);
  reply->data[position + length] = '\0';
  ++reply->value;
  return 1;
}
