/*
 * Tests how an object proxy follows its children on the instrument: children are listed by id and
 * turned into proxies only when asked for, each with one digest request, and notices of added,
 * removed, rearranged and changed children update the id list and reach the listeners. ChildEvents
 * counts each kind of listener call, and the ItemChildren fixture watches a 64-child list from
 * setup on. Malformed notices are dropped whole, short rearrangements and overlong removals apply
 * only to the entries they name, and a flood of added ids is capped at RemoteProxy::kMaxChildren.
 * Further tests cover relative paths, creating children, finding parents and children replaced in
 * place.
 */
#include <mutex>
#include <vector>

#include "ProxyTestSupport.h"

namespace Rivaze::testing {
namespace {

namespace rdz = RiraDarazireZirarir;

// The list the fixture watches; setup requires it to hold 64 children.
constexpr char kItems[] = "|Velorin|Set List|Items";

// The counters are atomic because the client calls the listener on its own thread while the test
// polls them.
struct ChildEvents : Object::Listener {
  void OnChildrenAdded(Object*, int index, int count) override {
    {
      // The test reads it once the count moved; what orders the two runs
      // through the instrument's sockets, which the race detector cannot see.
      std::lock_guard<std::mutex> lock(lastAddedLock);
      lastAdded = {index, count};
    }
    // The count is raised only after the pair is stored, so once a test sees the count move,
    // LastAdded holds that call's index and count.
    ++added;
  }
  // Read under the same lock as the write in OnChildrenAdded.
  std::pair<int, int> LastAdded() {
    std::lock_guard<std::mutex> lock(lastAddedLock);
    return lastAdded;
  }
  void OnObjectDeleted(Object*) override { ++deleted; }
  void OnChildChanged(Object*, int, Object* child) override {
    // Stores the proxy the change was reported for; the replaced-child test expects the old proxy
    // here.
    changedChild = child;
    ++changed;
  }
  void OnChildrenRemoved(Object*, int, int) override { ++removed; }
  void OnChildrenRearranged(Object*, const std::vector<std::int32_t>&) override { ++rearranged; }
  std::atomic<int> added{0};
  std::atomic<int> removed{0};
  std::atomic<int> rearranged{0};
  std::atomic<int> deleted{0};
  std::atomic<int> changed{0};
  std::atomic<Object*> changedChild{nullptr};
  std::mutex lastAddedLock;
  std::pair<int, int> lastAdded;
};

using ProxyChildren = ProxyFixture;

// The favorites' item list, 64 children, watched from the start.
class ItemChildren : public ProxyFixture {
 protected:
  void SetUp() override {
    ProxyFixture::SetUp();
    // Stops early when the base fixture has failed, so nothing is asked of a missing connection.
    if (HasFatalFailure()) return;
    items = Proxy(kItems);
    ASSERT_NE(items, nullptr);
    // Listening starts before the ids are copied; the tests compare later lists with this copy.
    items->AddListener(&events);
    ids = items->GetChildIds();
    ASSERT_EQ(ids.size(), 64u);
  }
  void TearDown() override {
    // items stays null when setup stopped before the lookup, and then there is no listener to
    // remove.
    if (items != nullptr) items->RemoveListener(&events);
    ProxyFixture::TearDown();
  }

