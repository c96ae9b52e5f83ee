// The module's child command targets registered under HKEY_LOCAL_MACHINE
// "Software\Orvane\Sorvelin\CMModule\VELDRASK\CommandTarget", read as the module reads them: one
// value per child, its name the target name, its data (text up to the first NUL, whatever the
// type) the library; a value longer than the module's 1024-byte buffers is skipped.
#pragma once

#include <string>
#include <vector>

struct RegisteredChild {
  std::string name;  // the target name (ANSI text)
  std::string path;  // the library
};

// The child list key, below HKEY_LOCAL_MACHINE.
std::string ChildListKeyPath();
// The children in the registry's order; none when the key is missing.
std::vector<RegisteredChild> ReadChildRegistration();
