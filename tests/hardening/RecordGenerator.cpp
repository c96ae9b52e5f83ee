/*
 * Builds request and reply records from one seeded random stream and a fixed pool. NextRequest
 * takes the whole pool back, chooses a shape and assembles it from Payload, which makes the record
 * at the end, and Chain, which wraps carrying records around it. Both take their records from
 * Fresh. NextReply works on the caller's record instead and uses none of the pool. A request stays
 * intact only until the next NextRequest call, which reuses its records.
 */
#include "RecordGenerator.h"

#include <string.h>

#include <stdexcept>

namespace {

const char kOwnName[] = "VELDRASK";

// Names that the module must tell from its own and from the special targets.
const char* const kNearMisses[] = {
    "veldrask", "Veldrask", "VELDRASk", "VELDRAS", "VELDRASKX", "VELDRASK ", " VELDRASK", "&broadcast",
    "&BROADCAS", "&BROADCASTX", "&parent", "&PARENTS", "&WRITELO", "&WRITELOG!", "&", "", "MORLAPEX",
    "OVSPMGR", "ABCDEFGHIJKLMNO",  // 15 characters
};

const uint32_t kCommands[] = {
    ZEP_CMD_INIT, ZEP_CMD_FIN, ZEP_CMD_GET_VERSION, ZEP_CMD_GET_STATUS, ZEP_CMD_ENUM_CHILD,
    ZEP_CMD_FIND_CHILD, ZEP_CMD_LOAD_ALL, ZEP_CMD_UNLOAD_ALL, ZEP_CMD_LOAD, ZEP_CMD_UNLOAD, ZEP_CMD_ROOT,
    11, 0x40000000, ZEP_CMD_SET_PENTRY, 0x40000002, ZEP_CMD_RELAY, ZEP_CMD_NONE, ZEP_CMD_REPLY,
    ZEP_CMD_VELDRASK_CHECK, ZEP_CMD_VELDRASK_CLEAR, ZEP_CMD_VELDRASK_SET_EXE, ZEP_CMD_ENUM_CLASS_ID,
    ZEP_CMD_MORLAPEX_PROGRESS, ZEP_CMD_MORLAPEX_SMBIOS, ZEP_CMD_MORLAPEX_WMI, 0x80000000, 0xFFFFFFFF,
};

const int32_t kStatuses[] = {0, 1, -1, 2, 3, 14, 0x7ffffffe, INT32_MIN, INT32_MAX};

const char* const kLogTexts[] = {"", "a line", "  COMMAND : ZEP_CMD_INIT", "%s%n%d"};

// The depths around the module's limit of 64 nested records, and a few others.
const int kChainLengths[] = {1, 2, 3, 8, 63, 64, 65, 66, 70};

// Enough for the longest chain (two records per link) and its payload.
const int kPoolSize = 200;

}  // namespace

CRecordGenerator::CRecordGenerator(uint32_t seed, ZEP_SENDCOMMAND entry, std::vector<std::string> children)
    : m_random(seed), m_entry(entry), m_children(std::move(children)) {
  for (int i = 0; i < kPoolSize; ++i) m_records.emplace_back(new CGuardedPacket);
}

CCommandPacket* CRecordGenerator::Fresh() {
  // The longest request fits: 75 links of two records make 150, and a payload of depth 3 adds at
  // most 11 (three levels of three, then two at depth 0), so 161 of the 200 are used.
  if (m_used == m_records.size()) throw std::logic_error("the record pool is too small");
  CCommandPacket* record = m_records[m_used++]->get();
  CCommandPacket blank;
  // The copy starts at target, so whatever lies before it stays as it was, while a reused record
  // loses what the previous request left in it.
  memcpy(record->target, blank.target, sizeof(CCommandPacket) - offsetof(CCommandPacket, target));
  for (char& c : record->target) c = static_cast<char>(Pick(256));  // bytes after the name's NUL
  return record;
}

