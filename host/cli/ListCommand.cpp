/*
 * Runs the list subcommand: it reads the registered add-on libraries and children, has them
 * checked in workers when --check asks for it, and writes the listing. Everything gathers in one
 * RegistrationListing, whose checks are matched to libraries and children by position alone. The
 * problems go out as warnings before the listing is written, and the same listing then decides the
 * exit code.
 */
#include "host/cli/Commands.h"

#include "host/cli/CommandRun.h"
#include "host/cli/RegistrationListing.h"
#include "host/output/TextCodec.h"
#include "host/services/RunReporter.h"
#include "host/services/AddOnRegistration.h"
#include "host/services/ChildRegistration.h"
#include "host/worker/WorkerRegistrationCheck.h"

namespace {

std::string Utf8(const std::string& ansi) { return ToUtf8(ansi, AnsiCodePage()); }

// Every problem the check found, one warning line each.
void WarnProblems(const RegistrationListing& listing, CRunReporter& reporter) {
  for (size_t k = 0; k < listing.libraries.size(); ++k) {
    const RegisteredLibrary& library = listing.libraries[k];
    // Valid only after a check, when checks holds one element per library in the same order.
    const LibraryCheck& check = listing.checks[k];
    std::string name = "add-on library " + Utf8(library.key);
    for (const std::string& problem : LibraryProblems(check, library.dllName)) {
      reporter.Warn(name + " (" + Utf8(library.dllName) + "): " + problem);
    }
    for (size_t e = 0; e < library.entries.size(); ++e) {
      const RegisteredEntry& entry = library.entries[e];
      // e is the entry's position in its library, by which the check keeps whether the procedure
      // was found.
      for (const std::string& problem : EntryProblems(entry, &check, e)) {
        reporter.Warn(name + ", entry " + Utf8(entry.key) + " (" + Utf8(entry.name) + "): " + problem);
      }
    }
  }
  for (size_t k = 0; k < listing.children.size(); ++k) {
    const RegisteredChild& child = listing.children[k];
    // The children's checks follow those of the libraries: with 3 libraries, child 0 has
    // checks[3].
    for (const std::string& problem : LibraryProblems(listing.checks[listing.libraries.size() + k], child.path)) {
      reporter.Warn("child " + Utf8(child.name) + " (" + Utf8(child.path) + "): " + problem);
    }
  }
}

}  // namespace

int RunList(const HostOptions& options) {
  CCommandRun run(options);
  if (!run.Open(true)) return kExitUsage;
  COutputSink& out = run.Out();
  CRunReporter& reporter = run.Reporter();
  std::string error;
  RegistrationListing listing;
  listing.libraries = ReadAddOnRegistration();
  listing.children = ReadChildRegistration();
  if (options.registrationCheck) {
    if (!CheckInWorkers(CheckSubjectsOf(listing.libraries, listing.children), options.entryTimeoutSeconds, reporter,
                        &listing.checks, &error)) {
      return Fail(error);
    }
    // Set only once the workers have filled checks, because the writers and CountFailures index
    // into it as soon as this is true.
    listing.checked = true;
    WarnProblems(listing, reporter);
  }
  // JSON has a form of its own here; any other format value gets the text form.
  if (options.format == OutputFormat::kJson) {
    WriteListingJson(listing, out);
  } else {
    WriteListingText(listing, out);
  }
  if (!out.Commit(&error) || !reporter.LogWritten(&error)) return Fail(error);
  // Without --check CountFailures returns zeros, so a plain listing ends with kExitSuccess even if
  // an EntryClass names no category.
  return CountFailures(listing).Any() ? kExitPartial : kExitSuccess;
}
