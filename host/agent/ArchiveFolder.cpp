#include "host/agent/ArchiveFolder.h"

#include <algorithm>
#include <vector>

#include "host/output/OutputSink.h"
#include "host/output/ResultArchive.h"
#include "host/output/TemporaryFile.h"
#include "veldrask/win32/FindHandle.h"

namespace {

const char kExtension[] = ".vla";

// "2026-12-25T07:30:00.125Z" as "20261225T073000125Z".
std::string Stamp(const std::string& collectedAt) {
  std::string stamp;
  for (char c : collectedAt) {
    if ((c >= '0' && c <= '9') || c == 'T' || c == 'Z') stamp += c;
  }
  return stamp;
}

// A run archive of schedule: NAME.STAMP.vla, STAMP of digits, T and Z only (schedule names hold
// no dot, so that no schedule's name is the start of another's).
bool IsRunArchive(const std::string& name, const std::string& schedule) {
  size_t extension = sizeof(kExtension) - 1;
  if (name.size() <= schedule.size() + 1 + extension || name.compare(0, schedule.size(), schedule) != 0 ||
      name[schedule.size()] != '.' || name.compare(name.size() - extension, extension, kExtension) != 0) {
    return false;
  }
  for (size_t i = schedule.size() + 1; i < name.size() - extension; ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || c == 'T' || c == 'Z')) return false;
  }
  return true;
}

}  // namespace

bool WriteRunArchive(const std::string& folder, const std::string& schedule, uint32_t keep,
                     const CollectedResult& result, std::string* error) {
  COutputSink out;
  if (!out.Open(folder + "\\" + schedule + "." + Stamp(result.identity.collectedAt) + kExtension, error)) return false;
  WriteResultArchive(result, out);
  if (!out.Commit(error)) return false;
  std::vector<std::string> archives;
  WIN32_FIND_DATAA found;
  CFindHandle search;
  if (search.Open((folder + "\\" + schedule + ".*" + kExtension).c_str(), &found) == ERROR_SUCCESS) {
    do {
      if (IsRunArchive(found.cFileName, schedule)) archives.push_back(found.cFileName);
    } while (search.Next(&found));
  }
  std::sort(archives.begin(), archives.end());
  // One that cannot be removed now (a reader holds it open) is removed by a later run.
  for (size_t i = 0; i + keep < archives.size(); ++i) DeleteFileA((folder + "\\" + archives[i]).c_str());
  return true;
}

void RemoveStaleRunArchives(const std::string& folder, const std::string& schedule) {
  RemoveStaleTemporaryFiles(folder, [&schedule](const std::string& name) { return IsRunArchive(name, schedule); });
}
