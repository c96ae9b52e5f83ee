// The parent's rules for the frames of a collecting worker: what each frame may say, and when.
// Steps come one after the other with ids counted from 1: INIT and its children's calls, each
// library's registration, the entries category by category in table order, the child of a
// new-style CHECK, and after the end of the CHECK its CLEAR and FIN. Records come only inside
// the entry (or the new-style CHECK) that runs, for its own category, in whole records as many
// as their heading announced; each category is completed once. A frame that breaks a rule is a
// protocol violation: nothing of it is kept. What the rules accept is kept here (the records of
// each completed category, the child's answer) or handed on to the listener.
// Portable C++ (no system header), so that it can be fuzzed natively.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "host/output/ArchiveCursor.h"
#include "host/output/ResultModel.h"
#include "host/worker/FrameBuffer.h"
#include "host/worker/WorkerProtocol.h"

class CCollectionFrameListener {
public:
  virtual ~CCollectionFrameListener() = default;
  // The name of the category at index (0 to 12), for messages.
  virtual std::string CategoryName(uint32_t index) const = 0;
  virtual void OnLog(const std::string& source, const std::string& text, int64_t at) = 0;
  virtual void OnProgress(int total, int step, const std::string& text, const std::string& detail) = 0;
  virtual void OnNote(const std::string& text) = 0;
  virtual void OnStepBegin(const WorkerStep& step) = 0;
  // records: the top records that the step sent.
  virtual void OnStepEnd(const WorkerStep& step, const StepEnd& end, uint32_t records) = 0;
};

struct CategoryPart {
  std::string records;
  uint32_t count = 0;
};

class CCollectionFrames {
public:
  CCollectionFrames(const WorkerRequest& request, CCollectionFrameListener& listener);

  // Takes one frame; false when it is a protocol violation (Violation() says what).
  bool Take(const FrameView& frame);
  const std::string& Violation() const { return m_violation; }

  // The step that began and has not ended; null when none runs.
  const WorkerStep* Running() const { return m_stepOpen ? &m_step : nullptr; }
  // The id of the step that began last (0: none).
  uint32_t LastStepId() const { return m_step.id; }

  bool HasModule() const { return m_hasModule; }
  const std::string& ModuleName() const { return m_moduleName; }
  const std::string& ModuleVersion() const { return m_moduleVersion; }
  const std::string& ModuleDescription() const { return m_moduleDescription; }

  bool Collected() const { return m_phase >= Phase::kReleasing; }
  uint32_t Status() const { return m_status; }
  const std::string& Reason() const { return m_reason; }
  bool Released() const { return m_phase == Phase::kReleased; }
  bool Crashed() const { return m_crashed; }
  const WorkerCrash& Crash() const { return m_crash; }

  // Per category index: complete, and its records.
  const std::vector<bool>& Done() const { return m_done; }
  std::vector<CategoryPart>& Parts() { return m_parts; }
  // A new-style CHECK's answer, once its step ended.
  std::vector<CollectedCategory>& ChildAnswer() { return m_childAnswer; }

private:
  enum class Phase { kInit, kChecking, kReleasing, kReleased };

  bool Fail(const std::string& what);
  bool TakeStepBegin(const FrameView& frame);
  bool TakeStepEnd(const FrameView& frame);
  bool TakeEntryRecords(const FrameView& frame);
  bool TakeChildCategory(const FrameView& frame);
  bool TakeRecords(const FrameView& frame);
  bool TakeCategoryDone(const FrameView& frame);
  bool TakeCollected(const FrameView& frame);
  bool StepMayBegin(const WorkerStep& step, std::string* why) const;
  // Starts taking announced records of count top records in bytes into *destination.
  bool ExpectRecords(std::string* destination, uint32_t count, uint64_t bytes);
  std::string CategoryText(uint32_t index) const;
  // The running step for a message: "the entry SampleOsInfo.dll GetWindowsInfo".
  std::string StepText() const;

  const WorkerRequest& m_request;
  CCollectionFrameListener& m_listener;
  std::string m_violation;
  Phase m_phase = Phase::kInit;
  WorkerStep m_step;
  bool m_stepOpen = false;
  bool m_stepSentRecords = false;  // the running step had its records' heading
  uint32_t m_stepRecords = 0;      // top records the running step sent
  bool m_newStyleDone = false;
  bool m_clearDone = false;
  bool m_finDone = false;
  int m_openCategory = -1;  // the category whose entries run
  int m_lastCategory = -1;  // the last category that was completed
  bool m_hasModule = false;
  std::string m_moduleName, m_moduleVersion, m_moduleDescription;
  uint32_t m_status = 0;
  std::string m_reason;
  bool m_crashed = false;
  WorkerCrash m_crash;
  std::vector<bool> m_done;
  std::vector<CategoryPart> m_parts;    // complete categories
  std::vector<CategoryPart> m_open;     // what each category has sent so far
  std::vector<CollectedCategory> m_childAnswer;
  // Announced records still to come, where they go, and their check.
  std::string* m_destination = nullptr;
  size_t m_destinationStart = 0;
  uint64_t m_bytesLeft = 0;
  uint32_t m_announced = 0;
  CRecordGrammarCheck m_grammar;
};
