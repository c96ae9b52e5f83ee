/*
 * Recognises one fixed log line by its source, prefix, middle and ending, and rewords it with the
 * command and name cut out.
 */
#include "host/services/RefusedCommand.h"

#include <string.h>

#include "host/output/TextCodec.h"

namespace {
// "  ERROR : <command> REFUSED WHILE COMMAND TARGET (<name>) RUNS"
const char kModuleSource[] = "VELDRASK";
const char kPrefix[] = "  ERROR : ";
const char kMiddle[] = " REFUSED WHILE COMMAND TARGET (";
const char kEnd[] = ") RUNS";
}  // namespace

std::string RefusedCommandProblem(const std::string& source, const std::string& text) {
  if (source != kModuleSource || text.compare(0, strlen(kPrefix), kPrefix) != 0) return std::string();
  const size_t start = strlen(kPrefix);
  size_t middle = text.find(kMiddle, start);
  // The length test keeps the ending from overlapping the middle, so the name's length below
  // cannot wrap.
  if (middle == std::string::npos || text.size() < middle + strlen(kMiddle) + strlen(kEnd)) return std::string();
  size_t end = text.size() - strlen(kEnd);
  if (text.compare(end, std::string::npos, kEnd) != 0) return std::string();
  // "  ERROR : FIN REFUSED WHILE COMMAND TARGET (ABC) RUNS" gives the command "FIN" and the name
  // "ABC". The end is measured from the back, so a name may contain parentheses.
  std::string command = text.substr(start, middle - start);
  std::string name = text.substr(middle + strlen(kMiddle), end - middle - strlen(kMiddle));
  return "child " + ToUtf8(name, AnsiCodePage()) + ": sent " + ToUtf8(command, AnsiCodePage()) +
         " while the module called it; refused";
}
