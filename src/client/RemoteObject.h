#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/ServerMessageListener.h"
#include "model/Object.h"

namespace Rivaze {

class Client;
class ClientSession;

// The part of a proxy of one server object that the client's directory
// relies on: its path and ancestors, and the counted lifetime that ends in a
// deferred deletion on the client's receive thread. Concrete proxies add the
// mirror of the object's state.
//
// A proxy belongs to one connection: it asks through that connection's
// session, which it holds, so once the connection ended its requests fail
// at once and never reach a later instrument.
//
// A new proxy starts with one reference, its maker's, which the maker's
// handle adopts (boost::intrusive_ptr(proxy, false)): a notification that
// reaches the proxy while it is still being built then cannot release it
// to nothing.
class RemoteObject : public Object, public ServerMessageListener {
 public:
  RemoteObject(Client* client, std::shared_ptr<ClientSession> session)
      : client_(client), session_(std::move(session)) {}

  Client* GetClient() const { return client_; }
  const std::shared_ptr<ClientSession>& GetSession() const { return session_; }
  bool IsValid() const override { return GetId() != 0 && client_ != nullptr; }

  std::string GetFullPath() const override;
  // The client rewrites the path when the object or an ancestor is renamed.
  void SetFullPath(const std::string& path);
  // The parent first, then the further ancestors up to the root.
  std::vector<std::int64_t> GetParentIds() const;

  void AddReference() override;
  // The last release takes the proxy out of the directory and hands it to
  // the client for deletion; it never deletes the proxy in the caller.
  void ReleaseReference() override;
  std::int32_t GetReferenceCount() const override;
  // Adds a reference unless the last one was already released: a released
  // proxy is on its way to deletion and is never handed out again.
  bool TryAddReference();
  bool IsReleased() const;
  // Lets go of the counted reference a resolved parent is held by.
  virtual void ReleaseParentReference() {}

 protected:
  void SetParentIds(std::vector<std::int64_t> ids);
  // Makes the proxy invalid (id 0), e.g. when its object was deleted.
  void Invalidate() { SetId(0); }
  using Object::SetId;

 private:
  Client* const client_;
  const std::shared_ptr<ClientSession> session_;
  mutable std::mutex pathMutex_;
  std::string fullPath_;
  std::vector<std::int64_t> parentIds_;
  mutable std::mutex referenceMutex_;
  std::int32_t referenceCount_ = 1;
  bool released_ = false;
};

}  // namespace Rivaze
