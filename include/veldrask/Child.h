// Writing a child command target: a DLL that a management module such as VELDRASK loads, drives
// through its one entry point and unloads again. sdk/examples/child is a complete small child.
//
// Exports
//   "SendCommand"  ZEP_SENDCOMMAND, C calling convention, exported under this plain name (use a
//                  .def file so that no decoration is added). It is looked up anew before every
//                  record; a library without it answers every record with ZEP_STATUS_NO_ENTRY_POINT.
//
// Registration
//   HKEY_LOCAL_MACHINE\Software\Orvane\Sorvelin\CMModule\<parent name>\CommandTarget holds one
//   value per child: value name = the child's target name, value data = the library's path as
//   text. The values' order is the order in which the parent loads, asks and unloads its
//   children. Records carry at most 15 characters of a name, so a child that wants to be
//   addressed by name keeps its name to 15 characters.
//
// What the parent sends, in this order over a child's life
//   1. ZEP_CMD_SET_PENTRY right after LoadLibrary: value = the parent's own SendCommand, the
//      child's only way upward. Keep it and reply with status 0 to accept it. Any other status,
//      or a reply left unwritten, is logged as a refusal; the library stays loaded all the same.
//   2. At the parent's initialisation, by the child's name: ZEP_CMD_INIT; then
//      ZEP_CMD_ENUM_CLASS_ID with the index 0, 1, 2 ... in status, value 0. Return 0 with the
//      class id in the reply's value for every index it serves, without gaps, and a result other
//      than 0 (with a status) for the first index past its last class id: that ends the queries
//      (the parent gives up after 65536 of them); then ZEP_CMD_FIN, then the library is freed.
//   3. Later loads (ZEP_CMD_LOAD_ALL, ZEP_CMD_LOAD, a collection) send ZEP_CMD_SET_PENTRY again
//      and no ZEP_CMD_INIT. A collection sends ZEP_CMD_INIT and ZEP_CMD_VELDRASK_CHECK by name:
//      return 0 for both, with the reply's value pointing to the collected result for CHECK.
//      Clearing a collection sends ZEP_CMD_FIN to "&BROADCAST".
//   4. The parent frees the library whenever it is told to unload its children, without sending
//      ZEP_CMD_FIN first: what only FIN would release (a library of the child's own, for
//      example) stays behind then.
//
// Answering records
//   - A loaded child is offered every record that its parent passes down, whatever the target;
//     the parent offers it to the next child only when this one returns ZEP_STATUS_NOT_FOUND.
//     So return ZEP_STATUS_NOT_FOUND, reply untouched, for a target that is neither the child's
//     own name nor "&BROADCAST" (unless the child passes it on to children of its own).
//   - Write every reply with the fill routines of CommandPacket.h, which set the reply's command
//     to ZEP_CMD_REPLY; the return value is, as a rule, the reply's status. The parent has already
//     written status ZEP_STATUS_NOT_EXECUTED into a blank reply before the child sees it.
//   - ZEP_CMD_FIND_CHILD and ZEP_CMD_ROOT build name lists (status ZEP_STATUS_NAME_LIST, value
//     the number of names in data, added with AppendNameToList); data of the request holds the
//     name looked for. FIND_CHILD: the module of that name answers status 14, value 1 and its
//     name; a module with children passes the record on and then appends its name, so that the
//     path reads from the found module upwards. ROOT: every module on the way sets value to 1
//     when it is 0, sets status 14 and appends its name; unless the name looked for is its own
//     it passes the record on, and appends its name once more when its children added names.
//   - Unknown commands: status and result ZEP_STATUS_BAD_COMMAND.
//   - Records passed in belong to the caller: never keep, copy for later or delete them.
//
// Sending upward (only through the parent entry, only while the parent is calling the child, on
// the thread of that call; the parent entry may call back into the child)
//   - A log line: a record built with FillPacket: command ZEP_CMD_NONE, status 0, value = the
//     address of the NUL-terminated text (valid until the call returns), data = the child's name
//     and its NUL, target "&WRITELOG"; a fresh reply record. The result means nothing.
//   - A request for another module (for example MORLAPEX): build the request addressed to that
//     module, wrap it in a record for "&PARENT" (command ZEP_CMD_NONE, status 0, value = the
//     request's address) and pass the wrapper with a fresh reply. The addressee writes the reply
//     and its result comes back unchanged; read the reply only when its command is ZEP_CMD_REPLY
//     and its status 0.
#pragma once

#include "veldrask/CommandPacket.h"

// The registry key below HKEY_LOCAL_MACHINE under which a parent module lists its children.
#define ZEP_CMMODULE_KEY "Software\\Orvane\\Sorvelin\\CMModule"
#define ZEP_COMMAND_TARGET_SUBKEY "CommandTarget"
