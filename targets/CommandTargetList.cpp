/*
 * Keeps a module's child libraries and drives them one after another in list order. SetModuleName
 * fixes the key from which ReadRegistry builds the records, so it has to run first; loading,
 * unloading and sending then go through the records and leave the work to CCommandTarget. Those
 * loops hold a CWalk while they run, and RefuseWhileWalked uses that mark to turn down commands
 * that would destroy the records under a running loop.
 */
#include "targets/CommandTargetList.h"

#include <string.h>

#include "core/LogForwarding.h"
#include "veldrask/Child.h"
#include "veldrask/win32/RegistryKey.h"

namespace {
const char kCMModuleKey[] = ZEP_CMMODULE_KEY;
const char kCommandTargetSubkey[] = "\\" ZEP_COMMAND_TARGET_SUBKEY;
const DWORD kRegistryBufferSize = 1024;
// The log lines of the child list.
const char kUnloadedTargetLeftFormat[] = "ERROR:Unloaded Command Target(%s) in %s";
const char kFindKeyFormat[] = "CTLIST:Find CT from Registry Key : %s";
const char kNoKeyLine[] = "CTLIST:Registry Key is not exist";
const char kEnumLine[] = " CTLIST:Enum CT in Registry...";
const char kFoundFormat[] = " CTLIST:Find CT(%02d) : %s";
const char kFinishLine[] = "CTLIST:Finish...";
const char kWillLoadAllLine[] = "CTLIST:will Load Registerd CT(s)";
const char kLoadedCountFormat[] = "CTLIST:%d CT(s) was loaded";
const char kWillUnloadAllLine[] = "CTLIST:will Unload Registerd CT(s)";
const char kUnloadedCountFormat[] = "CTLIST:%d CT(s) was unloaded";
const char kWillSendLine[] = "CTLIST:will send command to Registerd CT(s)";
const char kReturnedFormat[] = "CTLIST:returned 0x%08X";
const char kRefusedWhileWalkedFormat[] = "  ERROR : %s REFUSED WHILE COMMAND TARGET (%s) RUNS";
}  // namespace

int BuildModuleKeyPath(const char* moduleName, char* buffer, int size) {
  CString path = CString(kCMModuleKey) + "\\" + moduleName;
  // Leaves room for the terminator: with size 1024, a path of 2000 characters is cut to 1023 and
  // the NUL goes to buffer[1023]. The size has to be at least 1.
  int n = path.GetLength() < size - 1 ? path.GetLength() : size - 1;
  memcpy(buffer, (const char*)path, static_cast<size_t>(n));
  buffer[n] = '\0';
  return 1;
}

CCommandTargetList::~CCommandTargetList() {
  while (!m_targets.IsEmpty()) {
    CCommandTarget* target = static_cast<CCommandTarget*>(m_targets.RemoveHead());
    if (target->IsLoaded()) {
      // GetName and GetPath return copies that live until the end of this statement, long enough
      // for LogF to read them.
      LogF(kUnloadedTargetLeftFormat, (const char*)target->GetName(),
           (const char*)target->GetPath());
    }
    delete target;
  }
}

void CCommandTargetList::SetModuleName(const char* moduleName) {
  char buffer[1024];
  BuildModuleKeyPath(moduleName, buffer, sizeof(buffer));
  m_keyPath = buffer;
}

int CCommandTargetList::ReadRegistry() {
  // The subkey constant brings its own leading backslash, so m_keyPath must not end in one.
  CString keyName = m_keyPath + kCommandTargetSubkey;
  LogF(kFindKeyFormat, (const char*)keyName);
  CRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, keyName, KEY_READ) != ERROR_SUCCESS) {
    Log(kNoKeyLine);
    return 0;
  }
  Log(kEnumLine);
  int count = 0;
  char name[kRegistryBufferSize];
  BYTE data[kRegistryBufferSize];
  for (DWORD index = 0;; ++index) {
    // Both sizes go in as capacity and come back as length, so they are set anew for each value;
    // otherwise a short value would shrink the room for the next one.
    DWORD nameSize = kRegistryBufferSize;
    DWORD dataSize = kRegistryBufferSize;
    DWORD type = 0;
    LONG rc = key.EnumValue(index, name, &nameSize, &type, data, &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // A value that cannot be read, such as one with more than 1024 bytes of data, gets no record
    // and is not counted.
    if (rc != ERROR_SUCCESS) continue;
    // The data is text up to its first NUL within what the registry returned, whatever its type.
    CString path(reinterpret_cast<const char*>(data), static_cast<int>(dataSize));
    CCommandTarget* target = new CCommandTarget;
    // The value's name becomes the target's name and its data the path. A new record is empty, so
    // this is not refused; a value with an empty name or path still gets a record, which Load
    // later rejects.
    target->SetTarget(path, name);
    m_targets.AddTail(target);
    ++count;
    LogF(kFoundFormat, count, (const char*)path);
  }
  key.Close();
  Log(kFinishLine);
  return count;
}

