// FIN, INIT and CLEAR that a child sends back to the module while the module calls it, from every
// walk of the child list: refused with ZEP_STATUS_NOT_EXECUTED and a line naming the child, so
// that nothing is unloaded or destroyed under the loop; the walk goes on with the next child and
// the module stays usable. Real child libraries, loaded by the real module in this process.
#include <stdio.h>

#include "ChildFixture.h"
#include "ChildTargetTest.h"

namespace {

struct Step {
  uint32_t command;
  std::string target;
  std::string data;
};

const char* CommandName(uint32_t command) {
  switch (command) {
    case ZEP_CMD_INIT: return "ZEP_CMD_INIT";
    case ZEP_CMD_FIN: return "ZEP_CMD_FIN";
    default: return "ZEP_CMD_VELDRASK_CLEAR";
  }
}

std::string Reentered(uint32_t command, int result) {
  char line[64];
  snprintf(line, sizeof(line), FIXTURE_REENTERED_FORMAT, static_cast<unsigned>(command), result);
  return line;
}

class Reentry : public ChildTargetTest {
protected:
  int Run(const Step& step) { return Command(step.command, step.target, step.data); }

  // Every command that name sent back was refused: its result 3 in the child's journal, and
  // right after the module's command line the refusal that names the child.
  void ExpectRefusedFrom(const std::string& name) {
    const uint32_t sent[] = {ZEP_CMD_FIN, ZEP_CMD_INIT, ZEP_CMD_VELDRASK_CLEAR};
    std::vector<std::string> journal;
    for (const std::string& line : LinesFrom(name)) {
      if (line.compare(0, 5, "sent ") == 0) journal.push_back(line);
    }
    ASSERT_GE(journal.size(), 3u) << RecordingParent::Dump();
    for (size_t i = 0; i < journal.size(); ++i) {
      EXPECT_EQ(journal[i], Reentered(sent[i % 3], ZEP_STATUS_NOT_EXECUTED));
    }
    const std::vector<std::string>& lines = RecordingParent::Lines();
    for (uint32_t command : sent) {
      SCOPED_TRACE(CommandName(command));
      const std::string refusal =
          std::string("  ERROR : ") + CommandName(command) + " REFUSED WHILE COMMAND TARGET (" + name + ") RUNS";
      int count = 0;
      for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] != refusal) continue;
        EXPECT_EQ(lines[i - 1], std::string("  COMMAND : ") + CommandName(command));
        EXPECT_EQ(RecordingParent::Sources()[i], "VELDRASK");
        ++count;
      }
      EXPECT_EQ(count, static_cast<int>(journal.size() / 3)) << "one refusal for every command sent";
    }
  }
};

