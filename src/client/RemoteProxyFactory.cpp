#include "client/RemoteProxyFactory.h"

#include "client/RemoteParameterDescriptor.h"
#include "client/RemoteProxy.h"

#include <boost/make_shared.hpp>

namespace Rivaze {

boost::intrusive_ptr<RemoteObject> RemoteProxyFactory::MakeObject(
    Client& client, const RiraDarazireZirarir::ObjectPath& where) {
  return boost::intrusive_ptr<RemoteObject>(new RemoteProxy(client, where));
}

boost::intrusive_ptr<RemoteObject> RemoteProxyFactory::MakeObject(
    Client& client, const RiraDarazireZirarir::GetDigestResponse& digest) {
  return boost::intrusive_ptr<RemoteObject>(new RemoteProxy(client, digest));
}

boost::shared_ptr<RemoteParameterDescriptor> RemoteProxyFactory::MakeDescriptor(
    Client& client, std::int64_t descriptor_id) {
  auto made = boost::make_shared<RemoteParameterDescriptor>(client, descriptor_id);
  if (!made->IsLoaded()) return {};
  return made;
}

boost::shared_ptr<RemoteParameterDescriptor> RemoteProxyFactory::MakeDescriptor(
    Client& client, std::int64_t descriptor_id,
    const RiraDarazireZirarir::GetParameterDescriptorDigestResponse& digest) {
  auto made = boost::make_shared<RemoteParameterDescriptor>(client, descriptor_id, digest);
  if (!made->IsLoaded()) return {};
  return made;
}

}  // namespace Rivaze