// The weights are twentieths: 5 for the module itself, 2 for each special target, 4 for near
// misses, 3 for a listed child and 1 for each form without a NUL. m_children must not be empty,
// because Pick takes a remainder by its size.
void CRecordGenerator::FillTarget(CCommandPacket* record) {
  uint32_t kind = Pick(20);
  if (kind < 5) {
    CopyTargetName(record->target, kOwnName);
  } else if (kind < 7) {
    CopyTargetName(record->target, ZEP_TARGET_BROADCAST);
  } else if (kind < 9) {
    CopyTargetName(record->target, ZEP_TARGET_PARENT);
  } else if (kind < 11) {
    CopyTargetName(record->target, ZEP_TARGET_WRITELOG);
  } else if (kind < 15) {
    CopyTargetName(record->target, kNearMisses[Pick(sizeof(kNearMisses) / sizeof(kNearMisses[0]))]);
  } else if (kind < 18) {
    CopyTargetName(record->target, m_children[Pick(static_cast<uint32_t>(m_children.size()))].c_str());
  } else if (kind < 19) {
    memcpy(record->target, "VELDRASKVELDRASK", ZEP_TARGET_SIZE);  // 16 characters, no NUL
  } else {
    for (char& c : record->target) c = static_cast<char>(1 + Pick(255));  // no NUL at all
  }
}

void CRecordGenerator::FillData(CCommandPacket* record) {
  std::string text;
  switch (Pick(8)) {
    // Nothing is written here, so the area keeps what it held: the zeros from Fresh, or what
    // FillReply left when NextReply calls.
    case 0: return;  // all zero
    case 1: text = kOwnName; break;
    case 2: text = m_children[Pick(static_cast<uint32_t>(m_children.size()))]; break;
    case 3: text = kNearMisses[Pick(sizeof(kNearMisses) / sizeof(kNearMisses[0]))]; break;
    case 4: text = "C:\\missing\\child.dll"; break;
    case 5:
      for (char& c : record->data) c = static_cast<char>(1 + Pick(255));  // no NUL anywhere
      return;
    case 6:
      for (char& c : record->data) c = static_cast<char>(Pick(256));
      return;
    default:
      memset(record->data, 'N', ZEP_DATA_SIZE - 1);  // a NUL only in the last byte
      return;
  }
  memcpy(record->data, text.c_str(), text.size() + 1);
}

int32_t CRecordGenerator::PickStatus() {
  if (Pick(5) == 0) return static_cast<int32_t>(m_random());
  return kStatuses[Pick(sizeof(kStatuses) / sizeof(kStatuses[0]))];
}

uint32_t CRecordGenerator::PickCommand() {
  if (Pick(6) == 0) return static_cast<uint32_t>(m_random());
  return kCommands[Pick(sizeof(kCommands) / sizeof(kCommands[0]))];
}

CCommandPacket* CRecordGenerator::Payload(int depth) {
  CCommandPacket* record = Fresh();
  FillTarget(record);
  record->command = PickCommand();
  record->status = PickStatus();
  FillData(record);
  bool wrapper = strncmp(record->target, ZEP_TARGET_PARENT, ZEP_TARGET_SIZE) == 0;
  if (strncmp(record->target, ZEP_TARGET_WRITELOG, ZEP_TARGET_SIZE) == 0) {
    // One more than the number of texts: 0 gives a null value, and 1 to 4 select kLogTexts[0] to
    // kLogTexts[3].
    uint32_t text = Pick(sizeof(kLogTexts) / sizeof(kLogTexts[0]) + 1);
    record->value = text == 0 ? 0 : reinterpret_cast<uintptr_t>(kLogTexts[text - 1]);
  } else if (record->command == ZEP_CMD_SET_PENTRY && !wrapper) {
    // Wrappers are excluded because their value is read as a carried record whatever the command,
    // so an entry address there would be followed as a record.
    record->value = Pick(4) == 0 ? 0 : reinterpret_cast<uintptr_t>(m_entry);
  } else if (wrapper && record->command == ZEP_CMD_RELAY) {
    // The module processes the value of the carried record when that record names the module.
    CCommandPacket* carried = Fresh();
    FillTarget(carried);
    carried->command = PickCommand();
    carried->status = PickStatus();
    FillData(carried);
    // Depth 0 ends the recursion; above it, one draw in four gives 0 as well.
    carried->value = depth == 0 || Pick(4) == 0 ? 0 : reinterpret_cast<uintptr_t>(Payload(depth - 1));
    record->value = Pick(6) == 0 ? 0 : reinterpret_cast<uintptr_t>(carried);
  } else if (record->command == ZEP_CMD_RELAY || wrapper || (depth > 0 && Pick(3) == 0)) {
    // Whatever may be taken for a carried record is one, or 0.
    record->value = depth == 0 || Pick(4) == 0
                        ? 0
                        : reinterpret_cast<uintptr_t>(Chain(static_cast<int>(Pick(2)), Payload(depth - 1), false));
  } else {
    // Plain numbers are allowed here because the target and command do not make the value a
    // pointer: half are 0, an eighth are full random draws and the rest are below 512.
    record->value = Pick(2) == 0 ? 0 : static_cast<uintptr_t>(Pick(4) == 0 ? m_random() : Pick(0x200));
  }
  return record;
}

