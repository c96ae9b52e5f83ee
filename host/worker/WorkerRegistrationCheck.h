// The parent's side of a registration check in worker processes. A library that brings its
// worker down (an exception, an abort, its own exit) or keeps one step busy longer than allowed
// is reported with how the check ended and in which step, and a fresh worker goes on with the
// next library.
#pragma once

#include <string>
#include <vector>

#include "host/worker/RegistrationCheck.h"

class CRunReporter;

// Checks every subject, in order, into (*checks)[k] for subject k; what the workers write on
// their standard error goes to reporter. False with a one-line reason when no worker could be
// started.
bool CheckInWorkers(const std::vector<CheckSubject>& subjects, double stepTimeoutSeconds, CRunReporter& reporter,
                    std::vector<LibraryCheck>* checks, std::string* error);
