/*
 * Runs Clipboard against in-memory FakeObject trees: copying objects into buffers, naming the
 * content, and pasting buffers onto following sibling slots, onto many targets, or into a
 * container under a child-count limit. The helper doubles record side effects: CountingClient
 * counts checkpoint calls and checks their timeout, and RecordingUndo collects transaction names.
 * The last test copies a parameter with its modulation children, captures a snapshot of their
 * values, and pastes that snapshot onto another parameter.
 */
#include "model/Clipboard.h"

#include <gtest/gtest.h>

#include "FakeObject.h"
#include "model/CheckpointClient.h"
#include "model/UndoManagerBase.h"

namespace Rivaze {
namespace {

using testing::FakeObject;
using Ptr = boost::intrusive_ptr<Object>;

// Asserts that every checkpoint asks for a 1000 ms timeout, counts the calls, and always reports
// success.
class CountingClient : public CheckpointClient {
 public:
  bool Checkpoint(unsigned timeoutMs) override {
    EXPECT_EQ(timeoutMs, 1000u);
    ++checkpoints;
    return true;
  }
  int checkpoints = 0;
};

// Keeps only the names of the transactions it is asked to begin; every other undo call does
// nothing.
class RecordingUndo : public UndoManagerBase {
 public:
  void BeginNewTransaction(const std::string& name) override { names.push_back(name); }
  void ClearUndoHistory() override {}
  bool CanUndo() const override { return false; }
  std::string GetUndoDescription() const override { return {}; }
  bool Undo() override { return false; }
  bool UndoCurrentTransaction() override { return false; }
  bool CanRedo() const override { return false; }
  std::string GetRedoDescription() const override { return {}; }
  bool Redo() override { return false; }
  void ClearFutureTransactions() override {}
  bool IsDirty() const override { return false; }
  void SetDirty() override {}
  std::vector<std::string> names;
};

// Reports the String type, which is what makes a "Name" child count as a string child for the
// display name.
class StringDescriptor : public DummyParameterDescriptor {
 public:
  ParameterType GetParameterType() const override { return String; }
};

// A bank of programs: a container of "Program" children holding states.
struct Bank {
  // The root's childType "Program" lets CreateChildObject append slots during pastes. Slots are
  // named "Slot 1" onward and hold "old0" onward, so Bank(3) starts as old0, old1, old2.
  explicit Bank(int programs) : root("Programs", "ProgramList") {
    root.childType = "Program";
    for (int i = 0; i < programs; ++i) {
      FakeObject* p = root.AddChild("Slot " + std::to_string(i + 1), "Program");
      p->state = "old" + std::to_string(i);
    }
  }
  // Returns nullptr past the last slot, because GetChild checks the range.
  FakeObject* At(int i) { return static_cast<FakeObject*>(root.GetChild(i)); }
  std::vector<std::string> States() {
    std::vector<std::string> s;
    for (int i = 0; i < root.GetNumChildren(); ++i) s.push_back(At(i)->state);
    return s;
  }
  FakeObject root;
};

// Overwrites the states of the first slots of source before copying them, so the clipboard's
// buffers are exactly the given strings in order; source needs at least as many slots as there are
// strings.
void CopyPrograms(Clipboard& clipboard, std::initializer_list<std::string> states, Bank& source) {
  std::vector<Ptr> objects;
  int i = 0;
  for (const auto& s : states) {
    source.At(i)->state = s;
    objects.emplace_back(source.At(i++));
  }
  EXPECT_TRUE(clipboard.CopyObjects(objects, nullptr, "program"));
}

TEST(Clipboard, CopyNamesAndFailures) {
  FakeObject op1("Op 1", "Operator"), op2("Op 2", "Operator"), other("Filter", "Filter");
  Clipboard clipboard(nullptr);
  ASSERT_TRUE(clipboard.CopyObjects({Ptr(&op1), Ptr(&op2)}, nullptr, "op"));
  EXPECT_EQ(clipboard.GetContentDisplayName(), "Operators");
  // Objects of different types cannot be copied together.
  EXPECT_FALSE(clipboard.CopyObjects({Ptr(&op1), Ptr(&other)}, "Mixed", "op"));
  EXPECT_EQ(clipboard.GetNumBuffers(), 2u) << "a failed copy keeps the previous content";
  op1.failWrites = true;
  EXPECT_FALSE(clipboard.CopyObject(Ptr(&op1), "op"));
  EXPECT_EQ(clipboard.GetContentDisplayName(), "Operators");

  // The display name comes from a string child called "Name" when there is one.
  FakeObject program("Slot 2", "Program");
  StringDescriptor text;
  FakeObject* name = program.AddChild("Name");
  name->descriptor = &text;
  name->value = ParameterValue::FromString("Init");
  ASSERT_TRUE(clipboard.CopyObject(Ptr(&program), "program"));
  EXPECT_EQ(clipboard.GetContentDisplayName(), "Init");
  EXPECT_EQ(clipboard.GetContentTypeName(), "Program");
  EXPECT_TRUE(clipboard.CanPaste(Ptr(&program), "program"));
  EXPECT_FALSE(clipboard.CanPaste(Ptr(&program), "programs")) << "the kind must match exactly";
  // A clipboard that has copied nothing has nothing to paste.
  EXPECT_FALSE(Clipboard(nullptr).CanPaste(Ptr(&program), "program"));
}

TEST(Clipboard, PasteIntoFollowingSiblings) {
  CountingClient client;
  Bank source(3);
  Clipboard clipboard(&client);
  CopyPrograms(clipboard, {"A", "B", "C"}, source);

  Bank bank(2);
  // Three buffers pasted from slot 0 of a two-slot bank overwrite slots 0 and 1 and create a third
  // child.
  ASSERT_TRUE(clipboard.PasteToObjects({Ptr(bank.At(0))}, false, nullptr, 0));
  EXPECT_EQ(bank.States(), (std::vector<std::string>{"A", "B", "C"}))
      << "the third child is created";
  EXPECT_EQ(client.checkpoints, 2) << "one checkpoint per sibling written";

  Bank full(7);
  // Starting at slot 6 of 7 with limit 8: slot 6 gets A, a new slot 7 gets B, and C has no room,
  // which leaves 8 children.
  ASSERT_TRUE(clipboard.PasteToObjects({Ptr(full.At(6))}, false, nullptr, 8));
  EXPECT_EQ(full.root.GetNumChildren(), 8);
  EXPECT_EQ(full.At(6)->state, "A");
  EXPECT_EQ(full.At(7)->state, "B") << "buffer 2 is dropped at the limit";
}

TEST(Clipboard, OneBufferOntoManyTargets) {
  Bank source(1);
  Clipboard clipboard(nullptr);
  CopyPrograms(clipboard, {"X"}, source);
  Bank bank(5);
  // The single buffer goes to every target; slot 2 is not a target and keeps old2.
  ASSERT_TRUE(clipboard.PasteToObjects(
      {Ptr(bank.At(0)), Ptr(bank.At(1)), Ptr(bank.At(3)), Ptr(bank.At(4))}, false, nullptr, 0));
  EXPECT_EQ(bank.States(), (std::vector<std::string>{"X", "X", "old2", "X", "X"}));
}

TEST(Clipboard, PasteIntoAContainer) {
  CountingClient client;
  Bank source(2);
  Clipboard clipboard(&client);
  CopyPrograms(clipboard, {"P", "Q"}, source);
  Bank bank(3);
  RecordingUndo undo;
  bank.root.undoManager = &undo;
  // Pasting into the container appends after its three existing children, which gives five.
  ASSERT_TRUE(clipboard.PasteToObjects({Ptr(&bank.root)}, true, nullptr, 0));
  EXPECT_EQ(bank.States(), (std::vector<std::string>{"old0", "old1", "old2", "P", "Q"}));
  EXPECT_EQ(undo.names, (std::vector<std::string>{"Paste Program 'Programs' to 'Programs'"}));

  ASSERT_TRUE(clipboard.PasteToObjects({Ptr(&bank.root)}, false, nullptr, 5))
      << "limit reached: nothing, true";
  EXPECT_EQ(bank.root.GetNumChildren(), 5);
  // Limit 6 with 5 children leaves room for only one of the two buffers.
  ASSERT_TRUE(clipboard.PasteToObjects({Ptr(&bank.root)}, false, nullptr, 6));
  EXPECT_EQ(bank.root.GetNumChildren(), 6) << "only as many as the limit allows";

  FakeObject wrong("Effects", "EffectList");
  wrong.childType = "Effect";
  // A container whose child type is Effect cannot take Program buffers, and an empty target list
  // is refused.
  EXPECT_FALSE(clipboard.PasteToObjects({Ptr(&wrong)}, false, nullptr, 0));
  EXPECT_FALSE(clipboard.PasteToObjects({}, false, nullptr, 0));
}

TEST(Clipboard, DefaultTransactionName) {
  FakeObject program("Slot 1", "Program");
  StringDescriptor text;
  FakeObject* name = program.AddChild("Name");
  name->descriptor = &text;
  name->value = ParameterValue::FromString("Init");
  Clipboard clipboard(nullptr);
  ASSERT_TRUE(clipboard.CopyObject(Ptr(&program), "program"));

  FakeObject target("Slot 2", "Program");
  RecordingUndo undo;
  target.undoManager = &undo;
  // The default name is built from the content's display name, Init, and the target's name, while
  // a given name such as "Mine" is used unchanged.
  ASSERT_TRUE(clipboard.PasteToObjects({Ptr(&target)}, true, nullptr, 0));
  ASSERT_TRUE(clipboard.PasteToObjects({Ptr(&target)}, true, "Mine", 0));
  EXPECT_EQ(undo.names, (std::vector<std::string>{"Paste Program 'Init' to 'Slot 2'", "Mine"}));
}

// A parameter with modulation children, each holding the three named values.
struct Parameter {
  // Modulation m is seeded from base m*10, so its Source, Intensity and Intensity Mod Source hold
  // 1, 2, 3 for m = 0 and 11, 12, 13 for m = 1.
  explicit Parameter(int modulations) : object("Cutoff", "Parameter") {
    object.childType = "Modulation";
    for (int m = 0; m < modulations; ++m) AddModulation(m * 10);
  }
  void AddModulation(int base) {
    FakeObject* mod = object.AddChild("Mod", "Modulation");
    mod->AddChild("Source")->value = ParameterValue::FromInt32(base + 1);
    mod->AddChild("Intensity")->value = ParameterValue::FromInt32(base + 2);
    mod->AddChild("Intensity Mod Source")->value = ParameterValue::FromInt32(base + 3);
  }
  FakeObject object;
};

TEST(Clipboard, ParameterValuesAndModulations) {
  Parameter from(2);
  from.object.value = ParameterValue::FromFloat(0.25f);
  Clipboard clipboard(nullptr);
  EXPECT_FALSE(clipboard.CaptureParameterValues({Ptr(&from.object)}))
      << "needs exactly one copied buffer";
  ASSERT_TRUE(clipboard.CopyObject(Ptr(&from.object), "param"));
  ASSERT_TRUE(clipboard.CaptureParameterValues({Ptr(&from.object)}));

  Parameter to(1);
  // Creating modulations is the object's job; the fake adds bare ones, so give it full ones.
  to.AddModulation(100);
  // The second modulation of to, seeded 101 to 103, takes the values of the source's second
  // modulation, so its Intensity becomes 12.
  ASSERT_TRUE(clipboard.PasteParameterValues({Ptr(&to.object)}));
  EXPECT_FLOAT_EQ(to.object.value.ToFloat(), 0.25f);
  EXPECT_EQ(to.object.GetChild(1)->FindChildByName("Intensity")->GetValue().ToInt32(), 12);
  EXPECT_FALSE(clipboard.PasteParameterValues({Ptr(&to.object), Ptr(&to.object)}))
      << "snapshot count differs";

  Parameter broken(0);
  broken.object.AddChild("Mod", "Modulation");  // lacks the three named children
  // Capture fails when a modulation lacks the named value children it reads.
  EXPECT_FALSE(clipboard.CaptureParameterValues({Ptr(&broken.object)}));
}

}  // namespace
}  // namespace Rivaze
