// The parent's reading of a worker's channel: any bytes, in any parts, through the frame buffer
// and the rules of a collection's frames. Whatever the rules take must be whole: every completed
// category's records walk as many whole records as it counts, and so does a child's answer.
//
// Input: one byte that chooses the request (old style over every category or over a few, or new
// style), one that chooses the length of the parts the bytes arrive in, then the channel's bytes.
#include <string.h>

#include <string>

#include "FuzzInput.h"
#include "host/worker/CollectionFrames.h"
#include "host/worker/FrameBuffer.h"

namespace {

class CListener : public CCollectionFrameListener {
public:
  std::string CategoryName(uint32_t index) const override { return "category " + std::to_string(index); }
  void OnLog(const std::string& source, const std::string& text, int64_t) override { m_bytes += source.size() + text.size(); }
  void OnProgress(int, int, const std::string& text, const std::string& detail) override {
    m_bytes += text.size() + detail.size();
  }
  void OnNote(const std::string& text) override { m_bytes += text.size(); }
  void OnStepBegin(const WorkerStep& step) override { FUZZ_CHECK(step.kind != StepKind::kIdle); }
  void OnStepEnd(const WorkerStep& step, const StepEnd& end, uint32_t) override {
    FUZZ_CHECK(end.id == step.id);
  }

private:
  size_t m_bytes = 0;
};

void CheckWhole(const std::string& records, uint32_t count) {
  FUZZ_CHECK(WalkArchivedRecords(records, count, [](const ArchivedRecord&, size_t) {}, [](size_t) {}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  WorkerRequest request;
  request.newStyle = (data[0] & 0x80) != 0;
  request.mask = (data[0] & 0x40) != 0 ? 0x1FFF0000u : static_cast<uint32_t>(data[0] & 0x3F) << 16;
  uint8_t selector = data[1];
  data += 2;
  size -= 2;
  CListener listener;
  CCollectionFrames frames(request, listener);
  CFrameBuffer buffer(kWorkerBudget);
  bool broken = false;
  for (size_t at = 0; at < size && !broken;) {
    size_t part = PartLength(selector, size - at);
    selector = static_cast<uint8_t>(selector * 31 + 7);
    memcpy(buffer.Reserve(part), data + at, part);
    buffer.Commit(part);
    at += part;
    FrameView frame;
    for (;;) {
      CFrameBuffer::Outcome outcome = buffer.Take(&frame);
      if (outcome == CFrameBuffer::Outcome::kMore) break;
      if (outcome == CFrameBuffer::Outcome::kViolation) {
        FUZZ_CHECK(!buffer.Violation().empty());
        broken = true;
        break;
      }
      FUZZ_CHECK(frame.length <= MaxFramePayload(frame.type));
      if (!frames.Take(frame)) {
        FUZZ_CHECK(!frames.Violation().empty());
        broken = true;
        break;
      }
    }
  }
  for (uint32_t i = 0; i < kWorkerCategoryCount; ++i) {
    if (frames.Done()[i]) CheckWhole(frames.Parts()[i].records, frames.Parts()[i].count);
  }
  const WorkerStep* running = frames.Running();
  bool answerTaken = !broken && (running == nullptr || running->kind != StepKind::kNewStyle);
  if (answerTaken) {
    for (const CollectedCategory& category : frames.ChildAnswer()) CheckWhole(category.records, category.recordCount);
  }
  return 0;
}
