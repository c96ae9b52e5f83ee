/*
 * Asks the module about its child command targets, either to list them or to find the path to one
 * by name. Both commands open a run, start the module, send it packets and decode the names in the
 * reply with NamesOf. The text is written before EndModule and the log is checked last, so a log
 * that could not be written fails a run whose output is already out. Names are compared as the
 * bytes received and converted to UTF-8 for output.
 */
#include "host/cli/Commands.h"

#include <string.h>

#include "host/cli/CommandRun.h"
#include "host/output/TextCodec.h"

namespace {

// The NUL-separated names at the start of a reply's data, at most count of them.
std::vector<std::string> NamesOf(const CCommandPacket& reply, uint32_t count) {
  std::vector<std::string> names;
  size_t offset = 0;
  // Empty names are kept and counted: "a", NUL, NUL, "b", NUL with a count of 3 gives "a", "" and
  // "b". The offset test ends the loop when count is larger than the data can hold.
  while (names.size() < count && offset < ZEP_DATA_SIZE) {
    const char* start = reply.data + offset;
    const void* nul = memchr(start, 0, ZEP_DATA_SIZE - offset);
    // A name without a NUL runs to the end of the data; offset then becomes ZEP_DATA_SIZE + 1,
    // which ends the loop.
    size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : ZEP_DATA_SIZE - offset;
    names.emplace_back(start, length);
    offset += length + 1;
  }
  return names;
}

}  // namespace

int RunChildren(const HostOptions& options) {
  CCommandRun run(options);
  if (!run.Open(false)) return kExitUsage;
  CRunReporter& reporter = run.Reporter();
  std::string error;
  if (!run.StartModule(true, false, &error)) return Fail(error);
  CCommandPacket reply;
  int result = run.Runtime().Module().Send(ZEP_CMD_ENUM_CHILD, &reply);
  if (result != ZEP_STATUS_SUCCESS) return Fail("ZEP_CMD_ENUM_CHILD answered status " + std::to_string(result));
  std::vector<std::string> names = NamesOf(reply, static_cast<uint32_t>(reply.value));
  std::string text;
  for (const std::string& name : names) {
    if (!name.empty()) text += ToUtf8(name, AnsiCodePage()) + "\n";
  }
  if (!WriteText(text, &error)) return Fail(error);
  if (reply.value == 0) reporter.Note("the module has no child command targets");
  // With 40 names announced and 33 decoded, 7 are reported. Empty names were decoded too, so they
  // are not among the missing ones.
  if (names.size() < reply.value) {
    reporter.Warn(std::to_string(reply.value - names.size()) + " further names did not fit the reply");
  }
  run.EndModule();
  if (!reporter.LogWritten(&error)) return Fail(error);
  return kExitSuccess;
}

int RunFind(const HostOptions& options) {
  if (options.operand.empty()) return Refuse("'find' needs a non-empty NAME");
  CCommandRun run(options);
  if (!run.Open(false)) return kExitUsage;
  CRunReporter& reporter = run.Reporter();
  std::string error;
  if (!run.StartModule(true, false, &error)) return Fail(error);
  CModuleSession& module = run.Runtime().Module();
  // Only loaded children are asked; FIN unloads them again.
  CCommandPacket loadReply;
  module.Send(ZEP_CMD_LOAD_ALL, &loadReply);
  CCommandPacket reply;
  std::string name = options.operand;
  // The length passed counts the terminating NUL as well.
  module.Send(ZEP_CMD_FIND_CHILD, &reply, 0, 0, name.c_str(), static_cast<int>(name.size() + 1));
  std::vector<std::string> path;
  if (reply.command == ZEP_CMD_REPLY && reply.status == ZEP_STATUS_NAME_LIST) {
    path = NamesOf(reply, static_cast<uint32_t>(reply.value));
  }
  if (path.empty() || path.front() != name) {
    std::string reason = "no command target named '" + ToUtf8(name, AnsiCodePage()) + "' below " + kModuleName;
    // The module compares names exactly; a child whose name differs only in letter case is
    // most likely the one meant.
    CCommandPacket children;
    // When this request fails, the message goes out without the hint.
    if (module.Send(ZEP_CMD_ENUM_CHILD, &children) == ZEP_STATUS_SUCCESS) {
      for (const std::string& child : NamesOf(children, static_cast<uint32_t>(children.value))) {
        if (!child.empty() && lstrcmpiA(child.c_str(), name.c_str()) == 0) {
          reason += " (did you mean '" + ToUtf8(child, AnsiCodePage()) + "'?)";
          break;
        }
      }
    }
    return Fail(reason);
  }
  // The reply lists the found module first and the addressed one last; print from the top.
  std::string text;
  // The index is tested before it is decremented, so the unsigned i ends the loop after 0: a path
  // of "c", "b", "a" prints "a > b > c".
  for (size_t i = path.size(); i-- > 0;) {
    text += ToUtf8(path[i], AnsiCodePage()) + (i == 0 ? "\n" : " > ");
  }
  if (!WriteText(text, &error)) return Fail(error);
  run.EndModule();
  if (!reporter.LogWritten(&error)) return Fail(error);
  return kExitSuccess;
}