// Works from the inside out: the first pass makes the link that carries end, each later link
// carries the one before, and the last one made is returned as the head. A length of 0 returns end
// itself and leaves *tail unwritten.
CCommandPacket* CRecordGenerator::Chain(int length, CCommandPacket* end, bool relaysOnly, uintptr_t** tail) {
  CCommandPacket* next = end;
  for (int i = 0; i < length; ++i) {
    CCommandPacket* link = Fresh();
    link->status = PickStatus();
    uint32_t kind = relaysOnly ? 0 : Pick(3);
    if (kind == 0) {  // a relay addressed to the module
      CopyTargetName(link->target, Pick(3) == 0 ? ZEP_TARGET_BROADCAST : kOwnName);
      link->command = ZEP_CMD_RELAY;
      link->value = reinterpret_cast<uintptr_t>(next);
      if (i == 0 && tail) *tail = &link->value;
    } else if (kind == 1) {  // "&PARENT" around a record for the module
      CopyTargetName(link->target, ZEP_TARGET_PARENT);
      link->command = ZEP_CMD_NONE;
      // The target of next decides what follows: CRouteModel opens this wrapper only if next bears
      // the module's own name, and otherwise ends at the parent.
      link->value = reinterpret_cast<uintptr_t>(next);
      if (i == 0 && tail) *tail = &link->value;
    } else {  // "&PARENT" with the relay command: the carried record's value is processed
      CCommandPacket* inner = Fresh();
      CopyTargetName(inner->target, kOwnName);
      inner->command = PickCommand();
      inner->value = reinterpret_cast<uintptr_t>(next);
      if (i == 0 && tail) *tail = &inner->value;
      CopyTargetName(link->target, ZEP_TARGET_PARENT);
      link->command = ZEP_CMD_RELAY;
      link->value = reinterpret_cast<uintptr_t>(inner);
    }
    FillData(link);
    next = link;
  }
  return next;
}

CCommandPacket* CRecordGenerator::NextRequest() {
  m_used = 0;
  const int kPayloadDepth = 3;
  // Of 100 draws, 2 give null, 48 a payload alone, 15 a chain of a listed length, 15 a chain of 1
  // to 75 links, 12 a loop and 8 a chain that ends in 0.
  uint32_t shape = Pick(100);
  if (shape < 2) return nullptr;
  if (shape < 50) return Payload(kPayloadDepth);
  if (shape < 65) {
    int length = kChainLengths[Pick(sizeof(kChainLengths) / sizeof(kChainLengths[0]))];
    return Chain(length, Payload(kPayloadDepth), Pick(2) == 0);
  }
  if (shape < 80) return Chain(1 + static_cast<int>(Pick(75)), Payload(kPayloadDepth), false);
  if (shape < 92) {  // a loop: the last link carries the first again
    // Chain sets tail because the length is at least 1. A single relay then carries itself; with
    // three, the innermost carries the outermost. In CRouteModel a loop of relays alone ends only
    // at the nesting limit.
    uintptr_t* tail = nullptr;
    CCommandPacket* head = Chain(1 + static_cast<int>(Pick(4)), nullptr, Pick(2) == 0, &tail);
    *tail = reinterpret_cast<uintptr_t>(head);
    return head;
  }
  return Chain(1 + static_cast<int>(Pick(3)), nullptr, false);  // ends in a value of 0
}

CCommandPacket* CRecordGenerator::NextReply(CCommandPacket* reply) {
  uint32_t kind = Pick(50);
  if (kind == 0) return nullptr;
  CCommandPacket blank;
  // The reset precedes the choice, so the name-list case also starts from a blank record. Of 50
  // draws, 1 gives null, 29 a blank record, 10 stale bytes and 10 a name list.
  memcpy(reply->target, blank.target, sizeof(CCommandPacket) - offsetof(CCommandPacket, target));
  if (kind < 30) return reply;
  if (kind < 40) {  // stale bytes everywhere
    unsigned char* bytes = reinterpret_cast<unsigned char*>(reply->target);
    for (size_t i = 0; i < sizeof(CCommandPacket) - offsetof(CCommandPacket, target); ++i) {
      bytes[i] = static_cast<unsigned char>(Pick(256));
    }
    return reply;
  }
  // An earlier name-list reply, whose count may not match its data.
  FillReply(reply, ZEP_STATUS_NAME_LIST, Pick(4) == 0 ? m_random() : Pick(5), nullptr, 0, "KID");
  FillData(reply);
  return reply;
}