  RemoteProxy* items = nullptr;
  ChildEvents events;
  std::vector<std::int64_t> ids;
};

TEST_F(ProxyChildren, ResolveLazilyWithOneRequestEach) {
  RemoteProxy* setList = Proxy("|Velorin|Set List");
  ASSERT_NE(setList, nullptr);
  // The set list has one child, which is found by name below.
  EXPECT_EQ(setList->GetNumChildren(), 1);
  instrument.ClearLog();
  // Finding a child by name resolves it with one digest request.
  Object* items = setList->FindChildByName("Items");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(instrument.CountRequests("ObjectService.GetDigest"), 1);
  EXPECT_EQ(items->GetNumChildren(), 64);
  // Looking at an entry never resolves it.
  EXPECT_EQ(items->ChildAt(3), nullptr);
  EXPECT_EQ(instrument.CountRequests("ObjectService.GetDigest"), 1);
  // GetChild resolves index 3 with a second request; later calls and ChildAt return the same
  // proxy.
  Object* third = items->GetChild(3);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(items->GetChild(3), third);
  EXPECT_EQ(items->ChildAt(3), third);
  // Indexes past either end give null; the count of two below shows that neither these nor the
  // second lookup of Items asked the instrument.
  EXPECT_EQ(items->ChildAt(64), nullptr);
  EXPECT_EQ(items->ChildAt(-1), nullptr);
  EXPECT_EQ(setList->FindChildByName("Items"), items);
  EXPECT_EQ(instrument.CountRequests("ObjectService.GetDigest"), 2);
  // GetChild also gives null out of range, just as ChildAt does.
  EXPECT_EQ(items->GetChild(64), nullptr);
  EXPECT_EQ(items->GetChild(-1), nullptr);
  EXPECT_EQ(setList->FindChildByName("Nothing"), nullptr);

  // A resolved child's path ends with its index counted from zero.
  EXPECT_EQ(third->GetFullPath(), "|Velorin|Set List|Items|3");
}

TEST_F(ProxyChildren, RelativePathsAreShownCountedFromOneWithoutInnerSteps) {
  RemoteProxy* cutoff = Proxy("|Current Performance|Object|Tracks|1|Filter Matrix|Cutoff");
  RemoteProxy* voice = Proxy("|Current Performance|Object|Tracks|0|Object|Voice Mode");
  RemoteProxy* third = Proxy("|Velorin|Set List|Items|3");
  ASSERT_TRUE(cutoff && voice && third);
  // Indexes are shown counted from one and inner steps are left out: track 1 under "|Current
  // Performance" shows as "Tracks: 2: Cutoff", without "Object" or "Filter Matrix".
  EXPECT_EQ(cutoff->GetRelativePath(Proxy("|Current Performance")), "Tracks: 2: Cutoff");
  EXPECT_EQ(voice->GetRelativePath(Proxy("|Current Performance|Object")), "Tracks: 1: Voice Mode");
  EXPECT_EQ(third->GetRelativePath(Proxy("|Velorin|Set List")), "Items: 4");
  EXPECT_EQ(third->GetRelativePath(Proxy("|")), "Velorin: Set List: Items: 4");
  // An object seen from itself, or from an object that is not its ancestor, gives an empty string.
  EXPECT_EQ(third->GetRelativePath(third), "");
  EXPECT_EQ(Required("|Velorin").GetRelativePath(third), "");
}

TEST_F(ItemChildren, FollowAddedRemovedAndRearrangedChildren) {
  rdz::ServerPublishMessage added;
  // One id inserted at index 2 gives 65 children, with the new id at index 2.
  added.mutable_object_child_added()->set_start_index(2);
  added.mutable_object_child_added()->add_child_object_id(90001);
  ASSERT_TRUE(instrument.PublishAbout(kItems, added));
  ASSERT_TRUE(Eventually([&] { return events.added == 1; }));
  EXPECT_EQ(items->GetNumChildren(), 65);
  EXPECT_EQ(items->GetChildIds()[2], 90001);

  rdz::ServerPublishMessage removed;
  removed.mutable_object_child_deleted()->set_start_index(2);
  // Removing the one child at index 2 brings back the original list.
  removed.mutable_object_child_deleted()->set_num_objects(1);
  ASSERT_TRUE(instrument.PublishAbout(kItems, removed));
  ASSERT_TRUE(Eventually([&] { return events.removed == 1; }));
  EXPECT_EQ(items->GetChildIds(), ids);

  // Swap the first two.
  rdz::ServerPublishMessage swapped;
  // A full 64-entry permutation in which only positions 0 and 1 are exchanged.
  for (int i = 0; i < 64; ++i) {
    swapped.mutable_object_child_rearranged()->add_index(i == 0 ? 1 : i == 1 ? 0 : i);
  }
  ASSERT_TRUE(instrument.PublishAbout(kItems, swapped));
  ASSERT_TRUE(Eventually([&] { return events.rearranged == 1; }));
  std::vector<std::int64_t> expected = ids;
  std::swap(expected[0], expected[1]);
  EXPECT_EQ(items->GetChildIds(), expected);
}

// Builds a rearrangement notice that lists the positions in order.
rdz::ServerPublishMessage Rearranged(const std::vector<std::int32_t>& positions) {
  rdz::ServerPublishMessage m;
  for (const std::int32_t p : positions) m.mutable_object_child_rearranged()->add_index(p);
  return m;
}

// Builds a removal notice for count children from start on.
rdz::ServerPublishMessage Removed(std::int32_t start, std::int32_t count) {
  rdz::ServerPublishMessage m;
  m.mutable_object_child_deleted()->set_start_index(start);
  m.mutable_object_child_deleted()->set_num_objects(count);
  return m;
}

TEST_F(ItemChildren, MalformedNotificationsAreDropped) {
  // Malformed lists: every entry names position 0, entries run 1 to 64 so 64 is past the end, and
  // entries run -1 to 62 so one is negative.
  std::vector<std::int32_t> repeated(64, 0);
  std::vector<std::int32_t> beyond(64);
  for (int i = 0; i < 64; ++i) beyond[i] = i + 1;
  std::vector<std::int32_t> negative(64);
  for (int i = 0; i < 64; ++i) negative[i] = i - 1;
  // Only the positions a short list uses are checked: one outside the list
  // among them still drops it.
  const std::vector<std::int32_t> shortBeyond{1, 0, 64};

  for (const rdz::ServerPublishMessage& bad :
       {Rearranged(repeated), Rearranged(beyond), Rearranged(negative), Rearranged(shortBeyond),
        Removed(-1, 1), Removed(64, 1), Removed(3, 0)}) {
    ASSERT_TRUE(instrument.PublishAbout(kItems, bad));
  }
  // A good one after them shows they were all handled (and dropped).
  rdz::ServerPublishMessage added;
  added.mutable_object_child_added()->set_start_index(64);
  added.mutable_object_child_added()->add_child_object_id(7);
  ASSERT_TRUE(instrument.PublishAbout(kItems, added));
  ASSERT_TRUE(Eventually([&] { return events.added == 1; }));
  // None of the malformed notices reached the listeners.
  EXPECT_EQ(events.rearranged, 0);
  EXPECT_EQ(events.removed, 0);
  std::vector<std::int64_t> expected = ids;
  expected.push_back(7);
  // The add at index 64 appends to the unchanged list of 64 ids.
  EXPECT_EQ(items->GetChildIds(), expected);
}

TEST_F(ItemChildren, ShortRearrangementsAndOverlongRemovalsApplyToWhatTheyName) {
  // Children 3 and 20 are resolved first, so the test can watch one resolved proxy move and
  // another position become empty.
  Object* third = items->GetChild(3);
  ASSERT_NE(items->GetChild(20), nullptr);
  ASSERT_NE(third, nullptr);

  // The first ten reversed; the list names no place for the others.
  std::vector<std::int32_t> reversed(10);
  for (int i = 0; i < 10; ++i) reversed[i] = 9 - i;
  ASSERT_TRUE(instrument.PublishAbout(kItems, Rearranged(reversed)));
  ASSERT_TRUE(Eventually([&] { return events.rearranged == 1; }));
  // The first ten ids in reverse order, and zero, meaning no id, in the other 54 entries; for
  // example ids[3] lands at index 6.
  std::vector<std::int64_t> expected(64, 0);
  for (int i = 0; i < 10; ++i) expected[static_cast<std::size_t>(9 - i)] = ids[i];
  EXPECT_EQ(items->GetChildIds(), expected);
  EXPECT_EQ(items->ChildAt(6), third) << "a resolved child moves with its entry";
  instrument.ClearLog();
  EXPECT_EQ(items->ChildAt(20), nullptr);
  EXPECT_EQ(items->GetChild(20), nullptr) << "a position the list did not name stays empty";
  // The empty entry at 20 gives null without a digest request.
  EXPECT_EQ(instrument.CountRequests("ObjectService.GetDigest"), 0);

  // A count past the end takes the entries from the start on, and the
  // listeners hear how many went.
  struct Heard : Object::Listener {
    void OnChildrenRemoved(Object*, int index, int count) override {
      removedIndex = index;
      removedCount = count;
    }
    std::atomic<int> removedIndex{-1};
    std::atomic<int> removedCount{-1};
  } heard;
  items->AddListener(&heard);
  // Removing 5 from index 60 of 64 takes the 4 that exist: listeners hear index 60 and count 4,
  // and 60 entries remain.
  ASSERT_TRUE(instrument.PublishAbout(kItems, Removed(60, 5)));
  ASSERT_TRUE(Eventually([&] { return heard.removedCount != -1; }));
  EXPECT_EQ(heard.removedIndex, 60);
  EXPECT_EQ(heard.removedCount, 4);
  expected.resize(60);
  EXPECT_EQ(items->GetChildIds(), expected);
  items->RemoveListener(&heard);
}

TEST_F(ItemChildren, AddedIdsGoInOnceAndAStartOutsideTheListAppends) {
  struct Case {
    const char* name;
    std::int32_t start;
    std::vector<std::int64_t> added;
    std::vector<std::int64_t> expected;  // the ids from index 62 on
    std::pair<int, int> told;            // index and count the listeners hear
  };
  // The cases run in turn on the same list, so each tail includes the earlier additions: 70
  // appends 5 at 64, -3 appends 6 at 65, and at 63 the known ids[0] stays at the front while 7
  // goes in at 64, before 5 and 6.
  const Case cases[] = {
      {"past the end", 70, {5}, {ids[62], ids[63], 5}, {64, 1}},
      {"before the start", -3, {6}, {ids[62], ids[63], 5, 6}, {65, 1}},
      // The known id keeps its place, and the next one still goes at start + 1.
      {"one id known already", 63, {ids[0], 7}, {ids[62], ids[63], 7, 5, 6}, {63, 2}},
  };
  // Listener calls so far; each case waits for one more.
  int told = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rdz::ServerPublishMessage message;
    message.mutable_object_child_added()->set_start_index(c.start);
    for (const std::int64_t id : c.added)
      message.mutable_object_child_added()->add_child_object_id(id);
    ASSERT_TRUE(instrument.PublishAbout(kItems, message));
    ASSERT_TRUE(Eventually([&] { return events.added == told + 1; }));
    ++told;
    const std::vector<std::int64_t> now = items->GetChildIds();
    EXPECT_EQ(std::vector<std::int64_t>(now.begin() + 62, now.end()), c.expected);
    // The front entry is still ids[0], so the known id was neither moved nor repeated.
    EXPECT_EQ(now.front(), ids.front());
    EXPECT_EQ(events.LastAdded(), c.told);
  }
}

TEST_F(ProxyChildren, CreatedChildrenAreListedAtOnceAndOnlyOnce) {
  constexpr char kTracks[] = "|Current Performance|Object|Tracks";
  RemoteProxy* tracks = Proxy(kTracks);
  RemoteProxy* velorin = Proxy("|Velorin");
  ASSERT_TRUE(tracks && velorin);
  // Tracks can make children of type Track only; the other object cannot make children at all.
  EXPECT_TRUE(tracks->HasDynamicChildren());
  EXPECT_TRUE(tracks->CanCreateChildObject());
  EXPECT_TRUE(tracks->CanCreateType("Track"));
  EXPECT_FALSE(tracks->CanCreateType("Performance"));
  EXPECT_EQ(tracks->GetChildTypeName(), "Track");
  EXPECT_FALSE(velorin->HasDynamicChildren());
  EXPECT_FALSE(velorin->CanCreateChildObject());

  ChildEvents events;
  tracks->AddListener(&events);
  const std::vector<std::int64_t> before = tracks->GetChildIds();
  ASSERT_EQ(before.size(), 2u);
  // The instrument answers before it tells: the new ids are there on return.
  ASSERT_EQ(tracks->CreateChildObject(-1, 2, kChangedByUser), 2);
  EXPECT_EQ(tracks->GetNumChildren(), 4);
  ASSERT_TRUE(Eventually([&] { return events.added == 1; }));
  // An index of -1 puts the new children at the end: listeners hear index 2 and count 2.
  EXPECT_EQ(events.LastAdded(), std::make_pair(2, 2));
  const std::vector<std::int64_t> after = tracks->GetChildIds();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(std::vector<std::int64_t>(after.begin(), after.begin() + 2), before);
  Object* fourth = tracks->GetChild(3);
  ASSERT_NE(fourth, nullptr);
  // The new child's path ends with its index, counted from zero.
  EXPECT_EQ(fourth->GetFullPath(), std::string(kTracks) + "|3");

  // Refusals make nothing and change nothing.
  EXPECT_EQ(tracks->CreateChildObject(1, 1, kChangedByUser), 0);
  EXPECT_EQ(velorin->CreateChildObject(-1, 1, kChangedInternally), 0);
  // With the instrument stopped creation gives 0, HasDynamicChildren turns false, and the id list
  // stays as it was.
  instrument.Stop();
  EXPECT_EQ(tracks->CreateChildObject(-1, 1, kChangedByUser), 0);
  EXPECT_FALSE(tracks->HasDynamicChildren());
  EXPECT_EQ(tracks->GetChildIds(), after);
  tracks->RemoveListener(&events);
}

TEST_F(ProxyChildren, ParentIsTheResolvingProxyOrAskedForOnce) {
  RemoteProxy* items = Proxy(kItems);
  ASSERT_NE(items, nullptr);
  Object* third = items->GetChild(3);
  ASSERT_NE(third, nullptr);
  RemoteProxy* mode = Proxy("|Current Performance|Object|Tracks|0|Object|Voice Mode");
  ASSERT_NE(mode, nullptr);
  // The log is cleared after resolving, so only the parent lookups are counted.
  instrument.ClearLog();
  // A child resolved through its parent returns that parent without a request.
  EXPECT_EQ(third->GetParent(), items);
  // A proxy reached by path asks for its parent once; the second call reuses the answer.
  Object* holder = mode->GetParent();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->GetFullPath(), "|Current Performance|Object|Tracks|0|Object");
  EXPECT_EQ(mode->GetParent(), holder);
  EXPECT_EQ(instrument.CountRequests("ObjectService.GetDigest"), 1);
  // Up and down again: the parents met on the way are resolved once each.
  Object* cutoff = mode->FindObjectByPath("..|..|Filter Matrix|Cutoff");
  ASSERT_NE(cutoff, nullptr);
  EXPECT_EQ(cutoff->GetFullPath(), "|Current Performance|Object|Tracks|0|Filter Matrix|Cutoff");
  // Both ways up meet the same track 0 proxy.
  EXPECT_EQ(cutoff->GetParent()->GetParent(), holder->GetParent());
  // The root has no parent.
  EXPECT_EQ(Required("|").GetParent(), nullptr);
}

