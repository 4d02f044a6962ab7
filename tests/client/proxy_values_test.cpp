#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ProxyTestSupport.h"

namespace Rivaze::testing {
namespace {

constexpr char kSlot[] = "|Velorin|Set List Slot";

using ProxyValues = ProxyFixture;

struct ValuesSent {
  const char* name;
  std::vector<std::int32_t> values;
  int requests;
};

// Each case on an instrument of its own: the echoes of one case's requests
// may still be on their way when the next begins, and would change what its
// values are compared with.
class ProxyValuesSent : public ProxyFixture, public ::testing::WithParamInterface<ValuesSent> {};

TEST_P(ProxyValuesSent, OnlyWhenTheyDifferFromTheLastKnown) {
  RemoteProxy* slot = Proxy(kSlot);
  ASSERT_NE(slot, nullptr);
  // The mirror learns of no favorite selected (-1) from the notification
  // alone, so nothing is on its way once it shows.
  ASSERT_NE(slot->GetValue(), Int(-1));
  ASSERT_TRUE(instrument.SetObjectValue(kSlot, IntMessage(-1)));
  ASSERT_TRUE(Eventually([&] { return slot->GetValue() == Int(-1); }));
  instrument.ClearLog();
  for (const std::int32_t v : GetParam().values) slot->SetValue(Int(v), 0);
  EXPECT_TRUE(SetValueRequestsReach(GetParam().requests));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProxyValuesSent,
                         ::testing::Values(ValuesSent{"AThenA", {7, 7}, 1},
                                           ValuesSent{"AThenBThenA", {8, 9, 8}, 3},
                                           ValuesSent{"TheValueReported", {-1}, 0}),
                         [](const ::testing::TestParamInfo<ValuesSent>& sent) {
                           return std::string(sent.param.name);
                         });

// Sets a value on the object whenever it is told that the object shows
// another.
struct SetsWhenTold : Object::Listener {
  SetsWhenTold(ParameterValue whenShown, ParameterValue toSet) : shown(whenShown), set(toSet) {}
  void OnValueChanged(Object* object, int) override {
    if (object->GetValue() == shown) object->SetValue(set, 0);
  }
  const ParameterValue shown;
  const ParameterValue set;
};

TEST_F(ProxyValues, MirrorChangesOnlyWithTheInstrumentsNotification) {
  RemoteProxy* slot = Proxy(kSlot);
  ASSERT_NE(slot, nullptr);
  const ParameterValue before = slot->GetValue();
  // The instrument refuses the change: the mirror keeps what it reported.
  instrument.SetMethodFailing("ObjectService.SetValue", true);
  slot->SetValue(Int(12), 0);
  ASSERT_TRUE(SetValueRequestsReach(1));
  EXPECT_EQ(slot->GetValue(), before);
  instrument.SetMethodFailing("ObjectService.SetValue", false);
  instrument.ClearLog();
  // A change on the instrument's own panel reaches it, and from the moment
  // it shows, a value sent before is compared with it again: one who sees it
  // and sets the refused value once more sends that.
  SetsWhenTold user(Int(20), Int(12));
  slot->AddListener(&user);
  EXPECT_TRUE(instrument.SetObjectValue(kSlot, IntMessage(20)));
  EXPECT_TRUE(SetValueRequestsReach(1));
  // The receive thread may still be telling it (the echo of 12): it goes
  // only once that thread has ended.
  client.Disconnect();
  slot->RemoveListener(&user);
}

TEST_F(ProxyValues, ForcedSendReachesTheInstrumentWithTheMirroredValue) {
  RemoteProxy* slot = Proxy(kSlot);
  ASSERT_NE(slot, nullptr);
  const ParameterValue held = slot->GetValue();
  instrument.ClearLog();
  slot->SetValue(held, 2);
  ASSERT_TRUE(SetValueRequestsReach(0));
  slot->SetValueForced(held, 2);
  EXPECT_TRUE(SetValueRequestsReach(1));
}

TEST_F(ProxyValues, FireAndForgetCallsSurviveAFailingTransport) {
  RemoteProxy* slot = Proxy(kSlot);
  ASSERT_NE(slot, nullptr);
  instrument.Stop();
  // Neither a dead instrument nor a closed connection may throw out of these.
  for (int i = 0; i < 5; ++i) {
    slot->SetValue(Int(30 + i), 0);
    slot->SetValueByRelativeSteps(1, false, 0);
    slot->SuggestValue(Int(1));
  }
  client.Disconnect();
  slot->SetValue(Int(40), 0);
  slot->SuggestValue(Int(2));
  std::string buffer;
  EXPECT_FALSE(slot->WriteToBuffer(buffer));
}

TEST_F(ProxyValues, InvalidProxySendsNothing) {
  EXPECT_EQ(client.GetObjectByPath("|No Such Object"), nullptr);
  RiraDarazireZirarir::ObjectPath none;
  none.set_id(0);
  boost::intrusive_ptr<RemoteObject> proxy(new RemoteProxy(client, client.GetSession(), none),
                                           false);
  EXPECT_FALSE(proxy->IsValid());
  instrument.ClearLog();
  proxy->SetValue(Int(3), 0);
  EXPECT_TRUE(SetValueRequestsReach(0));
}

TEST_F(ProxyValues, StringListTextsComeFromTheListAndFromTheInstrumentBeyondIt) {
  RemoteProxy* curve = Proxy("|System Preferences|Aftertouch Curve");
  // Modes 1 to 5, with texts for the first three only.
  RemoteProxy* mode = Proxy("|Current Performance|Object|Tracks|0|Object|Voice Mode");
  ASSERT_TRUE(curve && mode);
  instrument.ClearLog();
  EXPECT_EQ(curve->GetValueText(Int(2)), "3 (Normal)");
  EXPECT_EQ(mode->GetValueText(Int(2)), "Poly");
  EXPECT_EQ(mode->GetValueText(Int(1)), "Mono");
  std::vector<ParameterValue> valid;
  ASSERT_TRUE(curve->GetParameterDescriptorOrDummy()->GetValidValues(valid));
  EXPECT_EQ(valid.size(), 8u);
  EXPECT_EQ(instrument.RequestLog().size(), 0u);

  struct Case {
    RemoteProxy* proxy;
    ParameterValue value;
    const char* text;
  };
  const Case beyond[] = {
      {mode, Int(5), "5"},
      {mode, Int(0), "Invalid"},
      {curve, Int(99), "Invalid"},
      {curve, Int(-1), "Invalid"},
      // Not an int32: read as 0, which is below the mode list's minimum.
      {mode, ParameterValue::FromString("2"), "Invalid"},
  };
  for (const Case& c : beyond)
    EXPECT_EQ(c.proxy->GetValueText(c.value), c.text) << c.value.ToText();
  EXPECT_EQ(instrument.CountRequests("ParameterDescriptorService.ConvertValueToText"),
            static_cast<int>(std::size(beyond)));

  // Texts are always read by the instrument, which counts from the minimum.
  const ParameterDescriptor* modes = mode->GetParameterDescriptorOrDummy();
  EXPECT_EQ(modes->ConvertTextToValue("Legato"), Int(3));
  EXPECT_EQ(modes->ConvertTextToValue("4"), Int(4));
  EXPECT_EQ(modes->ConvertTextToValue("Stereo"), ParameterValue());
}

TEST_F(ProxyValues, TextTheInstrumentCannotGiveIsInvalid) {
  RemoteProxy* slot = Proxy(kSlot);
  ASSERT_NE(slot, nullptr);
  instrument.SetMethodFailing("ParameterDescriptorService.ConvertValueToText", true);
  EXPECT_EQ(slot->GetValueText(Int(33)), "Invalid");
}

TEST_F(ProxyValues, OneDescriptorPerIdEvenWhenThreadsAskAtOnce) {
  RemoteProxy* metronome = Proxy("|System Preferences|Enable Metronome");
  RemoteProxy* click = Proxy("|System Preferences|High Click");
  ASSERT_NE(metronome, nullptr);
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(metronome->GetRemoteDescriptor(), click->GetRemoteDescriptor());

  // A descriptor nobody holds yet, asked for by several threads at once.
  const std::int64_t id =
      Required("|System Preferences|Record Quantize").GetRemoteDescriptor()->GetDescriptorId();
  kept.clear();
  std::vector<boost::shared_ptr<RemoteParameterDescriptor>> got(4);
  std::vector<BoundedThread> threads;
  for (auto& slot : got) {
    threads.emplace_back(
        [&, p = &slot] { *p = client.GetParameterDescriptor(client.GetSession(), id); });
  }
  for (auto& t : threads) t.JoinWithin("a descriptor asked for by several threads did not come");
  for (const auto& d : got) {
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, got.front());
  }
}

}  // namespace
}  // namespace Rivaze::testing
