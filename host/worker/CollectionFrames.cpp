/*
 * Checks the stream of frames from a collecting worker against a state machine and stores the
 * records it accepts. Take dispatches each frame to a handler that parses it, compares it with the
 * phase, the running step and the open category, and only then changes that state. Records arrive
 * in two parts: a heading handled by ExpectRecords sets the destination and the byte count, and
 * TakeRecords fills it until the count is used up. A finished category moves from m_open to
 * m_parts. The first violation is final: its text stays in m_violation and later frames are
 * refused.
 */
#include "host/worker/CollectionFrames.h"

#include <new>
#include <stdexcept>

namespace {

// The smallest record: two empty strings, the attributes and the number of children.
const uint64_t kSmallestRecord = 1 + 1 + 4 + 4;

}  // namespace

// The request and the listener are held by reference and must outlive this object. The three
// vectors get their full size here, so handlers can index them by category without growing them.
CCollectionFrames::CCollectionFrames(const WorkerRequest& request, CCollectionFrameListener& listener)
    : m_request(request),
      m_listener(listener),
      m_done(kWorkerCategoryCount, false),
      m_parts(kWorkerCategoryCount),
      m_open(kWorkerCategoryCount) {}

// The index may come straight from a frame, so one outside the table is shown as a number and the
// listener is not asked for it.
std::string CCollectionFrames::CategoryText(uint32_t index) const {
  return index < kWorkerCategoryCount ? m_listener.CategoryName(index) : "category " + std::to_string(index);
}

// Returns false so that handlers can write "return Fail(...)". The text must not be empty, because
// Take recognizes an earlier violation by it.
bool CCollectionFrames::Fail(const std::string& what) {
  m_violation = what;
  return false;
}

std::string CCollectionFrames::StepText() const {
  std::string text = std::string("the ") + StepKindName(m_step.kind);
  if (!m_step.library.empty()) text += " " + m_step.library;
  if (!m_step.entry.empty()) text += " " + m_step.entry;
  return text;
}

// In the cases below, break means that the payload did not parse and leads to the message at the
// end; return means that the frame has been dealt with.
bool CCollectionFrames::Take(const FrameView& frame) {
  if (!m_violation.empty()) return false;
  if (m_crashed) return Fail("a " + FrameTypeName(frame.type) + " after the crash frame");
  if (m_phase == Phase::kReleased) return Fail("a " + FrameTypeName(frame.type) + " after the released frame");
  CFrameReader in(frame.payload, frame.length);
  switch (static_cast<FrameType>(frame.type)) {
    case FrameType::kLog: {
      int64_t at = 0;
      std::string source, text;
      in.Long(&at);
      in.Text(&source);
      in.Text(&text);
      // The reads above go unchecked one by one; Done() judges them together, before anything
      // reaches the listener.
      if (!in.Done()) break;
      m_listener.OnLog(source, text, at);
      return true;
    }
    case FrameType::kProgress: {
      uint32_t total = 0, step = 0;
      std::string text, detail;
      in.Word(&total);
      in.Word(&step);
      in.Text(&text);
      in.Text(&detail);
      if (!in.Done()) break;
      // The words travel unsigned; the casts give back negative values, so 0xFFFFFFFF arrives as
      // -1.
      m_listener.OnProgress(static_cast<int32_t>(total), static_cast<int32_t>(step), text, detail);
      return true;
    }
    case FrameType::kNote: {
      std::string text;
      in.Text(&text);
      if (!in.Done()) break;
      m_listener.OnNote(text);
      return true;
    }
    case FrameType::kModule:
      if (m_hasModule) return Fail("a second module frame");
      if (Collected()) return Fail("a module frame after the collected frame");
      // The texts go straight into the members, but HasModule() stays false unless all three
      // parse.
      in.Text(&m_moduleName);
      in.Text(&m_moduleVersion);
      in.Text(&m_moduleDescription);
      if (!in.Done()) break;
      m_hasModule = true;
      return true;
    case FrameType::kStepBegin: return TakeStepBegin(frame);
    case FrameType::kStepEnd: return TakeStepEnd(frame);
    case FrameType::kEntryRecords: return TakeEntryRecords(frame);
    case FrameType::kChildCategory: return TakeChildCategory(frame);
    case FrameType::kRecords: return TakeRecords(frame);
    case FrameType::kCategoryDone: return TakeCategoryDone(frame);
    case FrameType::kCollected: return TakeCollected(frame);
    case FrameType::kReleased:
      // The collected frame must have come and no step may still be running.
      if (m_phase != Phase::kReleasing || m_stepOpen) return Fail("a released frame before the end of FIN");
      if (frame.length != 0) break;
      m_phase = Phase::kReleased;
      return true;
    case FrameType::kCrash:
      // A crash may come in any phase before the release, also in the middle of a step. That step
      // stays open, so Running() still names the one that was under way.
      if (!DecodeCrash(frame.payload, frame.length, &m_crash)) break;
      m_crashed = true;
      return true;
    case FrameType::kCheckStep:
    case FrameType::kCheckDone:
      return Fail("a " + FrameTypeName(frame.type) + " in a collection");
  }
  // Type values that no case names also end up here, as the switch has no default.
  return Fail("a malformed " + FrameTypeName(frame.type));
}

