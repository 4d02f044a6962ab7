/*
 * Builds the client's full proxies and its descriptors. Each MakeObject wraps a new RemoteProxy in
 * a handle that takes over the reference the proxy already holds from its constructor, so the
 * count is one when the handle returns. Each MakeDescriptor builds a shared
 * RemoteParameterDescriptor and hands it out only once that descriptor reports itself loaded.
 */
#include "client/RemoteProxyFactory.h"

#include "client/RemoteParameterDescriptor.h"
#include "client/RemoteProxy.h"

#include <boost/make_shared.hpp>

namespace Rivaze {

// A new proxy holds its maker's reference from its first moment (it may be
// reached by a notification while its constructor still runs): the handle
// adopts it.
boost::intrusive_ptr<RemoteObject> RemoteProxyFactory::MakeObject(
    Client& client, const std::shared_ptr<ClientSession>& session,
    const RiraDarazireZirarir::ObjectPath& where) {
  // The false argument adopts the existing count instead of adding one to it.
  return boost::intrusive_ptr<RemoteObject>(new RemoteProxy(client, session, where), false);
}

boost::intrusive_ptr<RemoteObject> RemoteProxyFactory::MakeObject(
    Client& client, const std::shared_ptr<ClientSession>& session,
    const RiraDarazireZirarir::GetDigestResponse& digest) {
  return boost::intrusive_ptr<RemoteObject>(new RemoteProxy(client, session, digest), false);
}

boost::shared_ptr<RemoteParameterDescriptor> RemoteProxyFactory::MakeDescriptor(
    Client& client, const std::shared_ptr<ClientSession>& session, std::int64_t descriptor_id) {
  auto made = boost::make_shared<RemoteParameterDescriptor>(client, session, descriptor_id);
  // A descriptor that did not load is not handed out: the empty pointer tells the caller it
  // failed, and the local's last reference frees it.
  if (!made->IsLoaded()) return {};
  return made;
}

boost::shared_ptr<RemoteParameterDescriptor> RemoteProxyFactory::MakeDescriptor(
    Client& client, const std::shared_ptr<ClientSession>& session, std::int64_t descriptor_id,
    const RiraDarazireZirarir::GetParameterDescriptorDigestResponse& digest) {
  auto made = boost::make_shared<RemoteParameterDescriptor>(client, session, descriptor_id, digest);
  if (!made->IsLoaded()) return {};
  return made;
}

}  // namespace Rivaze
