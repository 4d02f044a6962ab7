#include <vector>

#include "ProxyTestSupport.h"

namespace Rivaze::testing {
namespace {

namespace rdz = RiraDarazireZirarir;

constexpr char kItems[] = "|Velorin|Set List|Items";

struct ChildEvents : Object::Listener {
  void OnChildrenAdded(Object*, int, int) override { ++added; }
  void OnChildrenRemoved(Object*, int, int) override { ++removed; }
  void OnChildrenRearranged(Object*, const std::vector<std::int32_t>&) override { ++rearranged; }
  std::atomic<int> added{0};
  std::atomic<int> removed{0};
  std::atomic<int> rearranged{0};
};

using ProxyChildren = ProxyFixture;

TEST_F(ProxyChildren, ResolveLazilyWithOneRequestEach) {
  RemoteProxy* setList = Proxy("|Velorin|Set List");
  ASSERT_NE(setList, nullptr);
  EXPECT_EQ(setList->GetNumChildren(), 1);
  instrument.ClearLog();
  Object* items = setList->FindChildByName("Items");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(instrument.CountRequests("ObjectService.GetDigest"), 1);
  EXPECT_EQ(items->GetNumChildren(), 64);
  Object* third = items->GetChild(3);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(items->GetChild(3), third);
  EXPECT_EQ(setList->FindChildByName("Items"), items);
  EXPECT_EQ(instrument.CountRequests("ObjectService.GetDigest"), 2);
  EXPECT_EQ(items->GetChild(64), nullptr);
  EXPECT_EQ(items->GetChild(-1), nullptr);
  EXPECT_EQ(setList->FindChildByName("Nothing"), nullptr);

  EXPECT_EQ(third->GetFullPath(), "|Velorin|Set List|Items|3");
}

TEST_F(ProxyChildren, RelativePathsAreShownCountedFromOneWithoutInnerSteps) {
  RemoteProxy* cutoff = Proxy("|Current Performance|Object|Tracks|1|Filter Matrix|Cutoff");
  RemoteProxy* voice = Proxy("|Current Performance|Object|Tracks|0|Object|Voice Mode");
  RemoteProxy* third = Proxy("|Velorin|Set List|Items|3");
  ASSERT_TRUE(cutoff && voice && third);
  EXPECT_EQ(cutoff->GetRelativePath(Proxy("|Current Performance")), "Tracks: 2: Cutoff");
  EXPECT_EQ(voice->GetRelativePath(Proxy("|Current Performance|Object")), "Tracks: 1: Voice Mode");
  EXPECT_EQ(third->GetRelativePath(Proxy("|Velorin|Set List")), "Items: 4");
  EXPECT_EQ(third->GetRelativePath(Proxy("|")), "Velorin: Set List: Items: 4");
  EXPECT_EQ(third->GetRelativePath(third), "");
  EXPECT_EQ(Proxy("|Velorin")->GetRelativePath(third), "");
}

TEST_F(ProxyChildren, FollowAddedRemovedAndRearrangedChildren) {
  RemoteProxy* items = Proxy(kItems);
  ASSERT_NE(items, nullptr);
  ChildEvents events;
  items->AddListener(&events);
  const std::vector<std::int64_t> ids = items->GetChildIds();
  ASSERT_EQ(ids.size(), 64u);

  rdz::ServerPublishMessage added;
  added.mutable_object_child_added()->set_start_index(2);
  added.mutable_object_child_added()->add_child_object_id(90001);
  ASSERT_TRUE(instrument.PublishAbout(kItems, added));
  ASSERT_TRUE(Eventually([&] { return events.added == 1; }));
  EXPECT_EQ(items->GetNumChildren(), 65);
  EXPECT_EQ(items->GetChildIds()[2], 90001);

  rdz::ServerPublishMessage removed;
  removed.mutable_object_child_deleted()->set_start_index(2);
  removed.mutable_object_child_deleted()->set_num_objects(1);
  ASSERT_TRUE(instrument.PublishAbout(kItems, removed));
  ASSERT_TRUE(Eventually([&] { return events.removed == 1; }));
  EXPECT_EQ(items->GetChildIds(), ids);

  // Swap the first two.
  rdz::ServerPublishMessage swapped;
  for (int i = 0; i < 64; ++i) {
    swapped.mutable_object_child_rearranged()->add_index(i == 0 ? 1 : i == 1 ? 0 : i);
  }
  ASSERT_TRUE(instrument.PublishAbout(kItems, swapped));
  ASSERT_TRUE(Eventually([&] { return events.rearranged == 1; }));
  std::vector<std::int64_t> expected = ids;
  std::swap(expected[0], expected[1]);
  EXPECT_EQ(items->GetChildIds(), expected);
  items->RemoveListener(&events);
}

TEST_F(ProxyChildren, MalformedNotificationsAreDropped) {
  RemoteProxy* items = Proxy(kItems);
  ASSERT_NE(items, nullptr);
  ChildEvents events;
  items->AddListener(&events);
  const std::vector<std::int64_t> ids = items->GetChildIds();

  auto rearranged = [](std::vector<std::int32_t> positions) {
    rdz::ServerPublishMessage m;
    for (const std::int32_t p : positions) m.mutable_object_child_rearranged()->add_index(p);
    return m;
  };
  std::vector<std::int32_t> repeated(64, 0);
  std::vector<std::int32_t> beyond(64);
  for (int i = 0; i < 64; ++i) beyond[i] = i + 1;
  std::vector<std::int32_t> negative(64);
  for (int i = 0; i < 64; ++i) negative[i] = i - 1;
  std::vector<std::int32_t> shorter(10);
  for (int i = 0; i < 10; ++i) shorter[i] = i;

  rdz::ServerPublishMessage addedPastTheEnd;
  addedPastTheEnd.mutable_object_child_added()->set_start_index(65);
  addedPastTheEnd.mutable_object_child_added()->add_child_object_id(5);
  rdz::ServerPublishMessage removedTooMany;
  removedTooMany.mutable_object_child_deleted()->set_start_index(60);
  removedTooMany.mutable_object_child_deleted()->set_num_objects(5);
  rdz::ServerPublishMessage removedNegative;
  removedNegative.mutable_object_child_deleted()->set_start_index(-1);
  removedNegative.mutable_object_child_deleted()->set_num_objects(1);

  for (const rdz::ServerPublishMessage& bad :
       {rearranged(repeated), rearranged(beyond), rearranged(negative), rearranged(shorter),
        addedPastTheEnd, removedTooMany, removedNegative}) {
    ASSERT_TRUE(instrument.PublishAbout(kItems, bad));
  }
  // A good one after them shows they were all handled (and dropped).
  rdz::ServerPublishMessage added;
  added.mutable_object_child_added()->set_start_index(64);
  added.mutable_object_child_added()->add_child_object_id(7);
  ASSERT_TRUE(instrument.PublishAbout(kItems, added));
  ASSERT_TRUE(Eventually([&] { return events.added == 1; }));
  EXPECT_EQ(events.rearranged, 0);
  EXPECT_EQ(events.removed, 0);
  std::vector<std::int64_t> expected = ids;
  expected.push_back(7);
  EXPECT_EQ(items->GetChildIds(), expected);
  items->RemoveListener(&events);
}

}  // namespace
}  // namespace Rivaze::testing
