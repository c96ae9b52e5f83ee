// Times Clone, Serialize and destruction of a deep and a wide record tree on a thread with a
// 1 MB stack. Not a test: run it by hand, wine-run bin/records_benchmark [nodes [catch]].
// With "catch", a vectored handler takes the destructor's debug-string output, as a debugger
// would; without it, the output goes the way it goes in a process that nobody debugs.
#include <stdio.h>
#include <stdlib.h>

#include "classlib/Archive.h"
#include "classlib/MemFile.h"
#include "veldrask/SysInfoData.h"
#include "veldrask/win32/WinApi.h"

namespace {

int g_nodes = 1000000;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

CSysInfoData* MakeDeep() {
  CSysInfoData* root = new CSysInfoData;
  root->Set("deep", "0");
  CSysInfoData* node = root;
  for (int i = 1; i < g_nodes; ++i) {
    CSysInfoData* child = new CSysInfoData;
    child->Set("deep", "v");
    node->children.AddTail(child);
    node = child;
  }
  return root;
}

CSysInfoData* MakeWide() {
  CSysInfoData* root = new CSysInfoData;
  root->Set("wide", "0");
  for (int i = 1; i < g_nodes; ++i) {
    CSysInfoData* child = new CSysInfoData;
    child->Set("wide", "v");
    root->children.AddTail(child);
  }
  return root;
}

void Measure(const char* label, CSysInfoData* (*make)()) {
  LARGE_INTEGER t0, t1, t2, t3, t4;
  QueryPerformanceCounter(&t0);
  CSysInfoData* tree = make();
  QueryPerformanceCounter(&t1);
  CSysInfoData* copy = tree->Clone();
  QueryPerformanceCounter(&t2);
  CMemFile file;
  {
    CArchive archive(&file, CArchive::store);
    copy->Serialize(archive);
    archive.Close();
  }
  QueryPerformanceCounter(&t3);
  delete copy;
  QueryPerformanceCounter(&t4);
  delete tree;
  printf("%s, %d nodes: build %.2f s, Clone %.2f s, Serialize %.2f s (%u bytes), destroy %.2f s\n", label,
         g_nodes, Seconds(t0, t1), Seconds(t1, t2), Seconds(t2, t3), file.GetLength(), Seconds(t3, t4));
  fflush(stdout);
}

DWORD WINAPI Run(void*) {
  Measure("deep", MakeDeep);
  Measure("wide", MakeWide);
  return 0;
}

LONG CALLBACK CatchDebugString(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == DBG_PRINTEXCEPTION_C) return EXCEPTION_CONTINUE_EXECUTION;
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_nodes = atoi(argv[1]);
  if (argc > 2) AddVectoredExceptionHandler(1, CatchDebugString);
  HANDLE thread = CreateThread(nullptr, 1 << 20, Run, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return 0;
}
