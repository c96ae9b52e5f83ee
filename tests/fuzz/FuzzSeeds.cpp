// Writes the fuzzers' seed corpus into FOLDER/<fuzzer>/: a worker's channel as a worker writes
// it (an old-style collection of every category, a new-style CHECK, a worker that crashes, and
// the frames the hostile test add-on forges), record trees in their archive form, and result
// archives of both versions, all made with the encoders the host itself uses.
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/output/ArchiveForm.h"
#include "host/output/LittleEndian.h"
#include "host/worker/WorkerProtocol.h"

namespace {

// Children are not nested in the bytes: they follow their parent directly, so a tree is Record
// calls joined parent first, and children must equal the number of direct children that follow.
// "Disk" with 1, then "Size" and a second "Disk" with 0 each, is two top records, the first owning
// "Size".
std::string Record(const std::string& name, const std::string& value, uint32_t attributes, uint32_t children) {
  std::string bytes;
  AppendArchiveString(&bytes, name);
  AppendArchiveString(&bytes, value);
  AppendLittleEndian32(&bytes, attributes);
  AppendLittleEndian32(&bytes, children);
  return bytes;
}

// Trees of every shape the grammar knows: leaves, nesting, and names of each string length form.
std::vector<std::pair<std::string, uint32_t>> Trees() {
  // Each number counts top records only: the first tree holds four records but counts as 1. The
  // empty tree pairs with 0, which the callers test before they send records.
  return {
      {Record("Operating system", "Test OS 1.0", 0x07000005, 3) + Record("Version", "1.0", 0, 0) +
           Record("Build", "42", 0, 0) + Record("Notes", "first line\r\nsecond line", 0, 0),
       1},
      {Record("Disk", "C:", 0, 1) + Record("Size", "100", 0, 0) + Record("Disk", "D:", 0, 0), 2},
      {Record(std::string(300, 'n'), std::string(1000, 'v'), 0, 0), 1},
      {Record("a", "", 0, 1) + Record("b", "", 0, 1) + Record("c", "", 0, 1) + Record("d", "", 0, 0), 1},
      {std::string(), 0},
  };
}

// The source goes into the payload before the text, the reverse of the parameters' order.
std::string Log(const std::string& text, const char* source = "VELDRASK") {
  return CFrameWriter().Long(1000).Text(source).Text(text).Frame(FrameType::kLog);
}

// One frame announces the category, the count of top records and the total size in bytes; the
// bytes follow in kRecords frames. Empty records give the announcement alone.
std::string Records(const std::string& records, uint32_t count, uint32_t category) {
  std::string frames =
      CFrameWriter().Word(category).Word(count).Long(static_cast<int64_t>(records.size())).Frame(FrameType::kEntryRecords);
  // Parts are cut by size alone, so a long record may begin in one frame and end in a later one.
  for (size_t at = 0; at < records.size(); at += kMaxRecordsPart) {
    frames += CFrameWriter().Bytes(records.substr(at, kMaxRecordsPart)).Frame(FrameType::kRecords);
  }
  return frames;
}

// A null culprit becomes kNone. The string is built from the length that EncodeCrashFrame returns,
// so zero bytes inside the frame are kept.
std::string Crash(uint32_t code, bool mainThread, const char* culprit) {
  WorkerCrash crash;
  crash.code = code;
  crash.threadId = 0x24;
  crash.mainThread = mainThread;
  crash.address = 0x10001234;
  crash.culpritKind = culprit != nullptr ? WorkerCrash::Culprit::kLibrary : WorkerCrash::Culprit::kNone;
  char frame[kCrashFrameSize];
  return std::string(frame, EncodeCrashFrame(crash, culprit, "sample.dll", frame));
}

// A worker's channel, step by step, with the ids counted as a worker counts them.
class CChannel {
public:
  // Each call takes a new id, and End reuses the latest one, so steps cannot nest: End must come
  // before the next Begin. A Begin without an End leaves the step open, as Crashed and Forgeries
  // need.
  void Begin(StepKind kind, uint32_t category = kNoCategory, const std::string& library = "",
             const std::string& entry = "", uint32_t classId = 0) {
    WorkerStep step;
    step.id = ++m_id;
    step.kind = kind;
    step.category = category;
    step.classId = classId;
    step.library = library;
    step.entry = entry;
    bytes += EncodeStepBegin(step);
  }
  void End(const std::string& outcome = "", const std::string& description = "") {
    StepEnd end;
    end.id = m_id;
    end.outcome = outcome;
    end.description = description;
    end.microseconds = 1234;
    end.recordMicroseconds = 56;
    bytes += EncodeStepEnd(end);
  }
  // INIT with a child's call, and the module's identity.
  void Start() {
    // INIT is sent as two steps with the child's step between them, because steps cannot nest. The
    // three take ids 1 to 3, so the first step after Start has id 4.
    Begin(StepKind::kInit);
    bytes += Log("  COMMAND : ZEP_CMD_INIT");
    End();
    Begin(StepKind::kChild, kNoCategory, "Z:\\kids\\kid.dll", "KID");
    bytes += Log("KID: INIT", "KID");
    End();
    Begin(StepKind::kInit);
    End();
    bytes += CFrameWriter().Text("VELDRASK").Text("3.0").Text("\x83\x56\x83\x58").Frame(FrameType::kModule);
  }
  // Call it last, after the kCollected frame: the closing kReleased frame has no payload and ends
  // the channel.
  void Release() {
    Begin(StepKind::kClear);
    End();
    Begin(StepKind::kFin);
    End();
    bytes += CFrameWriter().Frame(FrameType::kReleased);
  }

