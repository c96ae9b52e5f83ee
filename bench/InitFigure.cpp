// INIT over 50 registered children that report four class ids each, against the same work done
// by hand (InitFloor.h); the figure before, against loading and freeing the 50 libraries only, as
// a line of context.
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchParent.h"
#include "bench/InitFloor.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "core/Dispatcher.h"
#include "veldrask/win32/RegistryKey.h"

namespace {

const char kFigure[] = "INIT over 50 children / the same work by hand";
const char kFigureBefore[] = "INIT over 50 children / load and free";
const double kTarget = 1.1;
const double kTargetBefore = 1.2;
const char kChildListKey[] = "Software\\Orvane\\Sorvelin\\CMModule\\VELDRASK\\CommandTarget";
const int kChildren = 50;
const int kClassIdsPerChild = 4;

// A registry value as it was: name, type and data.
struct CSavedValue {
  std::string name;
  DWORD type;
  std::vector<BYTE> data;
};

// 50 copies of bench_child.dll in a folder of their own, listed under the module's child list
// key in place of the children listed there (the samples' child, for one); the destructor
// removes the values, the copies and the folder again and puts the earlier values back.
class CRegisteredChildren {
public:
  CRegisteredChildren() : m_folder(BinDir() + "bench-children\\") {}
  ~CRegisteredChildren() {
    if (m_key.IsValid()) {
      for (const std::string& name : m_names) RegDeleteValueA(m_key.Get(), name.c_str());
      for (const CSavedValue& value : m_saved) {
        RegSetValueExA(m_key.Get(), value.name.c_str(), 0, value.type, value.data.data(),
                       static_cast<DWORD>(value.data.size()));
      }
      m_key.Close();
      if (m_createdKey) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kChildListKey);
    }
    for (const std::string& path : m_paths) DeleteFileA(path.c_str());
    RemoveDirectoryA(m_folder.c_str());
  }
  CRegisteredChildren(const CRegisteredChildren&) = delete;
  CRegisteredChildren& operator=(const CRegisteredChildren&) = delete;

  // Empty on success, else what failed.
  std::string Create() {
    std::string source = BinDir() + "bench_child.dll";
    CreateDirectoryA(m_folder.c_str(), nullptr);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kChildListKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
      return "cannot create the child list key";
    }
    m_createdKey = disposition == REG_CREATED_NEW_KEY;
    LONG opened = m_key.Open(key, "", KEY_ALL_ACCESS);
    RegCloseKey(key);
    if (opened != ERROR_SUCCESS) return "cannot open the child list key";
    SaveAndRemoveValues();
    for (int i = 0; i < kChildren; ++i) {
      char name[16];
      snprintf(name, sizeof(name), "BENCH%02d", i);
      std::string path = m_folder + "bench_child_" + (name + 5) + ".dll";
      if (!CopyFileA(source.c_str(), path.c_str(), FALSE)) return "cannot copy " + source;
      m_paths.push_back(path);
      RegSetValueExA(m_key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size() + 1));
      m_names.push_back(name);
    }
    return std::string();
  }

  const std::vector<std::string>& Paths() const { return m_paths; }

private:
  void SaveAndRemoveValues() {
    for (;;) {
      char name[1024];
      BYTE data[1024];
      DWORD nameSize = sizeof(name);
      DWORD dataSize = sizeof(data);
      DWORD type = 0;
      if (m_key.EnumValue(0, name, &nameSize, &type, data, &dataSize) != ERROR_SUCCESS) return;
      m_saved.push_back({std::string(name, nameSize), type, std::vector<BYTE>(data, data + dataSize)});
      RegDeleteValueA(m_key.Get(), m_saved.back().name.c_str());
    }
  }

  std::string m_folder;
  CRegistryKey m_key;
  bool m_createdKey = false;
  std::vector<std::string> m_names;
  std::vector<std::string> m_paths;
  std::vector<CSavedValue> m_saved;
};

int Command(uint32_t command) {
  CCommandPacket request;
  CCommandPacket reply;
  FillPacket(&request, command, 0, 0, nullptr, 0, "VELDRASK");
  return SendCommand(&request, &reply);
}

// Loads and frees every library once; false when one does not load.
bool LoadAndFree(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) return false;
    FreeLibrary(module);
  }
  return true;
}

}  // namespace

int RunInitFigure(CFigureReport& report, bool quick) {
  const int rounds = quick ? 5 : 25;
  CRegisteredChildren children;
  std::string failure = children.Create();
  if (failure.empty() && !LoadAndFree(children.Paths())) failure = "the child copies do not load";
  if (!failure.empty()) {
    report.Failed(kFigure, failure);
    return 1;
  }
  InstallBenchParent();
  BenchParentWatch("    SUCCESS : CLASS ID");
  bool complete = Command(ZEP_CMD_INIT) == 0 && BenchParentWatched() == kChildren * kClassIdsPerChild;
  Command(ZEP_CMD_FIN);
  BenchParentWatch(nullptr);
  if (!complete) {
    report.Failed(kFigure, "INIT did not collect every child's class ids");
    return 1;
  }

  if (InitByHand(kChildListKey, BenchParentEntry) != kChildren * kClassIdsPerChild) {
    report.Failed(kFigure, "the floor did not collect every child's class ids");
    return 1;
  }
  // INIT, the floor and the floor before in turn, the order moved on every round.
  double init = 1e30, byHand = 1e30, loadAndFree = 1e30;
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 3; ++k) {
      int which = (r + k) % 3;
      double start = NowSeconds();
      if (which == 0) {
        Command(ZEP_CMD_INIT);
      } else if (which == 1) {
        InitByHand(kChildListKey, BenchParentEntry);
      } else {
        LoadAndFree(children.Paths());
      }
      double took = NowSeconds() - start;
      if (which == 0) Command(ZEP_CMD_FIN);
      double& best = which == 0 ? init : which == 1 ? byHand : loadAndFree;
      if (took < best) best = took;
    }
  }
  char note[200];
  snprintf(note, sizeof(note), "%s: INIT %.1f ms, by hand %.1f ms (load and free alone %.1f ms)", kFigure, init * 1e3,
           byHand * 1e3, loadAndFree * 1e3);
  report.Note(note);
  report.AtMost(kFigure, init / byHand, kTarget);
  snprintf(note, sizeof(note), "the figure before, %s: %.3f (target was <= %.3f)", kFigureBefore, init / loadAndFree,
           kTargetBefore);
  report.Note(note);
  return 1;
}
