// Registry keys that a test creates under HKEY_LOCAL_MACHINE of the build's Wine prefix for its
// own length: what the key held before (the samples' registration, say) is put back when it
// ends.
#pragma once

#include <string>

#include "veldrask/win32/WinApi.h"

extern const char kCommandTargetKey[];  // the module's child list key
extern const char kAddOnInfoKey[];      // the add-on library list key

// Guards of one path nest: the one made later must go first (reset a std::unique_ptr of one
// before making the next).
class CTestRegistryKey {
public:
  // Keeps aside whatever the path holds, then creates it empty.
  explicit CTestRegistryKey(const std::string& path);
  // Deletes the key and everything below it, and puts back what it held before.
  ~CTestRegistryKey();
  CTestRegistryKey(const CTestRegistryKey&) = delete;
  CTestRegistryKey& operator=(const CTestRegistryKey&) = delete;

  void SetString(const std::string& name, const std::string& value) const;
  void SetDword(const std::string& name, DWORD value) const;
  void SetBinary(const std::string& name, const void* data, DWORD size) const;
  const std::string& Path() const { return m_path; }
  // Deletes the key for the rest of the test (a test of its absence); what it held before is
  // still put back at the end.
  void Remove();

  // Creates path (if missing) and sets one string value in it, without taking ownership.
  static void SetStringAt(const std::string& path, const std::string& name, const std::string& value);
  // The same for a value of any type, its data the bytes given.
  static void SetValueAt(const std::string& path, const std::string& name, DWORD type, const std::string& data);
  static void DeleteTree(const std::string& path);

private:
  std::string m_path;
  int m_depth;  // guards of the same path around this one
  HKEY m_key = nullptr;
};