  // Public so that callers can append frames between Begin and End, which places them inside the
  // open step.
  std::string bytes;

private:
  uint32_t m_id = 0;
};

// An old-style collection of every category, one entry of each.
std::string OldStyle() {
  CChannel channel;
  channel.Start();
  channel.Begin(StepKind::kRegistration, kNoCategory, "Z:\\addons\\a.dll");
  channel.End();
  channel.Begin(StepKind::kRegistration, kNoCategory, "missing.dll");
  channel.End("load failed: Module not found. (code 126)");
  std::vector<std::pair<std::string, uint32_t>> trees = Trees();
  // The five trees are dealt out in turn: index 0 takes the first, index 4 the empty one, index 5
  // the first again. An entry with the empty tree sends no records frames and ends with "no data",
  // yet its category is still reported done.
  for (uint32_t c = 0; c < kWorkerCategoryCount; ++c) {
    channel.bytes += CFrameWriter().Word(14).Word(c + 1).Text("progress").Text("").Frame(FrameType::kProgress);
    channel.Begin(StepKind::kEntry, c, "Z:\\addons\\a.dll", "Get" + std::to_string(c));
    channel.bytes += Log("    RETURNED...");
    const auto& tree = trees[c % trees.size()];
    if (tree.second > 0) channel.bytes += Records(tree.first, tree.second, c);
    channel.End(tree.second > 0 ? "success" : "no data", "entry " + std::to_string(c));
    channel.bytes += CFrameWriter().Word(c).Frame(FrameType::kCategoryDone);
  }
  channel.bytes += CFrameWriter().Text("WMI: query of X did not finish within 10 ms").Frame(FrameType::kNote);
  channel.bytes += CFrameWriter().Word(0).Text("").Frame(FrameType::kCollected);
  channel.Release();
  return channel.bytes;
}

// The whole answer lies inside one kNewStyle step: a header frame for each tree, then its bytes in
// a single kRecords frame. Unlike Records this does not split them, as the largest tree has little
// more than 1,300 bytes of text. The categories share one name and class id.
std::string NewStyle() {
  CChannel channel;
  channel.Start();
  channel.Begin(StepKind::kNewStyle, kNoCategory, "", "HOSTKID", 0x80000100u);
  for (const auto& tree : Trees()) {
    if (tree.second == 0) continue;
    channel.bytes += CFrameWriter()
                         .Text("class 0x80000100")
                         .Word(0x80000100u)
                         .Word(0)
                         .Word(tree.second)
                         .Long(static_cast<int64_t>(tree.first.size()))
                         .Frame(FrameType::kChildCategory);
    channel.bytes += CFrameWriter().Bytes(tree.first).Frame(FrameType::kRecords);
  }
  channel.End("success");
  channel.bytes += CFrameWriter().Word(0).Text("").Frame(FrameType::kCollected);
  channel.Release();
  return channel.bytes;
}

// The channel stops at the crash frame: the entry's step never ends, and neither kCollected nor
// kReleased follows. The culprit is b.dll although the entry belongs to a.dll, and the crash is
// off the main thread.
std::string Crashed() {
  CChannel channel;
  channel.Start();
  channel.Begin(StepKind::kEntry, 0, "Z:\\addons\\a.dll", "GetOs");
  return channel.bytes + Crash(0xC0000005u, false, "Z:\\addons\\b.dll");
}

// What the hostile test add-on writes on the channel in the middle of its entry.
std::vector<std::string> Forgeries() {
  // Every forgery starts from the same valid prefix, which leaves the entry of category 5 open.
  CChannel channel;
  channel.Start();
  channel.Begin(StepKind::kEntry, 5, "Z:\\h.dll", "Hostile");
  const std::string& entry = channel.bytes;
  // Only a frame's head: its type, then a length 16 bytes short of 1 GiB, with no payload behind
  // it.
  std::string giant(8, '\0');
  StoreLittleEndian(&giant[0], static_cast<uint32_t>(FrameType::kRecords), 4);
  StoreLittleEndian(&giant[4], 0x3FFFFFF0u, 4);
  // Promises five children and none follows. The announced count and size still match the bytes,
  // so only reading the records themselves shows the gap.
  std::string open = Record("Open", "record", 0, 5);
  // In order: the collection declared over inside an open step, the giant head, bytes that form no
  // frame, the unfinished record, records and a done frame for category 0 while category 5 runs,
  // and a log line naming another entry ahead of a crash frame.
  return {entry + CFrameWriter().Word(0).Text("").Frame(FrameType::kCollected),
          entry + giant,
          entry + "HOSTILE BYTES\n",
          entry + Records(open, 1, 5),
          entry + Records(Record("Forged", "Windows", 0, 0), 1, 0) + CFrameWriter().Word(0).Frame(FrameType::kCategoryDone),
          entry + Log("  Entry Point : GhostEntry") + Crash(0xC0000005u, true, "Z:\\h.dll")};
}

// Both versions begin with the magic and hold the same trees. Version 1 has its number and the
// category count written by hand, and carries neither an identity nor entry rows.
std::string Archive(uint32_t version) {
  std::string bytes(kArchiveMagic, sizeof(kArchiveMagic));
  std::vector<std::pair<std::string, uint32_t>> trees = Trees();
  if (version == 2) {
    ResultIdentity identity;
    identity.machine = "vm";
    identity.collectedAt = "2026-12-24T08:33:36.446Z";
    identity.durationMicroseconds = 340000;
    identity.moduleName = "VELDRASK";
    identity.moduleVersion = "3.0";
    identity.hostVersion = "2.0";
    identity.codePage = 1252;
    AppendArchiveIdentity(&bytes, identity, static_cast<uint32_t>(trees.size()));
  } else {
    AppendLittleEndian32(&bytes, 1);
    AppendLittleEndian32(&bytes, static_cast<uint32_t>(trees.size()));
  }
  for (size_t i = 0; i < trees.size(); ++i) {
    CollectedCategory category;
    category.name = i == 2 ? "class 0x80000100" : "Category" + std::to_string(i);
    category.classId = 0x80010000u << i;
    category.recordCount = trees[i].second;
    category.records = trees[i].first;
    if (version == 2) {
      AppendArchivedCategory(category, &bytes);
    } else {
      // No byte length is written here, so where the records end follows only from the record
      // count and the child counts inside them.
      AppendArchiveString(&bytes, category.name);
      AppendLittleEndian32(&bytes, category.classId);
      AppendLittleEndian32(&bytes, category.recordCount);
      bytes += category.records;
    }
  }
  if (version == 2) {
    // This count must match the rows appended below: one that succeeded and one that crashed, with
    // -1 where the first has 1.
    AppendLittleEndian32(&bytes, 2);
    AppendArchivedEntry({"Windows", "a.dll", "GetOs", "Operating system", "success", 1, 0.5, 0.25}, &bytes);
    AppendArchivedEntry({"Disk", "a.dll", "GetDisks", "", "crashed: access violation (0xC0000005)", -1, 0, 0}, &bytes);
  }
  return bytes;
}

// The file is closed even after a short write, since fclose stands first in the condition. Its
// result counts too, because buffered bytes may fail only when they are flushed.
bool Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::string path = folder + "/" + name;
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  std::string root = argv[1];
  // The result is ignored so that an existing folder can be filled again; a folder that could not
  // be made shows when Write fails.
  mkdir(root.c_str(), 0777);
  bool ok = true;
  // The frames' fuzzer: the request byte (old style over every category; new style), the part byte.
  std::string frames = root + "/worker_frames";
  mkdir(frames.c_str(), 0777);
  // The explicit length 2 keeps the zero byte, which would otherwise end the string. A part byte
  // of 0 hands over the whole channel at once.
  ok = ok && Write(frames, "old-style", std::string("\x40\x00", 2) + OldStyle());
  // Part byte 7 gives a first part of 7 bytes; the selector then becomes 7 * 31 + 7 = 224, and 224
  // % 65 = 29 bytes follow, so frames arrive split.
  ok = ok && Write(frames, "old-style-parts", std::string("\x40\x07", 2) + OldStyle());
  ok = ok && Write(frames, "new-style", std::string("\x80\x00", 2) + NewStyle());
  ok = ok && Write(frames, "crashed", std::string("\x40\x00", 2) + Crashed());
  int n = 0;
  for (const std::string& forged : Forgeries()) {
    ok = ok && Write(frames, "forged-" + std::to_string(++n), std::string("\x40\x00", 2) + forged);
  }
  std::string records = root + "/archived_records";
  mkdir(records.c_str(), 0777);
  n = 0;
  // This fuzzer takes one leading byte, not two. The empty tree still makes a valid seed, of that
  // byte alone.
  for (const auto& tree : Trees()) ok = ok && Write(records, "tree-" + std::to_string(++n), std::string("\x00", 1) + tree.first);
  // A string of the longest length form (7 bytes), cut where the fuzzers' inputs end.
  ok = ok && Write(records, "long-string", std::string("\x00", 1) + Record("Long", std::string(70000, 'v'), 0, 0));
  std::string archives = root + "/result_archive";
  mkdir(archives.c_str(), 0777);
  // No leading byte here: the archive fuzzer gives its whole input to the parser.
  ok = ok && Write(archives, "version-2", Archive(2)) && Write(archives, "version-1", Archive(1));
  if (!ok) fprintf(stderr, "fuzz_seeds: cannot write the seeds into %s\n", root.c_str());
  return ok ? 0 : 1;
}
