/*
 * Loads one registered library, calls its exports in the order of a registration and records what
 * it found. CheckSubjectsOf flattens a registration into subjects, which the encode and decode
 * pair carries to the process that runs CheckLibrary; the findings travel back through the second
 * pair. Within a pair, both functions must keep the same field order, since the frames hold no
 * field names. The step callback runs before the library's code does, so the last step told is the
 * one that a crash interrupted.
 */
#include "host/worker/RegistrationCheck.h"

#include <string.h>

#include "veldrask/AddOn.h"
#include "veldrask/win32/KeptLibrary.h"

namespace {

const char kStartDll[] = "StartDLL";
const char kSetEntryPoints[] = "SetCTEntryPoint";
const char kGetVersion[] = "GetExtDLLVersion";
const char kStopDll[] = "StopDLL";
const char kSendCommand[] = "SendCommand";

// The longest version text taken from GetExtDLLVersion, as the module's buffers go.
const size_t kMaxVersionLength = 1023;

// The services an add-on is handed during its check: each reports failure as the module's do
// when nobody answers them.
void* __cdecl NoSmbiosInfo(unsigned int, unsigned int) { return nullptr; }
void* __cdecl NoSmbiosInfoByHandle(unsigned int) { return nullptr; }
int __cdecl NoSmbiosVersion(unsigned char*, unsigned char*) { return 0; }
CSysInfoData* __cdecl NoWmiInfo(const char*, const char*, CStringArray*) { return nullptr; }
int __cdecl NoWmiVersion(int* v1, int* v2, int* v3, int* v4, HINSTANCE) {
  // The caller may pass null for a part it does not want.
  for (int* v : {v1, v2, v3, v4}) {
    if (v != nullptr) *v = 0;
  }
  return 0;
}
int __cdecl NoMakerInfo(unsigned long, unsigned long, unsigned long*, char*, int) { return 0; }

// The byte position of the last backslash of path that is a character of its own (not the
// second byte of a double-byte character), or -1.
int LastBackslash(const std::string& path) {
  // Goes forward from the start, because a byte's role in double-byte text depends on those before
  // it. For C:\x\y.dll the result is 4.
  int last = -1;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[i]))) {
      // Skips the second byte, which can have the value of a backslash.
      ++i;
    } else if (path[i] == '\\') {
      last = static_cast<int>(i);
    }
  }
  return last;
}

// The current folder made the folder part of path (when it has one), as the module does while it
// loads and starts an add-on, and put back afterwards.
class CLibraryFolderScope {
public:
  // An empty path, or one whose only backslash is at position 0, leaves the current folder as it
  // is.
  explicit CLibraryFolderScope(const std::string& path) {
    DWORD n = GetCurrentDirectoryA(sizeof(m_saved), m_saved);
    // When the buffer is too small, the call returns the size it needs, which is not below
    // sizeof(m_saved); then there is no folder to put back.
    m_remembered = n > 0 && n < sizeof(m_saved);
    int p = LastBackslash(path);
    if (p > 0) SetCurrentDirectoryA(path.substr(0, static_cast<size_t>(p)).c_str());
  }
  ~CLibraryFolderScope() {
    if (m_remembered) SetCurrentDirectoryA(m_saved);
  }
  CLibraryFolderScope(const CLibraryFolderScope&) = delete;
  CLibraryFolderScope& operator=(const CLibraryFolderScope&) = delete;

private:
  char m_saved[MAX_PATH + 1];
  bool m_remembered = false;
};

// Runs on a loaded add-on. A missing export is noted and its call left out, but the other calls
// still take place.
void CheckAddOn(const CheckSubject& subject, CKeptLibrary& library, LibraryCheck* check,
                const std::function<void(const char*)>& step) {
  FARPROC start = library.Lookup(kStartDll);
  FARPROC bind = library.Lookup(kSetEntryPoints);
  FARPROC getVersion = library.Lookup(kGetVersion);
  FARPROC stop = library.Lookup(kStopDll);
  // This order is the one in which missingExports lists the names.
  const std::pair<const char*, FARPROC> exports[] = {
      {kStartDll, start}, {kSetEntryPoints, bind}, {kGetVersion, getVersion}, {kStopDll, stop}};
  for (const auto& e : exports) {
    if (e.second == nullptr) check->missingExports.push_back(e.first);
  }
  if (start != nullptr) {
    step("in StartDLL");
    reinterpret_cast<PFN_StartDLL>(start)();
  }
  if (bind != nullptr) {
    step("in SetCTEntryPoint");
    // The services go by position, so their order must match PFN_SetCTEntryPoint.
    reinterpret_cast<PFN_SetCTEntryPoint>(bind)(NoSmbiosInfo, NoSmbiosInfoByHandle, NoSmbiosVersion, NoWmiInfo,
                                                NoWmiVersion, NoMakerInfo);
  }
  if (getVersion != nullptr) {
    step("in GetExtDLLVersion");
    const char* version = reinterpret_cast<PFN_GetExtDLLVersion>(getVersion)();
    // Set once the call has returned, also when it returned null; the version is then empty.
    check->hasVersion = true;
    // Copied before StopDLL and the unloading, as the text may lie in the library's own memory. A
    // text without a NUL is cut at 1023 bytes.
    if (version != nullptr) check->version.assign(version, strnlen(version, kMaxVersionLength));
  }
  for (const std::string& procedure : subject.procedures) {
    // One result per procedure, in the same order, so that proceduresFound[i] belongs to entry i.
    // An empty name counts as not found without a lookup.
    check->proceduresFound.push_back(!procedure.empty() && library.Lookup(procedure.c_str()) != nullptr);
  }
  if (stop != nullptr) {
    step("in StopDLL");
    reinterpret_cast<PFN_StopDLL>(stop)();
  }
}

}  // namespace

