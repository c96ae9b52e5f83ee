/*
 * Settles which files the command line names and refuses combinations that cannot work. The steps
 * depend on their order: --output is first reduced to "-" where it means standard output, then the
 * files read and the log are tested for descriptors, and last all named files are compared in
 * pairs. The first conflict found ends the check with its reason.
 */
#include "host/cli/NamedFiles.h"

#include <vector>

#include "host/output/FilePlaces.h"

namespace {

struct NamedFile {
  const char* role;  // as the command line says it: "--output", "FILE1"
  std::string path;
  bool read;         // a file read, compared with others of its kind (diff's FILE1 and FILE2)
};

std::string DescriptorRefusal(const NamedFile& file, const char* instead) {
  return file.role + std::string(" ") + file.path +
         ": names a descriptor of the process that opens it, and under Wine that is the wineserver, not this "
         "program; name a file" + instead;
}

}  // namespace

bool CheckNamedFiles(HostOptions* options, std::string* reason) {
  if (!options->outputPath.empty() && options->outputPath != "-") {
    switch (KindOfPlace(options->outputPath)) {
      // The rewritten "-" also keeps --output out of the comparison of files below.
      case PlaceKind::kStandardOutput: options->outputPath = "-"; break;
      case PlaceKind::kOpenersStream:
        *reason = DescriptorRefusal({"--output", options->outputPath, false}, ", or - for standard output");
        return false;
      case PlaceKind::kFile: break;
    }
  }
  std::vector<NamedFile> files;
  if (options->command == "dump") files.push_back({"FILE", options->operand, true});
  if (options->command == "diff") {
    files.push_back({"FILE1", options->operand, true});
    files.push_back({"FILE2", options->secondOperand, true});
  }
  // Added before the loop so that the log is tested for descriptors as well; --module and --output
  // join the list only after it.
  files.push_back({"--log", options->logPath, false});
  for (const NamedFile& file : files) {
    if (!file.path.empty() && KindOfPlace(file.path) != PlaceKind::kFile) {
      *reason = DescriptorRefusal(file, file.read ? "" : " (--verbose shows the log lines on standard error)");
      return false;
    }
  }
  files.push_back({"--module", options->modulePath, false});
  // An empty path may enter the list, here as with --log and --module; the comparison skips it.
  if (options->outputPath != "-") files.push_back({"--output", options->outputPath, false});
  for (size_t i = 0; i < files.size(); ++i) {
    // Starting at i + 1 compares each pair once and no file with itself.
    for (size_t j = i + 1; j < files.size(); ++j) {
      const NamedFile& a = files[i];
      const NamedFile& b = files[j];
      // Two files that are only read may be the same one, so diff accepts one file as both FILE1
      // and FILE2.
      if (a.path.empty() || b.path.empty() || (a.read && b.read)) continue;
      // A device (/dev/null) can take any number of roles.
      if (!SameFile(a.path, b.path) || IsDevice(a.path)) continue;
      *reason = a.role + std::string(" and ") + b.role + " both name " + b.path + ": one file cannot take two roles";
      return false;
    }
  }
  return true;
}
