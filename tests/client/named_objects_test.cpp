// Objects that a value or a descriptor names: the object an alias stands
// for, the root of the objects an alias may name, and modulation sources.

#include <atomic>

#include "ObjectTree.h"
#include "ProxyTestSupport.h"

namespace Rivaze::testing {
namespace {

namespace rdz = RiraDarazireZirarir;

// Paths in the instrument's object tree: an alias, the list of tracks it may name, and a parameter
// under the first track.
constexpr char kFocus[] = "|Current Performance|Focus";
constexpr char kTracksPath[] = "|Current Performance|Object|Tracks";
constexpr char kCutoff[] = "|Current Performance|Object|Tracks|0|Filter Matrix|Cutoff";

// Builds a 64-bit integer value, the form the alias resolves as an object id; a value from
// IntMessage (kind Int32 below) is not treated as one.
rdz::Value Int64Message(std::int64_t v) {
  rdz::Value value;
  value.set_int_64_value(v);
  return value;
}

using NamedObjects = ProxyFixture;

TEST_F(NamedObjects, AliasStandsForTheTrackItNamesAndAnyOtherObjectForItself) {
  RemoteProxy* focus = Proxy(kFocus);
  RemoteProxy* second = Proxy(std::string(kTracksPath) + "|1");
  RemoteProxy* cutoff = Proxy(kCutoff);
  ASSERT_TRUE(focus && second && cutoff);
  EXPECT_EQ(focus->GetParameterType(), ParameterDescriptor::ObjectAlias);
  // Right after connecting, the alias names track 0.
  boost::intrusive_ptr<Object> named = focus->ResolveAlias();
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->GetFullPath(), std::string(kTracksPath) + "|0");

  // The instrument's panel moves the focus: the alias follows.
  ASSERT_TRUE(instrument.SetObjectValue(kFocus, Int64Message(second->GetId())));
  // Waits until the change has reached the proxy before resolving it again.
  ASSERT_TRUE(Eventually([&] { return focus->GetValue().ToInt64() == second->GetId(); }));
  EXPECT_EQ(focus->ResolveAlias().get(), second);

  // A value that is no object id stands for nothing.
  rdz::ServerPublishMessage notId;
  *notId.mutable_object_value_changed()->mutable_value() = IntMessage(second->GetId());
  ASSERT_TRUE(instrument.PublishAbout(kFocus, notId));
  // The kind turns Int32, and resolving gives null even though the number equals the second
  // track's id.
  ASSERT_TRUE(Eventually([&] { return focus->GetValue().GetKind() == ParameterValue::Int32; }));
  EXPECT_EQ(focus->ResolveAlias(), nullptr);

  // A parameter that is not an alias, and a plain container, each resolve to themselves.
  EXPECT_EQ(cutoff->ResolveAlias().get(), cutoff);
  EXPECT_EQ(Required(kTracksPath).ResolveAlias().get(), &Required(kTracksPath));
}

TEST_F(NamedObjects, AssociatedRootIsAskedForOnceAndLetGoWhenDeleted) {
  RemoteProxy* focus = Proxy(kFocus);
  RemoteProxy* track = Proxy(std::string(kTracksPath) + "|1");
  ASSERT_TRUE(focus && track);
  const ParameterDescriptor* aliases = focus->GetParameterDescriptorOrDummy();
  // The log is cleared after the proxies are resolved, so only the root lookups below are counted.
  instrument.ClearLog();
  boost::intrusive_ptr<Object> root(aliases->GetAssociatedRootObject());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetFullPath(), kTracksPath);
  // The second call returns the same object without asking again: one GetDigest in all.
  EXPECT_EQ(aliases->GetAssociatedRootObject(), root.get());
  EXPECT_EQ(instrument.CountRequests("ObjectService.GetDigest"), 1);
  // The count while both the descriptor and the test hold the root; it is used below to see the
  // descriptor let go.
  const std::int32_t held = root->GetReferenceCount();