int CCommandTargetList::LoadAll(ZEP_SENDCOMMAND parentEntry) {
  Log(kWillLoadAllLine);
  int count = 0;
  CWalk walk(*this);
  for (POSITION pos = m_targets.GetHeadPosition(); pos != nullptr;) {
    // GetNext has moved pos on before the child's code runs. A child that fails to load is left
    // out of the count and does not stop the loop.
    if (walk.Visit(GetNext(pos))->Load(parentEntry) == 1) ++count;
  }
  LogF(kLoadedCountFormat, count);
  return count;
}

int CCommandTargetList::UnloadAll() {
  Log(kWillUnloadAllLine);
  int count = 0;
  CWalk walk(*this);  // a library's detach runs the child's code
  for (POSITION pos = m_targets.GetHeadPosition(); pos != nullptr;) {
    if (walk.Visit(GetNext(pos))->Unload() == 1) ++count;
  }
  LogF(kUnloadedCountFormat, count);
  return count;
}

int CCommandTargetList::LoadTarget(ZEP_SENDCOMMAND parentEntry, const char* name) {
  int count = 0;
  CWalk walk(*this);
  for (POSITION pos = m_targets.GetHeadPosition(); pos != nullptr;) {
    CCommandTarget* target = walk.Visit(GetNext(pos));
    // A record that matches but does not load leaves the loop running, so a later record of the
    // same name still gets its turn.
    if (strcmp(target->GetName(), name) == 0 && target->Load(parentEntry) == 1) {
      count = 1;
      break;
    }
  }
  LogF(kLoadedCountFormat, count);
  return count;
}

int CCommandTargetList::UnloadTarget(const char* name) {
  int count = 0;
  CWalk walk(*this);
  for (POSITION pos = m_targets.GetHeadPosition(); pos != nullptr;) {
    CCommandTarget* target = walk.Visit(GetNext(pos));
    // ReadRegistry appends, so one name can occur twice. The first loaded record of that name is
    // freed, and another stays loaded until the next call.
    if (strcmp(target->GetName(), name) == 0 && target->Unload() == 1) {
      count = 1;
      break;
    }
  }
  LogF(kUnloadedCountFormat, count);
  return count;
}

int CCommandTargetList::SendToTargets(CCommandPacket* request, CCommandPacket* reply) {
  int result = ZEP_STATUS_NOT_FOUND;
  Log(kWillSendLine);
  // Send does the same, but with an empty list no Send runs, and the reply would stay unanswered.
  if (reply->command == ZEP_CMD_NONE) FillReply(reply, ZEP_STATUS_NOT_EXECUTED, 0, nullptr, 0, "");
  CWalk walk(*this);
  for (POSITION pos = m_targets.GetHeadPosition(); pos != nullptr;) {
    result = walk.Visit(GetNext(pos))->Send(request, reply);
    // Errors end the search too: a loaded child without a SendCommand export keeps the records
    // after it from being asked.
    if (result != ZEP_STATUS_NOT_FOUND) break;
  }
  LogF(kReturnedFormat, static_cast<unsigned>(result));
  return result;
}

CString CCommandTargetList::GetNameAt(int index) const {
  int i = 0;
  // An index that is negative or past the end matches no position and falls through to the empty
  // string.
  for (POSITION pos = m_targets.GetHeadPosition(); pos != nullptr; ++i) {
    CCommandTarget* target = GetNext(pos);
    if (i == index) return target->GetName();
  }
  return CString();
}

CString CCommandTargetList::VisitedName() const {
  // Read once into a local, so that the null test and the call use the same pointer even if the
  // walk moves on between them.
  const CCommandTarget* target = m_visited;
  return target != nullptr ? target->GetName() : CString();
}

bool RefuseWhileWalked(const CCommandTargetList* list, const char* command) {
  if (list == nullptr || !list->IsWalked()) return false;
  LogF(kRefusedWhileWalkedFormat, command, (const char*)list->VisitedName());
  return true;
}
