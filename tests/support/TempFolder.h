// A folder of a test's own under the temporary folder of the build's Wine prefix. Every test
// folder's name begins with kTestFolderPrefix, so that the suite can check that none is left.
#pragma once

#include <set>
#include <string>

extern const char kTestFolderPrefix[];

class CTempFolder {
public:
  // Creates a fresh folder "<Temp>\veldrask-test-<process>-<n>".
  CTempFolder();
  // Removes the folder with everything in it (read-only files and subfolders too).
  ~CTempFolder();
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  // The path of name in the folder.
  std::string File(const std::string& name) const { return m_path + "\\" + name; }

private:
  std::string m_path;
};

// Removes path and everything below it; true when nothing of it is left.
bool RemoveTree(const std::string& path);
// The names of the files and folders in folder (without "." and "..").
std::set<std::string> FilesIn(const std::string& folder);
