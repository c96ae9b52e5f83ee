// The module's application object: its identity, set once at load.
#pragma once

#include "core/TargetName.h"

class CModuleApp {
public:
  CModuleApp();

  const char* Name() const { return m_name; }
  // True when a record's target field holds the own name.
  bool IsOwnName(const char (&target)[ZEP_TARGET_SIZE]) const { return m_targetName.Matches(target); }
  const char* Description() const { return m_description; }
  int Major() const { return m_major; }
  int Minor() const { return m_minor; }

private:
  char m_name[20];          // target name, at most 19 characters
  char m_description[256];  // Shift-JIS text, at most 255 bytes
  int m_major;
  int m_minor;
  CTargetName m_targetName;
};
