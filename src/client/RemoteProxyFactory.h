/*
 * Declares the factory that gives the client full RemoteProxy objects and loaded
 * RemoteParameterDescriptors. One MakeObject overload starts from an object's path and the other
 * from a digest already in hand; the MakeDescriptor overloads likewise take an id alone or an id
 * with its digest.
 */
#pragma once

#include "client/ProxyFactory.h"

namespace Rivaze {

// Makes the full proxies and the shared descriptors the application uses.
class RemoteProxyFactory : public ProxyFactory {
 public:
  boost::intrusive_ptr<RemoteObject> MakeObject(
      Client& client, const std::shared_ptr<ClientSession>& session,
      const RiraDarazireZirarir::ObjectPath& where) override;
  boost::intrusive_ptr<RemoteObject> MakeObject(
      Client& client, const std::shared_ptr<ClientSession>& session,
      const RiraDarazireZirarir::GetDigestResponse& digest) override;
  boost::shared_ptr<RemoteParameterDescriptor> MakeDescriptor(
      Client& client, const std::shared_ptr<ClientSession>& session,
      std::int64_t descriptor_id) override;
  boost::shared_ptr<RemoteParameterDescriptor> MakeDescriptor(
      Client& client, const std::shared_ptr<ClientSession>& session, std::int64_t descriptor_id,
      const RiraDarazireZirarir::GetParameterDescriptorDigestResponse& digest) override;
};

}  // namespace Rivaze
