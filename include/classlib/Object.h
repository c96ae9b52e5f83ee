// Root object class of the class library shared by the module, its hosts, children and add-ons.
// Objects of these classes cross module boundaries: every module is built from these same
// headers, so layouts and virtual slot orders agree, and all memory comes from the C runtime
// heap (malloc/free), which every module of the process shares.
#pragma once

#include <stddef.h>

class CArchive;
class CObject;

// Describes a class for the runtime-class query. Classes are identified by name, not by the
// address of this structure, because each module holds its own copy of it.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass* m_pBaseClass;

  // True when this class is pBaseClass or derives from it (compared by class name).
  bool IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

// Virtual slots in this order: GetRuntimeClass, destructor, Serialize.
class CObject {
public:
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject();
  // Writes or reads the object; the root class does nothing.
  virtual void Serialize(CArchive& ar);

  // True when the object's class is pClass or derives from it.
  bool IsKindOf(const CRuntimeClass* pClass) const;

  // Every object lives on the shared C runtime heap, whichever module allocates or frees it.
  static void* operator new(size_t size);
  static void operator delete(void* p);
  static void* operator new(size_t size, void* place) { return place; }
  static void operator delete(void*, void*) {}

  static const CRuntimeClass classCObject;

protected:
  CObject() {}

private:
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)
