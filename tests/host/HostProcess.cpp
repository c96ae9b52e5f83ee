/*
 * Starts veldrask-host.exe with redirected standard handles and gathers its output, and holds the
 * path, file and text helpers that tests use around such a run. RunHost passes straight on to
 * RunHostIn, which quotes the arguments, makes two pipes, starts the process and polls both pipes
 * until it has ended. Failures to create a pipe, to start the host or to end in time are thrown as
 * std::runtime_error. Folders handed out by TempPath belong to a gtest listener, so a test needs
 * no clean-up code.
 */
#include "HostProcess.h"

#include <stdio.h>

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/ModuleUnderTest.h"
#include "support/TempFolder.h"
#include "veldrask/win32/ScopedHandle.h"

namespace {

// An empty argument becomes "" in quotes, since otherwise it would vanish from the command line.
// Text without spaces, tabs or quotes passes unchanged; a b becomes "a b", and a quote inside gets
// a backslash before it.
std::string Quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Reads what a pipe holds now, without waiting; false when it held nothing.
bool ReadAvailable(HANDLE pipe, std::string* out) {
  DWORD available = 0;
  // A failed peek counts as an empty pipe. That is also what a drained pipe gives once its write
  // ends are closed, so the caller's loop can finish. Asking for no more than the available bytes
  // keeps ReadFile from blocking.
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return false;
  std::string buffer(available, '\0');
  DWORD n = 0;
  if (!ReadFile(pipe, &buffer[0], available, &n, nullptr)) return false;
  out->append(buffer, 0, n);
  return n > 0;
}

// The folders that TempPath made for the running test, removed with all they hold when it ends
// (passed or failed), and any left when the program ends.
class CTempFolderCleaner : public ::testing::EmptyTestEventListener {
public:
  // The vector holds pointers, so the returned reference stays valid when later calls make it
  // grow.
  const CTempFolder& Make() {
    m_folders.emplace_back(new CTempFolder);
    return *m_folders.back();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { m_folders.clear(); }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { m_folders.clear(); }

private:
  std::vector<std::unique_ptr<CTempFolder>> m_folders;
};

void MakePipe(CScopedHandle* read, CScopedHandle* write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  // Both ends are created inheritable, then the read end is taken back, so the host inherits just
  // the end it writes to.
  SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  *read = CScopedHandle(r);
  *write = CScopedHandle(w);
}

}  // namespace

HostRun RunHost(const std::vector<std::string>& args, unsigned long timeoutMs, const char* pause) {
  return RunHostIn(std::string(), args, timeoutMs, pause);
}

HostRun RunHostIn(const std::string& folder, const std::vector<std::string>& args, unsigned long timeoutMs,
                  const char* pause) {
  std::string command = Quote(TestBinDir() + "veldrask-host.exe");
  for (const std::string& arg : args) command += " " + Quote(arg);
  CScopedHandle outRead, outWrite, errRead, errWrite;
  MakePipe(&outRead, &outWrite);
  MakePipe(&errRead, &errWrite);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // With NUL as standard input, a host that reads it meets the end of the file at once instead of
  // waiting on the test's console.
  CScopedHandle input(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                  0, nullptr));
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.Get();
  startup.hStdOutput = outWrite.Get();
  startup.hStdError = errWrite.Get();
  // This changes the test process's own environment, which the host inherits because
  // CreateProcessA gets no environment block. It must therefore come before the start, and the
  // value stays set until the next run replaces it.
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", pause);
  PROCESS_INFORMATION info{};
  // CreateProcessA takes a non-const command line, hence the writable copy with its own NUL.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.empty() ? nullptr : folder.c_str(),
                      &startup, &info)) {
    throw std::runtime_error("cannot start " + command);
  }
  CScopedHandle process(info.hProcess);
  CScopedHandle thread(info.hThread);
  outWrite.Close();
  errWrite.Close();
  // The pipes are read until the host has ended and they are empty, not until they are closed:
  // a helper that Wine starts for the host (the desktop process) may hold them open for as long
  // as this test runs.
  HostRun run;
  DWORD started = GetTickCount();
  bool ended = false;
  for (;;) {
    bool got = ReadAvailable(outRead.Get(), &run.out);
    // The read stands before || so that standard error is drained even when standard output had
    // data; a full pipe would block the host.
    got = ReadAvailable(errRead.Get(), &run.err) || got;
    if (got) continue;
    if (ended) break;
    // Seeing the end does not leave the loop: another pass collects what the host wrote between
    // the last read and its exit. The wait of 5 ms also paces the polling.
    ended = WaitForSingleObject(process.Get(), 5) == WAIT_OBJECT_0;
    // Unsigned subtraction stays right when the tick count wraps to 0 during a run.
    if (!ended && GetTickCount() - started > timeoutMs) {
      TerminateProcess(process.Get(), 99);
      throw std::runtime_error("veldrask-host did not end: " + command);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  // A crash code such as 0xC0000005 shows up as a negative number, -1073741819.
  run.exitCode = static_cast<int>(code);
  return run;
}

std::string UnixPathOf(const std::string& path) {
  typedef char*(CDECL * UnixFileName)(const wchar_t*);
  // Wine's kernel32 exports this function; where the lookup finds nothing, convert is null and the
  // result is "".
  UnixFileName convert = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  wchar_t wide[MAX_PATH];
  if (convert == nullptr || MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0) return "";
  char* name = convert(wide);
  if (name == nullptr) return "";
  std::string unixPath = name;
  // The name was allocated on the process heap, so it is freed there after being copied.
  HeapFree(GetProcessHeap(), 0, name);
  return unixPath;
}

// The cleaner is made and registered once, on the first call. Each call makes another folder, so
// two calls with the same name give different paths.
std::string TempPath(const std::string& name) {
  // The listener list owns the cleaner once it is appended.
  static CTempFolderCleaner* cleaner = [] {
    CTempFolderCleaner* made = new CTempFolderCleaner;
    ::testing::UnitTest::GetInstance()->listeners().Append(made);
    return made;
  }();
  return cleaner->Make().File(name);
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, n);
  fclose(file);
  return bytes;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Blank lines are kept, but a final newline adds no extra one: "a\r\n\r\nb\n" gives "a", ""
    // and "b".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string TreeBody(const std::string& tree) {
  // The heading ends with a blank line; the summary is the last line, after a blank one.
  size_t start = tree.find("\n\n");
  size_t end = tree.rfind("\n\n");
  if (start == std::string::npos || end <= start) return std::string();
  // The last record keeps its newline and the blank line after it is dropped: "H\n\nA\nB\n\nS" has
  // start 1 and end 6, which gives "A\nB\n".
  return tree.substr(start + 2, end + 1 - (start + 2));
}
