/*
 * Sets up the AddOnInfo registry key for the figures and puts the machine's own back afterwards.
 * CKeptAddOnInfo copies the key aside when built and restores it when destroyed, so it must be
 * built before a Register function is called: both delete the key and write it anew.
 * RegisterBenchLibrary writes one library with one entry; RegisterSamples replays the lines of
 * samples.reg.
 */
#include "bench/BenchRegistry.h"

#include <fstream>

#include "bench/BenchFiles.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kAddOnInfoKey[] = "SOFTWARE\\ORVANE\\Sorvelin\\AddOnInfo";
const char kMachinePrefix[] = "[HKEY_LOCAL_MACHINE\\";
const char kDevInfoLibrary[] = "SampleDevInfo.dll";

// Owner of a key that the benchmark creates.
class CCreatedKey {
public:
  explicit CCreatedKey(const std::string& path) {
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr) !=
        ERROR_SUCCESS) {
      m_key = nullptr;
    }
  }
  ~CCreatedKey() {
    if (m_key != nullptr) RegCloseKey(m_key);
  }
  CCreatedKey(const CCreatedKey&) = delete;
  CCreatedKey& operator=(const CCreatedKey&) = delete;

  void SetString(const std::string& name, const std::string& value) const {
    // Values for a key that could not be created are dropped silently.
    if (m_key == nullptr) return;
    // The size counts the closing NUL, as REG_SZ data should.
    RegSetValueExA(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  }

private:
  HKEY m_key;
};

// The text of a .reg string after its opening quote, up to the closing one: \\ and \" unescaped.
// *end is the position after the closing quote.
std::string QuotedText(const std::string& line, size_t start, size_t* end) {
  std::string text;
  size_t i = start;
  for (; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    text += line[i];
  }
  *end = i + 1;
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The length test comes first: the subtraction would wrap for a text shorter than end.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void RemoveAddOnInfo() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAddOnInfoKey); }

namespace {

const char kKeptKey[] = "SOFTWARE\\VELDRASK-bench-kept\\AddOnInfo";

// Copies HKEY_LOCAL_MACHINE\from over to; false when from does not exist.
bool CopyMachineKey(const char* from, const char* to) {
  HKEY source = nullptr, target = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, from, 0, KEY_READ, &source) != ERROR_SUCCESS) return false;
  // RegCopyTreeA adds to what the target already holds, so both callers delete the target first.
  bool copied = RegCreateKeyExA(HKEY_LOCAL_MACHINE, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) ==
                    ERROR_SUCCESS &&
                RegCopyTreeA(source, nullptr, target) == ERROR_SUCCESS;
  if (target != nullptr) RegCloseKey(target);
  RegCloseKey(source);
  return copied;
}

}  // namespace

CKeptAddOnInfo::CKeptAddOnInfo() {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKeptKey);
  m_kept = CopyMachineKey(kAddOnInfoKey, kKeptKey);
}

CKeptAddOnInfo::~CKeptAddOnInfo() {
  RemoveAddOnInfo();
  if (m_kept) CopyMachineKey(kKeptKey, kAddOnInfoKey);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKeptKey);
  // The parent key, which came into being with kKeptKey.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VELDRASK-bench-kept");
}

void RegisterBenchLibrary(const char* category, const char* entry) {
  RemoveAddOnInfo();
  std::string library = std::string(kAddOnInfoKey) + "\\BENCH";
  CCreatedKey(library).SetString("DLLName", BinDir() + "bench_addon.dll");
  CCreatedKey entryKey(library + "\\E00");
  entryKey.SetString("EntryClass", category);
  entryKey.SetString("EntryName", entry);
  entryKey.SetString("EntryType", "ENUM");
}

// samples.reg holds "[HKEY_LOCAL_MACHINE\<key>]" lines, each followed by "name"="text" lines.
bool RegisterSamples(const std::string& devInfoPath) {
  std::ifstream file(BinDir() + "..\\samples.reg");
  // Returns before anything is deleted, so the present registration survives a missing file.
  if (!file) return false;
  RemoveAddOnInfo();
  std::string key;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, sizeof(kMachinePrefix) - 1, kMachinePrefix) == 0 && line.back() == ']') {
      // sizeof counts the NUL, which here makes up for the closing bracket: with a prefix of 20
      // characters, a line of 22 gives substr(20, 1).
      key = line.substr(sizeof(kMachinePrefix) - 1, line.size() - sizeof(kMachinePrefix));
      // Clearing a key outside AddOnInfo makes the loop skip its values.
      if (key.compare(0, sizeof(kAddOnInfoKey) - 1, kAddOnInfoKey) != 0) key.clear();
      continue;
    }
    if (key.empty() || line.empty() || line[0] != '"') continue;
    size_t end = 0;
    std::string name = QuotedText(line, 1, &end);
    // Takes string values only; others, such as dword:, have no quote after the equals sign.
    if (line.compare(end, 2, "=\"") != 0) continue;
    std::string value = QuotedText(line, end + 2, &end);
    if (name == "DLLName" && !devInfoPath.empty() && EndsWith(value, kDevInfoLibrary)) value = devInfoPath;
    CCreatedKey(key).SetString(name, value);
  }
  return true;
}
