// The suite's check that its tests leave nothing in the temporary folder of the build's Wine
// prefix, run before and after every other test.
//   suite_temp_check before LIST  removes what earlier runs left there (names beginning
//                                 "veldrask-"), then writes the names the folder holds into LIST
//   suite_temp_check after LIST   names each entry that is there now and was not before, removes
//                                 it, and exits 1 when there was any
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>

#include "support/TempFolder.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kLeftByTests[] = "veldrask-";

std::string TempFolderPath() {
  char base[MAX_PATH];
  DWORD length = GetTempPathA(MAX_PATH, base);
  return length == 0 || length >= MAX_PATH ? std::string() : std::string(base, length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "before") != 0 && strcmp(argv[1], "after") != 0)) {
    fprintf(stderr, "usage: suite_temp_check before|after LIST\n");
    return 2;
  }
  std::string temp = TempFolderPath();
  if (temp.empty()) {
    fprintf(stderr, "suite_temp_check: no temporary folder\n");
    return 2;
  }
  std::string folder = temp.substr(0, temp.size() - 1);
  if (strcmp(argv[1], "before") == 0) {
    for (const std::string& name : FilesIn(folder)) {
      if (name.compare(0, sizeof(kLeftByTests) - 1, kLeftByTests) == 0) RemoveTree(temp + name);
    }
    FILE* list = fopen(argv[2], "wb");
    if (list == nullptr) {
      fprintf(stderr, "suite_temp_check: cannot write %s\n", argv[2]);
      return 2;
    }
    for (const std::string& name : FilesIn(folder)) fprintf(list, "%s\n", name.c_str());
    return fclose(list) == 0 ? 0 : 2;
  }
  std::set<std::string> before;
  if (FILE* list = fopen(argv[2], "rb")) {
    char line[MAX_PATH + 2];
    while (fgets(line, sizeof(line), list)) {
      line[strcspn(line, "\r\n")] = '\0';
      before.insert(line);
    }
    fclose(list);
  }
  remove(argv[2]);
  int left = 0;
  for (const std::string& name : FilesIn(folder)) {
    if (before.count(name) != 0) continue;
    printf("left in %s by a test: %s\n", temp.c_str(), name.c_str());
    RemoveTree(temp + name);
    ++left;
  }
  return left == 0 ? 0 : 1;
}
