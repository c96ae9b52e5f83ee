// A fresh folder under the temporary folder, removed with everything in it when the test ends,
// also when it fails.
#pragma once

#include <string>

class CTestFolder {
public:
  CTestFolder();
  ~CTestFolder();
  CTestFolder(const CTestFolder&) = delete;
  CTestFolder& operator=(const CTestFolder&) = delete;

  // The folder's path, without a trailing backslash.
  const std::string& Path() const { return m_path; }
  // The path of name in the folder.
  std::string File(const std::string& name) const { return m_path + "\\" + name; }

private:
  std::string m_path;
};

// Removes the folder at path with everything in it.
void RemoveFolder(const std::string& path);
