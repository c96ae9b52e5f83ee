/*
 * Answers WMI requests that arrive as command packets. Answer picks the sub-code; both kinds of
 * request go through RunWmiQuery and end in FillReply, on failure by way of Fail. The version goes
 * back as bytes inside the reply, while a general query goes back as the address of a record tree.
 * The service keeps each such tree in m_answers until its destructor, since the requester goes on
 * reading it after the reply.
 */
#include "host/services/WmiService.h"

#include <stdlib.h>
#include <string.h>

#include "classlib/StringArray.h"
#include "host/services/HostServices.h"
#include "host/output/LittleEndian.h"
#include "host/output/RecordRelease.h"
#include "host/services/WmiQuery.h"
#include "veldrask/SysInfoData.h"

namespace {

enum { kVersion = 1, kQuery = 2 };

// Up to count dot-separated numbers of text, in order; missing ones stay 0.
void ParseVersion(const std::string& text, int32_t* numbers, int count) {
  const char* p = text.c_str();
  for (int i = 0; i < count && *p != '\0'; ++i) {
    char* end = nullptr;
    numbers[i] = static_cast<int32_t>(strtol(p, &end, 10));
    if (end == p || *end != '.') break;
    p = end + 1;
  }
}

// A tree of host-owned records for the instances of a query.
CSysInfoData* BuildTree(const WmiQuery& query, const WmiResult& result) {
  CSysInfoData* root = new CSysInfoData;
  root->Set(query.className.c_str(), BuildWql(query).c_str());
  int number = 0;
  for (const std::vector<WmiProperty>& instance : result.instances) {
    CSysInfoData* node = new CSysInfoData;
    node->Set(query.className.c_str(), std::to_string(++number).c_str());
    root->children.AddTail(node);
    for (const WmiProperty& property : instance) {
      CSysInfoData* leaf = new CSysInfoData;
      leaf->Set(property.name.c_str(), property.value.c_str());
      node->children.AddTail(leaf);
    }
  }
  return root;
}

}  // namespace

CWmiService::~CWmiService() {
  // Only roots are in the list; ReleaseRecordTree takes the children along.
  for (CSysInfoData* answer : m_answers) ReleaseRecordTree(answer);
}

int CWmiService::Answer(const CCommandPacket& request, CCommandPacket* reply) {
  if (request.status == kVersion) return AnswerVersion(reply);
  if (request.status == kQuery) return AnswerQuery(request, reply);
  return Fail(ZEP_STATUS_BAD_COMMAND, "unknown WMI sub-code " + std::to_string(request.status), reply);
}

// Fills the reply as well as returning the status, so a caller can end with "return Fail(...)" and
// still have answered.
int CWmiService::Fail(int status, const std::string& reason, CCommandPacket* reply) {
  if (m_services != nullptr) m_services->Note("WMI: " + reason);
  FillReply(reply, status, 0, nullptr, 0, kMorlapexName);
  return status;
}

int CWmiService::AnswerVersion(CCommandPacket* reply) {
  WmiQuery query{"Win32_OperatingSystem", "Version,ServicePackMajorVersion", {}};
  WmiResult result;
  if (!RunWmiQuery(query, m_timeoutMs, &result)) return Fail(ZEP_STATUS_NOT_EXECUTED, result.error, reply);
  // ReadInstance adds an entry for each listed name, readable or not, so two entries are expected,
  // in the order of the list: Version first, the service pack second.
  if (result.instances.empty() || result.instances[0].size() != 2) {
    return Fail(ZEP_STATUS_NOT_EXECUTED, "Win32_OperatingSystem has no version", reply);
  }
  int32_t numbers[4] = {0, 0, 0, 0};
  // Only three numbers are parsed, which leaves the fourth slot for the service pack.
  ParseVersion(result.instances[0][0].value, numbers, 3);
  numbers[3] = static_cast<int32_t>(strtol(result.instances[0][1].value.c_str(), nullptr, 10));
  unsigned char data[16];
  // The byte order is fixed by hand: 10 is stored as 0A 00 00 00, whatever the host's own order.
  for (int i = 0; i < 4; ++i) StoreLittleEndian(data + i * 4, static_cast<uint32_t>(numbers[i]), 4);
  FillReply(reply, ZEP_STATUS_SUCCESS, 0, data, sizeof(data), kMorlapexName);
  return ZEP_STATUS_SUCCESS;
}

int CWmiService::AnswerQuery(const CCommandPacket& request, CCommandPacket* reply) {
  const CStringArray* texts = reinterpret_cast<const CStringArray*>(request.value);
  if (texts == nullptr || texts->GetSize() < 2) {
    return Fail(ZEP_STATUS_BAD_COMMAND, "a query needs a class and a property list", reply);
  }
  WmiQuery query;
  query.className = (const char*)texts->GetAt(0);
  query.properties = (const char*)texts->GetAt(1);
  // The strings are copied, so the request's array is needed only until this call returns. Texts
  // from the third on are conditions, and there may be none.
  for (int i = 2; i < texts->GetSize(); ++i) query.conditions.push_back((const char*)texts->GetAt(i));
  WmiResult result;
  if (!RunWmiQuery(query, m_timeoutMs, &result)) return Fail(ZEP_STATUS_NOT_EXECUTED, result.error, reply);
  CSysInfoData* tree = BuildTree(query, result);
  {
    // The lock covers just the list. The query and the building of the tree stay outside, so a
    // slow query does not hold up requests on other threads.
    std::lock_guard<std::mutex> hold(m_lock);
    m_answers.push_back(tree);
  }
  FillReply(reply, ZEP_STATUS_SUCCESS, reinterpret_cast<uintptr_t>(tree), nullptr, 0, kMorlapexName);
  return ZEP_STATUS_SUCCESS;
}
