/*
 * Mirrors a remote object with only a name, path, parent ids and id taken from a GetDigest
 * response, and answers every other Object call with an empty, zero or false value.
 * TestProxyFactory makes each proxy, either from a digest it fetches for an object path or from
 * one already given; a fetch that throws or reports a non-OK result yields a proxy with id 0. A
 * proxy that IsValid accepts listens for server messages on its session, counts them, follows
 * renames and, on deletion, unregisters itself and invalidates. liveTestProxies and fetches let
 * tests count live proxies and path fetches.
 */
#pragma once

// A proxy that mirrors only what the directory needs (id, name, path,
// ancestors), built from the server's digest, and a factory for it.

#include <atomic>
#include <string>
#include <vector>

#include "client/Client.h"
#include "client/ProxyFactory.h"
#include "client/RemoteObject.h"

namespace Rivaze::testing {

// Incremented in each TestProxy constructor and decremented in its destructor, so it holds the
// number of proxies not yet destroyed.
inline std::atomic<int> liveTestProxies{0};

class TestProxy : public RemoteObject {
 public:
  TestProxy(Client& client, std::shared_ptr<ClientSession> session,
            const RiraDarazireZirarir::GetDigestResponse& digest)
      : RemoteObject(&client, std::move(session)) {
    ++liveTestProxies;
    Apply(digest);
  }
  ~TestProxy() override {
    --liveTestProxies;
    NotifyDestroyedAndDetach();
  }

  // Sets the id before checking IsValid, so the check sees this digest's fields, and the proxy
  // registers as a server message listener only when that check passes.
  void Apply(const RiraDarazireZirarir::GetDigestResponse& digest) {
    name_ = digest.name();
    SetFullPath(digest.full_path());
    SetParentIds({digest.parent_id().begin(), digest.parent_id().end()});
    SetId(digest.object_id());
    if (IsValid()) GetClient()->AddServerMessageListener(*GetSession(), GetId(), this);
  }

  void OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage& message) override {
    ++messages;
    // A deletion drops the listener and the client's registration before invalidating, so no later
    // message reaches this proxy through the listener list.
    if (message.has_object_deleted()) {
      GetClient()->RemoveServerMessageListener(GetId(), this);
      GetClient()->UnregisterObject(this);
      Invalidate();
    } else if (message.has_object_renamed()) {
      name_ = message.object_renamed().name();
    }
  }

  // Counts every server message delivered, whatever its kind, including deletions and renames.
  std::atomic<int> messages{0};

  // These overrides give the Object interface inert answers: no children, no value, no database
  // and only the dummy descriptor.
  void SetName(const char* name) override { name_ = name; }
  std::string GetName() const override { return name_; }
  std::string GetRelativePath(const Object*) const override { return name_; }
  std::vector<std::int32_t> GetDatabaseTypes() const override { return {}; }
  Poco::UUID GetDatabaseUuid() const override { return Poco::UUID::null(); }
  std::int64_t WriteToDatabase(std::int64_t, const Poco::UUID&) override { return 0; }
  bool CopyFromDatabase(std::int64_t, int) override { return false; }
  std::int32_t GetNumChildren() const override { return 0; }
  Object* GetChild(std::int32_t) override { return nullptr; }
  bool HasDynamicChildren() const override { return false; }
  std::string GetChildTypeName() const override { return {}; }
  bool CanCreateType(const char*) const override { return false; }
  std::int32_t CreateChildObject(std::int32_t, std::int32_t, int) override { return 0; }
  bool DeleteChildObject(std::int32_t, std::int32_t, int) override { return false; }
  void RearrangeChildObject(const std::vector<std::int32_t>&, int) override {}
  ParameterDescriptor* GetParameterDescriptorOrDummy() const override {
    return &DummyParameterDescriptor::GetInstance();
  }
  bool HasParameterDescriptor() const override { return false; }
  ParameterValue GetValue() const override { return {}; }
  void SetValue(const ParameterValue&, int) override {}
  void SetValueByRelativeSteps(std::int32_t, bool, int) override {}
  void SuggestValue(const ParameterValue&) override {}
  bool IsValueEditable() const override { return false; }
  bool ReadFromBufferUndoable(const std::string&) override { return false; }
  bool RecallDefaultSettingsUndoable() override { return false; }
  bool CollectModulationTargets(std::vector<boost::intrusive_ptr<Object>>&) override {
    return false;
  }
  std::string GetValueText(const ParameterValue&) const override { return {}; }
  UndoManagerBase* GetUndoManager() const override { return nullptr; }
  void ApplyValue(const ParameterValue&, int) override {}
  void SetCachedValue(const ParameterValue&) override {}
  Object* ChildAt(std::int32_t) override { return nullptr; }
  void RemoveChildObjects(std::int32_t, std::int32_t, int) override {}
  Listener* GetForwardingListener() const override { return nullptr; }

 private:
  std::string name_;
};

class TestProxyFactory : public ProxyFactory {
 public:
  boost::intrusive_ptr<RemoteObject> MakeObject(
      Client& client, const std::shared_ptr<ClientSession>& session,
      const RiraDarazireZirarir::ObjectPath& where) override {
    // Counted before the fetch, so a fetch that throws or fails still counts.
    ++fetches;
    RiraDarazireZirarir::GetDigestRequest request;
    *request.mutable_object_path() = where;
    RiraDarazireZirarir::GetDigestResponse digest;
    try {
      // Bounded by the client's request time limit as read at this call; any exception leaves a
      // cleared digest.
      session->object_service->GetDigest(request, &digest, client.request_time_limit_ms.load());
    } catch (const std::exception&) {
      digest.Clear();
    }
    // A cleared digest or a non-OK result gives object id 0, so a proxy is still built but carries
    // id 0.
    if (digest.result() != RiraDarazireZirarir::RESULT_OK) digest.set_object_id(0);
    // With add_ref false, the intrusive pointer takes the new object without adding a reference.
    return {new TestProxy(client, session, digest), false};
  }
  boost::intrusive_ptr<RemoteObject> MakeObject(
      Client& client, const std::shared_ptr<ClientSession>& session,
      const RiraDarazireZirarir::GetDigestResponse& digest) override {
    return {new TestProxy(client, session, digest), false};
  }
  // No descriptors are made; callers of either overload receive an empty pointer.
  boost::shared_ptr<RemoteParameterDescriptor> MakeDescriptor(Client&,
                                                              const std::shared_ptr<ClientSession>&,
                                                              std::int64_t) override {
    return {};
  }
  boost::shared_ptr<RemoteParameterDescriptor> MakeDescriptor(
      Client&, const std::shared_ptr<ClientSession>&, std::int64_t,
      const RiraDarazireZirarir::GetParameterDescriptorDigestResponse&) override {
    return {};
  }

  // Number of path-based MakeObject calls, whether or not their fetch succeeded.
  std::atomic<int> fetches{0};
};

}  // namespace Rivaze::testing