// Decides by the current state alone and changes nothing; TakeStepBegin applies the step after a
// yes. On a no, *why holds the end of the sentence for the message.
bool CCollectionFrames::StepMayBegin(const WorkerStep& step, std::string* why) const {
  if (m_stepOpen) {
    *why = "while " + StepText() + " runs";
    return false;
  }
  // Ids have no gaps and no repeats: after step 4 only step 5 may begin. m_step keeps its id after
  // its end for this comparison.
  if (step.id != m_step.id + 1) {
    *why = "numbered " + std::to_string(step.id) + " after step " + std::to_string(m_step.id);
    return false;
  }
  bool beforeCheckEnd = m_phase == Phase::kInit || m_phase == Phase::kChecking;
  switch (step.kind) {
    case StepKind::kInit:
    case StepKind::kChild:
      // The phase leaves kInit with the first registration, entry, new-style call or completed
      // category, and after that INIT and its children are over.
      if (m_phase == Phase::kInit) return true;
      *why = "after INIT";
      return false;
    case StepKind::kRegistration:
      // Both category numbers are still -1 only while no entry has begun and no category has been
      // completed, so registrations come before all entries.
      if (!m_request.newStyle && beforeCheckEnd && m_openCategory < 0 && m_lastCategory < 0) return true;
      *why = "out of its place";
      return false;
    case StepKind::kEntry:
      if (m_request.newStyle || !beforeCheckEnd) {
        *why = "out of its place";
      } else if (!MaskSelects(m_request.mask, step.category) || m_done[step.category]) {
        *why = "for " + CategoryText(step.category) + ", which is not being collected";
      } else if (m_openCategory >= 0 ? static_cast<int>(step.category) != m_openCategory
                                     : static_cast<int>(step.category) <= m_lastCategory) {
        *why = "for " + CategoryText(step.category) + " out of the categories' order";
      } else {
        return true;
      }
      return false;
    case StepKind::kNewStyle:
      if (m_request.newStyle && beforeCheckEnd && !m_newStyleDone) return true;
      *why = "out of its place";
      return false;
    case StepKind::kClear:
      // CLEAR is optional, but it cannot come twice or after FIN.
      if (m_phase == Phase::kReleasing && !m_clearDone && !m_finDone) return true;
      *why = "out of its place";
      return false;
    case StepKind::kFin:
      if (m_phase == Phase::kReleasing && !m_finDone) return true;
      *why = "out of its place";
      return false;
    case StepKind::kIdle:
      // Idle is no step that a worker may announce, so it shares the answer for unknown kinds.
      break;
  }
  *why = "of no kind";
  return false;
}

bool CCollectionFrames::TakeStepBegin(const FrameView& frame) {
  WorkerStep step;
  if (!DecodeStepBegin(frame.payload, frame.length, &step)) return Fail("a malformed " + FrameTypeName(frame.type));
  std::string why;
  if (!StepMayBegin(step, &why)) {
    return Fail(std::string("a step begin of the ") + StepKindName(step.kind) + " " + why);
  }
  // From here on the step is accepted. Its record counters start afresh, while m_open keeps what
  // earlier entries of the same category have sent.
  m_step = step;
  m_stepOpen = true;
  m_stepSentRecords = false;
  m_stepRecords = 0;
  if (step.kind == StepKind::kRegistration || step.kind == StepKind::kEntry || step.kind == StepKind::kNewStyle) {
    m_phase = Phase::kChecking;
  }
  // Stays set after the step ends, so that further entries can add to the category until its end
  // frame comes.
  if (step.kind == StepKind::kEntry) m_openCategory = static_cast<int>(step.category);
  m_listener.OnStepBegin(m_step);
  return true;
}