  // A track in the list is a leaf of the root; the root itself and null are not.
  EXPECT_TRUE(aliases->IsAssociatedLeafObject(track));
  EXPECT_FALSE(aliases->IsAssociatedLeafObject(root.get()));
  EXPECT_FALSE(aliases->IsAssociatedLeafObject(nullptr));
  // A parameter whose descriptor names no root gives null.
  EXPECT_EQ(Required(kCutoff).GetParameterDescriptorOrDummy()->GetAssociatedRootObject(), nullptr);

  rdz::ServerPublishMessage deleted;
  deleted.mutable_object_deleted();
  ASSERT_TRUE(instrument.PublishAbout(kTracksPath, deleted));
  // On deletion the descriptor drops its reference, so the count falls by one while the test's own
  // pointer keeps the object alive.
  ASSERT_TRUE(Eventually([&] { return root->GetReferenceCount() == held - 1; }));
  // Asked for again: the instrument still has the list, as a new object.
  Object* again = aliases->GetAssociatedRootObject();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, root.get());
  EXPECT_EQ(again->GetFullPath(), kTracksPath);
}

TEST_F(NamedObjects, DescriptorGoneBeforeItsRootLeavesNothingBehindInIt) {
  boost::intrusive_ptr<Object> root;
  boost::weak_ptr<RemoteParameterDescriptor> descriptor;
  {
    // The focus proxy, and with it its descriptor, is held only inside this block.
    boost::intrusive_ptr<Object> focus = client.GetObjectByPath(kFocus);
    ASSERT_NE(focus, nullptr);
    root.reset(focus->GetParameterDescriptorOrDummy()->GetAssociatedRootObject());
    ASSERT_NE(root, nullptr);
    // A weak pointer, so the test can watch the descriptor go without keeping it.
    descriptor = dynamic_cast<RemoteProxy&>(*focus).GetRemoteDescriptor();
  }
  // The root outlives the descriptor, because the test still holds it.
  ASSERT_TRUE(Eventually([&] { return descriptor.expired(); }));
  // The root tells its listeners of its deletion; the descriptor is not one.
  struct Deleted : Object::Listener {
    void OnObjectDeleted(Object*) override { ++count; }
    std::atomic<int> count{0};
  } listener;
  root->AddListener(&listener);
  // A count of one means only the test's listener is registered; nothing from the destroyed
  // descriptor stayed in the root.
  EXPECT_EQ(root->GetListenerCount(), 1u);
  rdz::ServerPublishMessage deleted;
  deleted.mutable_object_deleted();
  ASSERT_TRUE(instrument.PublishAbout(kTracksPath, deleted));
  EXPECT_TRUE(Eventually([&] { return listener.count == 1; }));
}

TEST_F(NamedObjects, ModulationSourcesAreAskedForOncePerSourceUntilTheDescriptorChanges) {
  RemoteProxy* cutoff = Proxy(kCutoff);
  ASSERT_NE(cutoff, nullptr);
  const boost::shared_ptr<RemoteParameterDescriptor> descriptor = cutoff->GetRemoteDescriptor();
  ASSERT_TRUE(descriptor && descriptor->CanModulate());
  // Counts modulation source requests made since the last ClearLog.
  auto asked = [&] {
    return instrument.CountRequests("ParameterDescriptorService.GetModulationSourceObject");
  };
  instrument.ClearLog();
  Object* lfo = cutoff->GetModulationSourceObject(1);
  ASSERT_NE(lfo, nullptr);
  EXPECT_EQ(lfo->GetFullPath(), "|Current Performance|Object|LFO");
  // The second lookup of source 1 comes from the cache, so only one request is made.
  EXPECT_EQ(cutoff->GetModulationSourceObject(1), lfo);
  EXPECT_EQ(asked(), 1);
  // A source the instrument does not name is asked for each time.
  EXPECT_EQ(cutoff->GetModulationSourceObject(2), nullptr);
  EXPECT_EQ(cutoff->GetModulationSourceObject(2), nullptr);
  // A null answer is not kept: two lookups of source 2 make two requests, three in all.
  EXPECT_EQ(asked(), 3);

  rdz::ServerPublishMessage changed;
  // The change notice is addressed to the descriptor's id, not to the object's.
  changed.set_object_id(descriptor->GetDescriptorId());
  changed.mutable_parameter_descriptor_changed();
  instrument.Publish(changed);
  // The digest request shows that the change was handled.
  ASSERT_TRUE(Eventually(
      [&] { return instrument.CountRequests("ParameterDescriptorService.GetDigest") == 1; }));
  // The change empties the sources before the digest is asked for again.
  EXPECT_NE(cutoff->GetModulationSourceObject(1), nullptr);
  // Source 1 costs a fourth request, which shows the change emptied the cache.
  EXPECT_EQ(asked(), 4);

  instrument.Stop();
  // With the instrument stopped, a source that is not in the cache gives null.
  EXPECT_EQ(cutoff->GetModulationSourceObject(3), nullptr);
}