TEST_F(Reentry, CommandsThatDestroyTheListAreRefusedInEveryWalk) {
  struct Case {
    const char* label;
    const char* name;
    const char* file;
    std::vector<Step> before;  // not looked at
    Step step;                 // the child sends FIN, INIT and CLEAR back during it
    int result;
  } cases[] = {
      {"INIT sent to the child by the class-id run", "REINIT", "child_reenter_init.dll", {}, {ZEP_CMD_INIT, "VELDRASK", ""}, 0},
      {"a class-id query", "REQUERY", "child_reenter_query.dll", {}, {ZEP_CMD_INIT, "VELDRASK", ""}, 0},
      {"FIN sent to the child by the class-id run", "REFIN", "child_reenter_fin.dll", {}, {ZEP_CMD_INIT, "VELDRASK", ""}, 0},
      {"the parent entry installed by the class-id run", "REENTRY", "child_reenter_entry.dll", {},
       {ZEP_CMD_INIT, "VELDRASK", ""}, 0},
      {"CLEAR's FIN to the loaded children", "REFIN", "child_reenter_fin.dll",
       {{ZEP_CMD_INIT, "VELDRASK", ""}, {ZEP_CMD_LOAD_ALL, "VELDRASK", ""}},
       {ZEP_CMD_VELDRASK_CLEAR, "VELDRASK", ""}, 0},
      {"LOAD_ALL installing the parent entry", "REENTRY", "child_reenter_entry.dll", {{ZEP_CMD_INIT, "VELDRASK", ""}},
       {ZEP_CMD_LOAD_ALL, "VELDRASK", ""}, 0},
      {"LOAD installing the parent entry", "REENTRY", "child_reenter_entry.dll", {{ZEP_CMD_INIT, "VELDRASK", ""}},
       {ZEP_CMD_LOAD, "VELDRASK", "REENTRY"}, 0},
      {"a record passed down to the child", "RERECORD", "child_reenter_record.dll",
       {{ZEP_CMD_INIT, "VELDRASK", ""}, {ZEP_CMD_LOAD, "VELDRASK", "RERECORD"}}, {ZEP_CMD_GET_VERSION, "RERECORD", ""}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The sound child comes after the re-entering one (the registry lists values by name): the
    // walk must go on to it.
    Register({{c.name, c.file}, {"ZZ", "child_zz.dll"}});
    for (const Step& step : c.before) Run(step);
    RecordingParent::Reset();
    EXPECT_EQ(Run(c.step), c.result);
    ExpectRefusedFrom(c.name);
    EXPECT_EQ(Status(), 0u) << "the refused INIT and FIN left the status value alone";
    CCommandPacket children;
    EXPECT_EQ(Command(ZEP_CMD_ENUM_CHILD, "VELDRASK", "", &children), 0) << "the list is still there";
    EXPECT_EQ(children.value, 2u);

    RecordingParent::Reset();
    EXPECT_EQ(Command(ZEP_CMD_FIN), 0);
    EXPECT_FALSE(IsLoaded(c.file));
    EXPECT_FALSE(IsLoaded("child_zz.dll"));
    EXPECT_EQ(Command(ZEP_CMD_FIN), ZEP_STATUS_NOT_INITIALIZED) << "the outer FIN destroyed the list";
    EXPECT_EQ(Command(ZEP_CMD_INIT), 0) << "the module initialises again";
    EXPECT_EQ(Command(ZEP_CMD_FIN), 0);
    EXPECT_FALSE(IsLoaded(c.file));
  }
}

// INIT's class-id run goes on past a child that sent FIN, and enumerates the children after it.
TEST_F(Reentry, TheClassIdRunGoesOnAfterARefusedFin) {
  Register({{"REINIT", "child_reenter_init.dll"}, {"ZZ", "child_zz.dll"}});
  EXPECT_EQ(Command(ZEP_CMD_INIT), 0);
  int refused = RecordingParent::Find("  ERROR : ZEP_CMD_FIN REFUSED WHILE COMMAND TARGET (REINIT) RUNS");
  ASSERT_NE(refused, -1) << RecordingParent::Dump();
  EXPECT_NE(RecordingParent::Find("  COMMAND TARGET = ZZ", static_cast<size_t>(refused)), -1);
  EXPECT_NE(RecordingParent::Find("    SUCCESS : CLASS ID = 0x00000901", static_cast<size_t>(refused)), -1);
  EXPECT_FALSE(IsLoaded("child_reenter_init.dll"));
  EXPECT_FALSE(IsLoaded("child_zz.dll"));
}

// A child that answers CLEAR's FIN with a CLEAR of its own: one refused CLEAR, not a recursion
// that ends in a stack overflow; CLEAR still unloads every child.
TEST_F(Reentry, ClearsFinBroadcastDoesNotRecurse) {
  Register({{"REFIN", "child_reenter_fin.dll"}});
  InitQuietly();
  ASSERT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", "REFIN"), 0);
  ASSERT_TRUE(IsLoaded("child_reenter_fin.dll"));
  RecordingParent::Reset();
  EXPECT_EQ(Command(ZEP_CMD_VELDRASK_CLEAR), 0);
  int clears = 0;
  for (const std::string& line : RecordingParent::Lines()) clears += line == "  COMMAND : ZEP_CMD_VELDRASK_CLEAR";
  EXPECT_EQ(clears, 2) << "the CLEAR sent and the child's own";
  EXPECT_FALSE(IsLoaded("child_reenter_fin.dll"));
  EXPECT_EQ(Command(ZEP_CMD_VELDRASK_CLEAR), 0) << "outside a walk CLEAR is carried out";
}

}  // namespace
