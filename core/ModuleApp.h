// The module's application object: its identity, set once at load.
#pragma once

// The module's own target name.
inline constexpr char kModuleName[] = "VELDRASK";

class CModuleApp {
public:
  CModuleApp();

  const char* Name() const { return m_name; }
  const char* Description() const { return m_description; }
  int Major() const { return m_major; }
  int Minor() const { return m_minor; }

private:
  char m_name[20];          // target name, at most 19 characters
  char m_description[256];  // Shift-JIS text, at most 255 bytes
  int m_major;
  int m_minor;
};