TEST_F(NamedObjects, ModulatedValuesAndSourcesComeInTheOrderAsked) {
  const std::string second = std::string(kTracksPath) + "|1|Filter Matrix|Cutoff";
  ASSERT_TRUE(instrument.SetObjectValue(kCutoff, IntMessage(30)));
  ASSERT_TRUE(instrument.SetObjectValue(second, IntMessage(90)));
  boost::intrusive_ptr<Object> first(Proxy(kCutoff));
  boost::intrusive_ptr<Object> other(Proxy(second));
  ASSERT_TRUE(first && other);
  // The output value the instrument's tree gives for the modulation sources used here.
  const float lfo = Emulator::ObjectTree::kLfoOutput;

  // Starts with a stale entry, so the test sees the output replaced and not appended to.
  std::vector<float> values{-1.0f};
  ASSERT_TRUE(client.GetModulatedValuesAndSources({other, first}, values));
  // The values follow the order of the objects passed: other (90) first, then first (30).
  EXPECT_EQ(values, (std::vector<float>{90.0f, 30.0f}));

  // Two sources, one on each object; only first's value is asked for, yet both source values come
  // back in the sources' order.
  std::vector<Client::ModulationSource> sources{{first, 1}, {other, 1}};
  std::vector<float> sourceValues;
  ASSERT_TRUE(client.GetModulatedValuesAndSources({first}, sources, values, sourceValues));
  EXPECT_EQ(values, std::vector<float>{30.0f});
  EXPECT_EQ(sourceValues, (std::vector<float>{lfo, lfo}));
  EXPECT_TRUE(sources.empty()) << "the caller's sources are let go";

  sources = {{other, 1}};
  // Paths can be passed in place of objects.
  ASSERT_TRUE(
      client.GetModulatedValuesAndSources({second, kCutoff}, sources, values, sourceValues));
  EXPECT_EQ(values, (std::vector<float>{90.0f, 30.0f}));
  EXPECT_EQ(sourceValues, std::vector<float>{lfo});
  // One request for each of the three calls above.
  EXPECT_EQ(instrument.CountRequests("ObjectService.GetModulatedValuesAndSources"), 3);

  // A source the object does not have, an unknown object, or a refusal:
  // false, with nothing in the outputs.
  struct Refusal {
    const char* name;
    std::vector<std::string> paths;
    std::int32_t source;
  };
  const Refusal refusals[] = {
      {"no such source", {kCutoff}, 7},
      {"no such object", {"|Nowhere"}, 1},
      {"an object without a value", {kTracksPath}, 1},
  };
  // Each refusal starts with filled outputs and a held source, so the test can see all three
  // emptied.
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    sources = {{first, r.source}};
    values = {-1.0f};
    sourceValues = {-1.0f};
    EXPECT_FALSE(client.GetModulatedValuesAndSources(r.paths, sources, values, sourceValues));
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(sourceValues.empty());
    EXPECT_TRUE(sources.empty());
  }
  // A failing request also makes the form without sources return false.
  instrument.SetMethodFailing("ObjectService.GetModulatedValuesAndSources", true);
  EXPECT_FALSE(client.GetModulatedValuesAndSources({first}, values));
  instrument.SetMethodFailing("ObjectService.GetModulatedValuesAndSources", false);
}

}  // namespace
}  // namespace Rivaze::testing
