/*
 * Checks the libraries of a request one after another in this process and sends steps and
 * findings, marked with the library's index.
 */
#include "host/worker/RegistrationCheckSession.h"

#include <string.h>

#include "host/worker/RegistrationCheck.h"

int RunRegistrationCheckSession(CWorkerChannel& channel, const WorkerRequest& request) {
  std::vector<CheckSubject> subjects;
  // Exit code 2 tells of a request that cannot be decoded; no library has been loaded then.
  if (!DecodeCheckSubjects(request.subjects, &subjects)) return 2;
  for (uint32_t index = 0; index < subjects.size(); ++index) {
    // Each step is written at once: the library's code runs in it.
    LibraryCheck check = CheckLibrary(subjects[index], [&channel, index](const char* step) {
      channel.Send(FrameType::kCheckStep, CFrameWriter().Word(index).Text(step, strlen(step), kMaxFrameText), CWorkerChannel::When::kNow);
    });
    CFrameWriter done;
    done.Word(index);
    EncodeLibraryCheck(check, done);
    channel.Send(FrameType::kCheckDone, done, CWorkerChannel::When::kGather);
  }
  // Findings are sent with kGather, so what is still held must go out before the worker ends.
  channel.Flush();
  return 0;
}