TEST_F(ProxyChildren, ParentThatGoesAwayIsNeverHandedOutAgain) {
  // Held by intrusive pointers, so the test decides when these proxies may be released.
  boost::intrusive_ptr<Object> items = client.GetObjectByPath(kItems);
  ASSERT_NE(items, nullptr);
  boost::intrusive_ptr<Object> third(items->GetChild(3));
  ASSERT_NE(third, nullptr);
  ASSERT_EQ(third->GetParent(), items.get());

  // The parent drops the child: the child asks for its parent by id.
  rdz::ServerPublishMessage removed;
  removed.mutable_object_child_deleted()->set_start_index(3);
  removed.mutable_object_child_deleted()->set_num_objects(1);
  ASSERT_TRUE(instrument.PublishAbout(kItems, removed));
  ASSERT_TRUE(Eventually([&] { return items->GetNumChildren() == 63; }));
  instrument.ClearLog();
  // The parent asked for by id turns out to be the living proxy, found without a digest request.
  EXPECT_EQ(third->GetParent(), items.get());
  EXPECT_EQ(instrument.CountRequests("ObjectService.GetDigest"), 0);

  // A parent deleted while its child lives: the child finds a new one.
  boost::intrusive_ptr<Object> fourth(items->GetChild(4));
  ASSERT_NE(fourth, nullptr);
  ChildEvents events;
  items->AddListener(&events);
  // Dropping the test's pointers to items and third lets the items proxy go, which its listener
  // hears as one deletion.
  items.reset();
  third.reset();
  ASSERT_TRUE(Eventually([&] { return events.deleted == 1; }));
  // fourth then gets a new parent proxy for the same path.
  Object* parent = fourth->GetParent();
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->GetFullPath(), kItems);
}

