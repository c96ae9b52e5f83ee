/*
 * Ends the process in a controlled way when something in it crashes. While a guard lives, the
 * exception filter and the SIGABRT handler both lead to EndWithCrash, which asks the reporter what
 * was running, warns in one line and terminates with kExitFailed. The handlers reach the reporter
 * through g_reporter, a single slot shared by the whole process, so two guards must not overlap:
 * the end of either one clears it for both.
 */
#include "host/cli/InProcessCrashGuard.h"

#include <signal.h>

#include <string>

#include "host/cli/ExitCodes.h"
#include "host/output/TextCodec.h"
#include "host/services/RunReporter.h"
#include "host/worker/CrashNames.h"
#include "veldrask/SysInfoResult.h"
#include "veldrask/win32/WinApi.h"

namespace {

// Where the line goes: the handlers have no other way to be told.
CRunReporter* g_reporter = nullptr;

// The C runtime's abort() ends the process with exit code 3.
const uint32_t kAbortCode = 3;

// "Display: host_addon_faulty.dll FaultNullWrite", as the failed entries are said.
std::string RunningStepText(const RunningStep& step) {
  std::string library = ToUtf8(step.library, AnsiCodePage());
  std::string entry = ToUtf8(step.entry, AnsiCodePage());
  switch (step.kind) {
    case RunningStep::kEntry: {
      // A negative categoryIndex means no category and gives no prefix; it must not reach the
      // table as an index.
      std::string category =
          step.categoryIndex >= 0 ? std::string(kSysInfoCategories[step.categoryIndex].name) + ": " : std::string();
      return category + library + " " + entry;
    }
    case RunningStep::kRegistration: return library + " StartDLL";
    case RunningStep::kNewStyle:
    case RunningStep::kChild:
      return "child " + entry;
    case RunningStep::kIdle: break;
  }
  // An idle step gives an empty text, which EndWithCrash takes as the sign that no add-on entry
  // ran.
  return std::string();
}

[[noreturn]] void EndWithCrash(uint32_t code) {
  if (g_reporter != nullptr) {
    std::string step = RunningStepText(g_reporter->Report().Running());
    std::string outcome = CrashOutcome(code);
    g_reporter->Warn((step.empty() ? "the module " + outcome + " while no add-on entry ran" : step + ": " + outcome) +
                     "; with the module in this process the host ends with it");
  }
  // Not ExitProcess: the libraries' detach code must not run after a crash inside one of them.
  TerminateProcess(GetCurrentProcess(), kExitFailed);
  // TerminateProcess is not declared as never returning, so the endless wait keeps the promise of
  // [[noreturn]].
  for (;;) Sleep(INFINITE);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  // Without an exception record the crash is said as an access violation, 0xC0000005.
  EndWithCrash(exception != nullptr && exception->ExceptionRecord != nullptr
                   ? static_cast<uint32_t>(exception->ExceptionRecord->ExceptionCode)
                   : 0xC0000005u);
}

void OnAbort(int) { EndWithCrash(kAbortCode); }

}  // namespace

CInProcessCrashGuard::CInProcessCrashGuard(CRunReporter& reporter) {
  // Set before the handlers go in, so that a crash right after their installation already finds
  // the reporter.
  g_reporter = &reporter;
  m_previousErrorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  m_previousFilter = reinterpret_cast<void*>(SetUnhandledExceptionFilter(OnUnhandledException));
  m_previousAbort = signal(SIGABRT, OnAbort);
}

CInProcessCrashGuard::~CInProcessCrashGuard() {
  // SIG_ERR means that signal() failed in the constructor; it is no handler, so the default action
  // is put back instead.
  signal(SIGABRT, m_previousAbort == SIG_ERR ? SIG_DFL : m_previousAbort);
  SetUnhandledExceptionFilter(reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(m_previousFilter));
  SetErrorMode(m_previousErrorMode);
  // Cleared last, once neither handler can be entered through this guard any more.
  g_reporter = nullptr;
}
