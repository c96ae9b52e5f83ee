// The module's application object: its identity, set once at load.
#pragma once

#include <stddef.h>

// The module's own target name.
inline constexpr char kModuleName[] = "VELDRASK";

class CModuleApp {
public:
  // Size of the name's field; the name is zero-padded to its end.
  static const size_t kNameFieldSize = 20;

  CModuleApp();

  const char* Name() const { return m_name; }
  const char* Description() const { return m_description; }
  int Major() const { return m_major; }
  int Minor() const { return m_minor; }

private:
  char m_name[kNameFieldSize];  // target name, at most 19 characters, zero-padded
  char m_description[256];      // Shift-JIS text, at most 255 bytes
  int m_major;
  int m_minor;
};
