// The command record that every module of the framework exchanges, its codes, and the routines
// that fill it. Records pass by address between separately built modules of one 32-bit process,
// so the layout below is fixed byte for byte. What a child command target must do: Child.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Special target names.
#define ZEP_TARGET_BROADCAST "&BROADCAST"
#define ZEP_TARGET_PARENT "&PARENT"
#define ZEP_TARGET_WRITELOG "&WRITELOG"

// Standard commands (command field).
enum : uint32_t {
  ZEP_CMD_INIT = 0,
  ZEP_CMD_FIN = 1,
  ZEP_CMD_GET_VERSION = 2,
  ZEP_CMD_GET_STATUS = 3,
  ZEP_CMD_ENUM_CHILD = 4,
  ZEP_CMD_FIND_CHILD = 5,
  ZEP_CMD_LOAD_ALL = 6,
  ZEP_CMD_UNLOAD_ALL = 7,
  ZEP_CMD_LOAD = 8,
  ZEP_CMD_UNLOAD = 9,
  ZEP_CMD_ROOT = 10,
  ZEP_CMD_SET_PENTRY = 0x40000001,
  ZEP_CMD_RELAY = 0x7ffffffd,
  ZEP_CMD_NONE = 0x7ffffffe,
  ZEP_CMD_REPLY = 0x7fffffff,
  // Private commands of the system-information management module.
  ZEP_CMD_VELDRASK_CHECK = 0x80000001,
  ZEP_CMD_VELDRASK_CLEAR = 0x80000002,
  ZEP_CMD_VELDRASK_SET_EXE = 0x80000003,
  // Asked of children: the class id at the index in status.
  ZEP_CMD_ENUM_CLASS_ID = 0x80000004,
  // Requests to the core module MORLAPEX.
  ZEP_CMD_MORLAPEX_PROGRESS = 0x80001001,
  ZEP_CMD_MORLAPEX_SMBIOS = 0x80001004,
  ZEP_CMD_MORLAPEX_WMI = 0x80001005,
};

// Reply status codes (status field of a reply, and as a rule the return value of SendCommand).
enum : int32_t {
  ZEP_STATUS_SUCCESS = 0,
  ZEP_STATUS_NOT_INITIALIZED = 1,
  ZEP_STATUS_NOT_FOUND = 2,
  ZEP_STATUS_NOT_EXECUTED = 3,
  ZEP_STATUS_NO_PACKET = 7,
  ZEP_STATUS_NO_REPLY = 8,
  ZEP_STATUS_NO_ENTRY_POINT = 9,
  ZEP_STATUS_NOT_LOADED = 10,
  ZEP_STATUS_ALREADY_INITIALIZED = 11,
  ZEP_STATUS_NO_PARENT = 13,
  ZEP_STATUS_NAME_LIST = 14,
  ZEP_STATUS_LOAD_FAILED = 15,
  ZEP_STATUS_UNLOAD_FAILED = 16,
  ZEP_STATUS_LOAD_ALL_FAILED = 17,
  ZEP_STATUS_UNLOAD_ALL_FAILED = 18,
  ZEP_STATUS_BAD_COMMAND = 0x7fffffff,
};

// Sizes of the record's text fields.
enum { ZEP_TARGET_SIZE = 16, ZEP_DATA_SIZE = 1024 };

// Command, reply, log and wrapper record: 1060 bytes.
//   offset 0   dispatch pointer of the record type (never read by a receiver)
//   offset 4   target    NUL-terminated module name, at most 15 characters
//   offset 20  reserved  never written or read
//   offset 24  command   command code; ZEP_CMD_REPLY once a reply has been written
//   offset 28  status    argument of the command / status code of a reply
//   offset 32  value     32-bit number or pointer
//   offset 36  data      payload
class CCommandPacket {
public:
  // Empty target (first byte NUL; the rest of target and reserved are left as they are),
  // command and status ZEP_CMD_NONE, value 0, data all zero.
  CCommandPacket();
  virtual ~CCommandPacket();

  char target[ZEP_TARGET_SIZE];
  uint32_t reserved;
  uint32_t command;
  int32_t status;
  uintptr_t value;
  char data[ZEP_DATA_SIZE];
};

// The entry point of every command target, and the signature of a parent entry.
typedef int (*ZEP_SENDCOMMAND)(CCommandPacket* request, CCommandPacket* reply);

// Each fill routine returns 1 when it wrote the record and 0, writing nothing, for a null record.
// Names are copied into target cut to 15 characters and a NUL. A negative length copies nothing.

// Request: data cleared, then target, command, status and value set, then length bytes of data
// (at most 1024) copied when data is not null.
int FillPacket(CCommandPacket* record, uint32_t command, int32_t status, uintptr_t value,
               const void* data, int length, const char* name);
// Reply: target, command := ZEP_CMD_REPLY, status and value; then length bytes of data (at most
// 1023) copied when data is not null. The data area is not cleared and no terminator is added.
int FillReply(CCommandPacket* record, int32_t status, uintptr_t value, const void* data, int length,
              const char* name);
// Success reply that carries only a value; data is untouched.
int FillValueReply(CCommandPacket* record, uintptr_t value, const char* name);
// Version reply: value := (major & 0xFFFF) << 16 | (minor & 0xFFFF); data cleared, then the
// bytes of text before its NUL (text must be shorter than 1024 bytes).
int FillVersionReply(CCommandPacket* record, int major, int minor, const char* name, const char* text);

// Copies name into a 16-byte target field: at most 15 characters, always NUL-terminated.
void CopyTargetName(char target[ZEP_TARGET_SIZE], const char* name);

// Name-list replies (status ZEP_STATUS_NAME_LIST, the answer to ZEP_CMD_FIND_CHILD and
// ZEP_CMD_ROOT): data holds value NUL-terminated names one after another. Appends name (cut to 15
// characters, with its NUL) after the value-th NUL and adds 1 to value. Returns 1 when appended;
// 0, writing nothing, when the reply is no name list, its data does not hold value names, or the
// name does not fit in the data area.
int AppendNameToList(CCommandPacket* reply, const char* name);
