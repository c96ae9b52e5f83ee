// MORLAPEX's SMBIOS service (ZEP_CMD_MORLAPEX_SMBIOS), answered from the machine's firmware
// table. Sub-code in status: 1 version (value = major << 16 | minor); 2 the structure of type
// value bits 16..23 and instance index value bits 0..15; 3 the structure with handle value bits
// 0..15. Structures are answered by address; the table stays in memory until the host exits.
#pragma once

#include "veldrask/CommandPacket.h"

// Statuses: 0 answered; 2 no such structure; 3 no SMBIOS table on this machine; 0x7fffffff an
// unknown sub-code. The reply is written in every case.
int AnswerSmbios(const CCommandPacket& request, CCommandPacket* reply);