TEST_F(ProxyChildren, ChildChangedInPlaceIsFetchedAgainAndAReplacedOneDropped) {
  RemoteProxy* items = Proxy(kItems);
  ASSERT_NE(items, nullptr);
  Object* third = items->GetChild(3);
  ASSERT_NE(third, nullptr);
  const std::int64_t id = third->GetId();
  ChildEvents events;
  items->AddListener(&events);
  // Builds a child-changed notice for index 3, from the known id to the id passed in.
  auto childChanged = [&](std::int64_t to) {
    rdz::ServerPublishMessage message;
    message.mutable_object_child_changed()->set_child_index(3);
    message.mutable_object_child_changed()->set_old_child_object_id(id);
    message.mutable_object_child_changed()->set_new_child_object_id(to);
    return message;
  };

  instrument.ClearLog();
  // The same id in place: the proxy is kept and fetched again with one digest request, and
  // listeners get that same proxy.
  ASSERT_TRUE(instrument.PublishAbout(kItems, childChanged(id)));
  ASSERT_TRUE(Eventually([&] { return events.changed == 1; }));
  EXPECT_EQ(events.changedChild, third);
  EXPECT_EQ(items->ChildAt(3), third);
  EXPECT_EQ(instrument.CountRequests("ObjectService.GetDigest"), 1);
  EXPECT_EQ(third->GetFullPath(), std::string(kItems) + "|3");

  // Another object in its place: the old proxy leaves the list and is told.
  ASSERT_TRUE(instrument.PublishAbout(kItems, childChanged(90001)));
  ASSERT_TRUE(Eventually([&] { return events.changed == 2; }));
  EXPECT_EQ(events.changedChild, third);
  // Index 3 holds the new id but no proxy until it is asked for.
  EXPECT_EQ(items->ChildAt(3), nullptr);
  EXPECT_EQ(items->GetChildIds()[3], 90001);
  items->RemoveListener(&events);
}

TEST_F(ItemChildren, AFloodOfAddedChildrenIsKeptOnlyUpToTheLimit) {
  // Each message names new children at the front, the costliest place.
  constexpr int kMessages = 3;
  // 3 times 30000 ids, each batch inserted at index 0 of the 64, which is more than kMaxChildren;
  // the count ends at exactly that limit.
  constexpr std::int64_t kPerMessage = 30000;
  const auto start = std::chrono::steady_clock::now();
  for (int m = 0; m < kMessages; ++m) {
    rdz::ServerPublishMessage added;
    added.mutable_object_child_added()->set_start_index(0);
    for (std::int64_t i = 0; i < kPerMessage; ++i) {
      added.mutable_object_child_added()->add_child_object_id(1000000 + m * kPerMessage + i);
    }
    ASSERT_TRUE(instrument.PublishAbout(kItems, added));
  }
  // Waits up to 20 seconds for the three notices, but the whole flood must be handled within 10
  // seconds.
  ASSERT_TRUE(Eventually([&] { return events.added == kMessages; }, 20000));
  EXPECT_EQ(static_cast<std::size_t>(items->GetNumChildren()), RemoteProxy::kMaxChildren);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace Rivaze::testing