bool CCollectionFrames::TakeStepEnd(const FrameView& frame) {
  StepEnd end;
  if (!DecodeStepEnd(frame.payload, frame.length, &end)) return Fail("a malformed " + FrameTypeName(frame.type));
  if (!m_stepOpen || end.id != m_step.id) {
    return Fail("a step end of step " + std::to_string(end.id) + (m_stepOpen ? " while " + StepText() + " runs"
                                                                              : " while no step runs"));
  }
  // Ending the step with bytes outstanding would let a later step's records complete this heading.
  if (m_bytesLeft > 0) return Fail("the end of " + StepText() + " before all its records came");
  // Only the flag is cleared: m_step itself is still needed for the listener, for LastStepId() and
  // for the next id.
  m_stepOpen = false;
  if (m_step.kind == StepKind::kNewStyle) m_newStyleDone = true;
  if (m_step.kind == StepKind::kClear) m_clearDone = true;
  if (m_step.kind == StepKind::kFin) m_finDone = true;
  m_listener.OnStepEnd(m_step, end, m_stepRecords);
  return true;
}

// Called by both kinds of heading; TakeRecords then works from the members set here.
bool CCollectionFrames::ExpectRecords(std::string* destination, uint32_t count, uint64_t bytes) {
  // Rejects impossible announcements before memory is reserved. A record takes at least 1 + 1 + 4
  // + 4 = 10 bytes, so 3 records in 29 bytes fail (29 / 10 = 2) and 3 in 30 pass. Count and bytes
  // must be zero together, and the budget bounds what one heading can make the host reserve.
  if ((count == 0) != (bytes == 0) || bytes / kSmallestRecord < count || bytes > kWorkerBudget) {
    return Fail("records of " + StepText() + " announced as " + std::to_string(count) + " in " +
                std::to_string(bytes) + " bytes");
  }
  try {
    // Reserving the whole size now turns a lack of memory into a violation at the heading, before
    // any record is taken.
    destination->reserve(destination->size() + static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return Fail("records of " + StepText() + " larger than the host's memory");
  } catch (const std::length_error&) {
    return Fail("records of " + StepText() + " larger than the host's memory");
  }
  m_destination = destination;
  // The category may already hold records of earlier entries; the grammar check must begin where
  // the new ones do.
  m_destinationStart = destination->size();
  m_bytesLeft = bytes;
  m_announced = count;
  m_grammar.Reset();
  m_stepSentRecords = true;
  return true;
}

bool CCollectionFrames::TakeEntryRecords(const FrameView& frame) {
  CFrameReader in(frame.payload, frame.length);
  uint32_t category = 0, count = 0;
  int64_t bytes = 0;
  in.Word(&category);
  in.Word(&count);
  in.Long(&bytes);
  if (!in.Done()) return Fail("a malformed " + FrameTypeName(frame.type));
  if (!m_stepOpen || m_step.kind != StepKind::kEntry) {
    return Fail("records of " + CategoryText(category) + (m_stepOpen ? " while " + StepText() + " runs"
                                                                      : " while no entry runs"));
  }
  // The category has to be that of the running entry, which StepMayBegin has already checked, so
  // it can serve as an index below.
  if (category != m_step.category) return Fail("records of " + CategoryText(category) + " from " + StepText());
  // One heading for each entry, even when it announced no records.
  if (m_stepSentRecords) return Fail("a second heading of records from " + StepText());
  return ExpectRecords(&m_open[category].records, count, static_cast<uint64_t>(bytes));
}

bool CCollectionFrames::TakeChildCategory(const FrameView& frame) {
  CFrameReader in(frame.payload, frame.length);
  CollectedCategory category;
  uint32_t flags = 0;
  int64_t bytes = 0;
  in.Text(&category.name);
  in.Word(&category.classId);
  in.Word(&flags);
  in.Word(&category.recordCount);
  in.Long(&bytes);
  if (!in.Done()) return Fail("a malformed " + FrameTypeName(frame.type));
  if (!m_stepOpen || m_step.kind != StepKind::kNewStyle) {
    return Fail(std::string("a child's answer while ") + (m_stepOpen ? StepText() + " runs" : "no child runs"));
  }
  // Unlike an entry, a child may send many headings, one after the other. The wait also protects
  // m_destination, which points into the last element of m_childAnswer: another push_back could
  // move that element while its records are still coming.
  if (m_bytesLeft > 0) return Fail("a child's category before all records of the one before came");
  // Only the lowest bit is read; the others are ignored.
  category.linked = (flags & 1u) != 0;
  uint32_t count = category.recordCount;
  try {
    m_childAnswer.push_back(std::move(category));
  } catch (const std::bad_alloc&) {
    return Fail("a child's answer larger than the host's memory");
  }
  m_stepSentRecords = true;
  // An empty category is complete with its heading, so nothing is set up for records to follow.
  return count == 0 && bytes == 0 ? true : ExpectRecords(&m_childAnswer.back().records, count, static_cast<uint64_t>(bytes));
}

// Takes the next piece of the announced bytes. Pieces may cut a record anywhere: 2 records in 40
// bytes may come as 25 and 15, leaving 15 and then 0, and only the last piece brings the final
// check.
bool CCollectionFrames::TakeRecords(const FrameView& frame) {
  // Without an open heading m_bytesLeft is 0 and any length is too long, so m_destination is not
  // used while it is null.
  if (frame.length == 0 || frame.length > m_bytesLeft) {
    return Fail(m_bytesLeft == 0 ? "records that no heading announced" : "more records than their heading announced");
  }
  try {
    m_destination->append(frame.payload, frame.length);
  } catch (const std::bad_alloc&) {
    return Fail("records of " + StepText() + " larger than the host's memory");
  }
  m_bytesLeft -= frame.length;
  // The check is given everything since the heading, not just the new piece, because a string or
  // record may have begun in an earlier frame.
  if (!m_grammar.Take(m_destination->data() + m_destinationStart, m_destination->size() - m_destinationStart)) {
    return Fail("records of " + StepText() + " that hold a string longer than any string can be");
  }
  if (m_bytesLeft > 0) return true;
  if (!m_grammar.Whole() || m_grammar.TopRecords() != m_announced) {
    return Fail("records of " + StepText() + " that are not " + std::to_string(m_announced) +
                " whole records (" + std::to_string(m_grammar.TopRecords()) + " whole top records" +
                (m_grammar.Whole() ? ")" : ", the last cut short)"));
  }
  // Counted only once the whole batch has passed, so neither total includes records that were cut
  // short.
  m_stepRecords += m_announced;
  if (m_step.kind == StepKind::kEntry) m_open[m_step.category].count += m_announced;
  m_destination = nullptr;
  return true;
}

// Comes between steps and closes a category, including one that no entry has opened, as long as it
// is next in order.
bool CCollectionFrames::TakeCategoryDone(const FrameView& frame) {
  CFrameReader in(frame.payload, frame.length);
  uint32_t category = 0;
  in.Word(&category);
  if (!in.Done()) return Fail("a malformed " + FrameTypeName(frame.type));
  std::string what = "the end of " + CategoryText(category);
  if (m_stepOpen) return Fail(what + " while " + StepText() + " runs");
  if (m_request.newStyle || Collected() || !MaskSelects(m_request.mask, category) || m_done[category]) {
    return Fail(what + ", which is not being collected");
  }
  if (m_openCategory >= 0 ? static_cast<int>(category) != m_openCategory
                          : static_cast<int>(category) <= m_lastCategory) {
    return Fail(what + " out of the categories' order");
  }
  m_done[category] = true;
  // Parts() gets the records only now, so a category that was broken off does not appear there as
  // if it were complete.
  m_parts[category] = std::move(m_open[category]);
  m_open[category] = CategoryPart();
  m_openCategory = -1;
  m_lastCategory = static_cast<int>(category);
  // A category may end without any step having run for it, so the phase is moved on here as well,
  // which rules out a late INIT.
  m_phase = Phase::kChecking;
  return true;
}

bool CCollectionFrames::TakeCollected(const FrameView& frame) {
  CFrameReader in(frame.payload, frame.length);
  in.Word(&m_status);
  in.Text(&m_reason);
  if (!in.Done()) return Fail("a malformed " + FrameTypeName(frame.type));
  if (Collected()) return Fail("a second collected frame");
  if (m_stepOpen) return Fail("a collected frame while " + StepText() + " runs");
  // Status 0 claims a full collection, so each selected category must have ended. With another
  // status the worker may stop early, and a new-style request has no category ends to wait for.
  if (m_status == 0 && !m_request.newStyle) {
    for (uint32_t i = 0; i < kWorkerCategoryCount; ++i) {
      if (MaskSelects(m_request.mask, i) && !m_done[i]) {
        return Fail("a collected frame before the end of " + CategoryText(i));
      }
    }
  }
  // From here Collected() is true: CLEAR and FIN may begin, and entries, registrations and
  // category ends are refused.
  m_phase = Phase::kReleasing;
  return true;
}
