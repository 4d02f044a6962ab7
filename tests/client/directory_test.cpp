/*
 * Tests the client's object directory: how GetObjectByPath, GetObjectById, FindObjectByPath and
 * GetMultipleDigests map paths and ids to shared proxies. It also checks how rename and
 * child-change notifications rewrite or drop entries, and when released proxies are deleted. The
 * Directory fixture loads five objects into a FakeServer and connects a client whose proxies come
 * from a TestProxyFactory, so tests can count digest requests, fetches and live proxies. Deliver
 * publishes a notification and then waits on the target proxy's own message counter.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "FakeServer.h"
#include "TestProxy.h"
#include "client/ConnectResult.h"
#include "client/STGClient.h"

namespace Rivaze::testing {
namespace {

// The tree: | (1) > Set (2) > Bank A (3) > Prog (4), and | > Other (5).
class Directory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third argument lists an object's ancestors from nearest to root, so object 4 gets {3, 2,
    // 1}.
    server.objects.AddObject(1, "|", {});
    server.objects.AddObject(2, "|Set", {1});
    server.objects.AddObject(3, "|Set|Bank A", {2, 1});
    server.objects.AddObject(4, "|Set|Bank A|Prog", {3, 2, 1});
    server.objects.AddObject(5, "|Other", {1});
    UseQuickLiveness(client);
    client.liveness.server_silence_limit_ms = 60000;
    // The factory is set before Connect, so every proxy the client makes is a TestProxy.
    client.SetProxyFactory(factory);
    ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kConnected);
    // Waits for the stream so that notifications published by a test are not missed.
    ASSERT_TRUE(AwaitNotificationStream(client, server));
  }
  void TearDown() override { client.Disconnect(); }

  TestProxy* Proxy(const boost::intrusive_ptr<Object>& object) {
    // Null if the object is not a TestProxy.
    return dynamic_cast<TestProxy*>(object.get());
  }
  // Publishes and waits until the proxy has heard it.
  void Deliver(const rdz::ServerPublishMessage& message, TestProxy* hearer) {
    // The count is taken before publishing, so an earlier message cannot end the wait.
    const int before = hearer->messages.load();
    server.Publish(message);
    ASSERT_TRUE(Eventually([&] { return hearer->messages.load() > before; }));
  }

  FakeServer server;
  STGClient client;
  std::shared_ptr<TestProxyFactory> factory = std::make_shared<TestProxyFactory>();
};

TEST_F(Directory, RepeatedPathGivesTheSameProxyWithoutAsking) {
  boost::intrusive_ptr<Object> first = client.GetObjectByPath("|Set|Bank A");
  ASSERT_NE(first, nullptr);
  // digests counts the digest requests the server has answered; an unchanged count after the
  // second look-up shows that it asked nothing.
  const int asked = server.objects.digests.load();
  boost::intrusive_ptr<Object> second = client.GetObjectByPath("|Set|Bank A");
  EXPECT_EQ(first, second);
  // Two references: first and second.
  EXPECT_EQ(first->GetReferenceCount(), 2);
  EXPECT_EQ(server.objects.digests.load(), asked);
  // The look-up by id returns the same proxy as the look-up by path.
  EXPECT_EQ(client.GetObjectById(3), first);
}

TEST_F(Directory, EmptyPathAndBarAreTheRoot) {
  boost::intrusive_ptr<Object> bar = client.GetObjectByPath("|");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(client.GetObjectByPath(""), bar);
}

TEST_F(Directory, UnknownPathGivesNullAndTheTemporaryProxyIsDeletedLater) {
  const int before = liveTestProxies.load();
  // The look-up makes a proxy while asking, and liveTestProxies counts it until it is deleted.
  EXPECT_EQ(client.GetObjectByPath("|Nowhere"), nullptr);
  // Deleted on the receive thread, between two polls.
  EXPECT_TRUE(Eventually([&] { return liveTestProxies.load() == before; }));
}

TEST_F(Directory, NothingWhileDisconnected) {
  // TearDown's Disconnect then runs on a client that is already disconnected.
  client.Disconnect();
  EXPECT_EQ(client.GetObjectByPath("|Set"), nullptr);
  EXPECT_EQ(factory->fetches.load(), 0);
}

TEST_F(Directory, RenameRewritesTheObjectAndItsDescendants) {
  boost::intrusive_ptr<Object> bank = client.GetObjectByPath("|Set|Bank A");
  boost::intrusive_ptr<Object> prog = client.GetObjectByPath("|Set|Bank A|Prog");
  boost::intrusive_ptr<Object> other = client.GetObjectByPath("|Other");
  ASSERT_TRUE(bank && prog && other);
  rdz::ServerPublishMessage renamed;
  renamed.set_object_id(3);
  renamed.mutable_object_renamed()->set_name("Bank B");
  // Delivered to object 3's proxy; its descendant's path changes as well, while its sibling's does
  // not.
  Deliver(renamed, Proxy(bank));
  EXPECT_EQ(bank->GetFullPath(), "|Set|Bank B");
  EXPECT_EQ(prog->GetFullPath(), "|Set|Bank B|Prog");
  EXPECT_EQ(other->GetFullPath(), "|Other");
  EXPECT_EQ(client.FindObjectByPath("|Set|Bank B|Prog"), prog);
  // The old path no longer finds anything.
  EXPECT_EQ(client.FindObjectByPath("|Set|Bank A|Prog"), nullptr);

  // An ancestor two levels up: the segment before the parent's changes.
  boost::intrusive_ptr<Object> set = client.GetObjectByPath("|Set");
  // Reuses the message: the rename payload is only overwritten, with object 2 as the new target.
  renamed.set_object_id(2);
  renamed.mutable_object_renamed()->set_name("Main");
  Deliver(renamed, Proxy(set));
  EXPECT_EQ(prog->GetFullPath(), "|Main|Bank B|Prog");
  EXPECT_EQ(bank->GetFullPath(), "|Main|Bank B");
}

TEST_F(Directory, ReplacedChildForgetsEveryProxyBelowIt) {
  boost::intrusive_ptr<Object> bank = client.GetObjectByPath("|Set|Bank A");
  boost::intrusive_ptr<Object> prog = client.GetObjectByPath("|Set|Bank A|Prog");
  boost::intrusive_ptr<Object> set = client.GetObjectByPath("|Set");
  rdz::ServerPublishMessage changed;
  changed.set_object_id(2);
  // Object 2 reports its child 3 replaced; the proxies below 3 are dropped from the directory.
  changed.mutable_object_child_changed()->set_old_child_object_id(3);
  Deliver(changed, Proxy(set));
  EXPECT_EQ(client.FindObjectByPath("|Set|Bank A|Prog"), nullptr);
  // The old child keeps its own entry.
  EXPECT_EQ(client.FindObjectByPath("|Set|Bank A"), bank);
  const int fetched = factory->fetches.load();
  // A fresh look-up fetches a new proxy, one fetch more than before.
  boost::intrusive_ptr<Object> fresh = client.GetObjectByPath("|Set|Bank A|Prog");
  EXPECT_NE(fresh, prog);
  EXPECT_EQ(factory->fetches.load(), fetched + 1);
}

TEST_F(Directory, ReleasedProxyIsNeverHandedOutAgain) {
  boost::intrusive_ptr<Object> prog = client.GetObjectByPath("|Set|Bank A|Prog");
  auto* raw = Proxy(prog);
  ASSERT_NE(raw, nullptr);
  // The extra reference keeps the proxy alive through prog.reset(), so the following
  // ReleaseReference is the last release.
  raw->AddReference();
  prog.reset();
  raw->ReleaseReference();
  // After its last release the proxy cannot be found, whether or not it has been deleted yet.
  EXPECT_EQ(client.FindObjectByPath("|Set|Bank A|Prog"), nullptr);
}

TEST_F(Directory, LookUpsRacingTheLastReleaseNeverReviveAProxy) {
  // Two threads take and drop the same object while the receive thread
  // deletes what they released; a revived proxy would be used after its
  // deletion (AddressSanitizer) or handed out released.
  auto hammer = [&] {
    for (int i = 0; i < 200; ++i) {
      boost::intrusive_ptr<Object> set = client.GetObjectByPath("|Set");
      ASSERT_NE(set, nullptr);
      // No look-up may return a proxy whose last reference is already released.
      EXPECT_FALSE(dynamic_cast<RemoteObject*>(set.get())->IsReleased());
      EXPECT_EQ(set->GetFullPath(), "|Set");
    }
  };
  // JoinWithin fails the test with its message if the thread does not end in time.
  BoundedThread first(hammer);
  BoundedThread second(hammer);
  first.JoinWithin("the first thread's look-ups did not end");
  second.JoinWithin("the second thread's look-ups did not end");
}

TEST_F(Directory, UnregisteringAnOlderProxyKeepsTheNewerOnesEntry) {
  boost::intrusive_ptr<Object> older = client.GetObjectByPath("|Other");
  // A copy of object 5's digest, used to build a second proxy for the same object.
  rdz::GetDigestResponse digest = server.objects.objects[5];
  boost::intrusive_ptr<RemoteObject> newer =
      factory->MakeObject(client, client.GetSession(), digest);
  // Registering the newer proxy takes over the path and the id from the older one.
  client.RegisterObject(newer->GetFullPath(), newer.get());
  older.reset();  // its last release unregisters it
  EXPECT_EQ(client.FindObjectById(5), newer);
  EXPECT_EQ(client.FindObjectByPath("|Other"), newer);
}

TEST_F(Directory, MultipleDigestsAskOnceForARepeatedPath) {
  std::vector<boost::intrusive_ptr<Object>> out;
  // Four paths, one repeated and one unknown; the repeat is asked only once.
  ASSERT_TRUE(client.GetMultipleDigests({"|Set", "|Nowhere", "|Set", "|Other"}, out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_NE(out[0], nullptr);
  EXPECT_EQ(out[0], out[2]);
  EXPECT_EQ(out[1], nullptr);
  EXPECT_EQ(out[3]->GetId(), 5);
  // Two references, from out[0] and out[2], which share one proxy.
  EXPECT_EQ(out[0]->GetReferenceCount(), 2);
  // A server that answers fewer digests than paths cannot be matched up.
  server.objects.drop_one_digest = true;
  std::vector<boost::intrusive_ptr<Object>> lied;
  // Returns false rather than pairing digests with the wrong paths.
  EXPECT_FALSE(client.GetMultipleDigests({"|Set|Bank A", "|Set|Bank A|Prog"}, lied));
}

TEST_F(Directory, ProxiesReleasedAfterTheConnectionEndsAreDeleted) {
  const int before = liveTestProxies.load();
  boost::intrusive_ptr<Object> prog = client.GetObjectByPath("|Set|Bank A|Prog");
  EXPECT_EQ(liveTestProxies.load(), before + 1);
  client.Disconnect();
  // Disconnect empties the directory even though prog is still held.
  EXPECT_EQ(client.CountDirectoryEntries(), 0u);
  prog.reset();  // scheduled, with no receive thread left to delete it
  ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kConnected);
  // The count is back to its baseline as soon as Connect returns, so the proxy scheduled while
  // disconnected was deleted by then.
  EXPECT_EQ(liveTestProxies.load(), before);
}

}  // namespace
}  // namespace Rivaze::testing