// A subject's position in the result is its number in the check frames, so the order of libraries
// before children is part of what the two sides share.
std::vector<CheckSubject> CheckSubjectsOf(const std::vector<RegisteredLibrary>& libraries,
                                          const std::vector<RegisteredChild>& children) {
  std::vector<CheckSubject> subjects;
  for (const RegisteredLibrary& library : libraries) {
    CheckSubject subject;
    subject.path = library.dllName;
    for (const RegisteredEntry& entry : library.entries) subject.procedures.push_back(entry.name);
    subjects.push_back(subject);
  }
  for (const RegisteredChild& child : children) {
    CheckSubject subject;
    subject.child = true;
    subject.path = child.path;
    subjects.push_back(subject);
  }
  return subjects;
}

// Layout: the number of subjects, then for each one the child flag, the path, the number of
// procedures and their names.
std::string EncodeCheckSubjects(const std::vector<CheckSubject>& subjects) {
  CFrameWriter out;
  out.Word(static_cast<uint32_t>(subjects.size()));
  for (const CheckSubject& subject : subjects) {
    out.Word(subject.child ? 1 : 0).Text(subject.path).Word(static_cast<uint32_t>(subject.procedures.size()));
    for (const std::string& procedure : subject.procedures) out.Text(procedure);
  }
  return out.Payload();
}

bool DecodeCheckSubjects(const std::string& bytes, std::vector<CheckSubject>* subjects) {
  CFrameReader in(bytes);
  uint32_t count = 0;
  in.Word(&count);
  // The counts come from the bytes themselves, so the loops also stop at the first read that
  // fails: a count of 1000 with two subjects behind it does not run 1000 times.
  for (uint32_t i = 0; i < count && in.Ok(); ++i) {
    CheckSubject subject;
    uint32_t child = 0, procedures = 0;
    in.Word(&child);
    in.Text(&subject.path);
    in.Word(&procedures);
    for (uint32_t k = 0; k < procedures && in.Ok(); ++k) {
      std::string procedure;
      in.Text(&procedure);
      subject.procedures.push_back(procedure);
    }
    subject.child = child != 0;
    subjects->push_back(subject);
  }
  // On false, subjects may already hold some items, the last of them incomplete; the list counts
  // only on true.
  return in.Ok();
}

// The field ended is not written, because findings are encoded after a check that ran to its end.
void EncodeLibraryCheck(const LibraryCheck& check, CFrameWriter& out) {
  out.Word(check.loaded ? 1 : 0).Word(check.loadError).Word(static_cast<uint32_t>(check.missingExports.size()));
  for (const std::string& name : check.missingExports) out.Text(name);
  out.Word(check.hasVersion ? 1 : 0).Text(check.version).Word(static_cast<uint32_t>(check.proceduresFound.size()));
  for (bool found : check.proceduresFound) out.Word(found ? 1 : 0);
}

bool DecodeLibraryCheck(CFrameReader& in, LibraryCheck* check) {
  // The flags are read as words and turned into bool at the end, any value but 0 being true.
  uint32_t loaded = 0, missing = 0, hasVersion = 0, procedures = 0;
  in.Word(&loaded);
  in.Word(&check->loadError);
  in.Word(&missing);
  for (uint32_t i = 0; i < missing && in.Ok(); ++i) {
    std::string name;
    in.Text(&name);
    check->missingExports.push_back(name);
  }
  in.Word(&hasVersion);
  in.Text(&check->version);
  in.Word(&procedures);
  for (uint32_t i = 0; i < procedures && in.Ok(); ++i) {
    uint32_t found = 0;
    in.Word(&found);
    check->proceduresFound.push_back(found != 0);
  }
  check->loaded = loaded != 0;
  check->hasVersion = hasVersion != 0;
  return in.Ok();
}

LibraryCheck CheckLibrary(const CheckSubject& subject, const std::function<void(const char*)>& step) {
  LibraryCheck check;
  CKeptLibrary library;
  {
    // An add-on is loaded and started with its folder current, as in the module; a child is not.
    CLibraryFolderScope folder(subject.child ? std::string() : subject.path);
    step("while loading");
    DWORD error = library.Load(subject.path.c_str());
    if (error != ERROR_SUCCESS) {
      // Leaving here also puts the current folder back, through the scope's destructor.
      check.loadError = error;
      return check;
    }
    check.loaded = true;
    if (subject.child) {
      if (library.Lookup(kSendCommand) == nullptr) check.missingExports.push_back(kSendCommand);
    } else {
      CheckAddOn(subject, library, &check, step);
    }
  }
  // The folder scope has ended, so the library is unloaded with the former folder current again.
  // The unloading is a step of its own because the library's detach code runs in it.
  step("while unloading");
  (void)library.Free();
  return check;
}
