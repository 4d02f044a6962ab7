#pragma once

#include <cstdint>
#include <memory>

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectPath.pb.h"
#include "API/Message/ParameterDescriptorMessages.pb.h"

namespace Rivaze {

class Client;
class ClientSession;
class RemoteObject;
class RemoteParameterDescriptor;

// Makes the proxies the client's directory hands out, each for the
// connection whose session it is given and through which it asks. A proxy
// is handed out holding one reference, taken before anything else could
// reach it (the returned handle adopts it); an invalid one is dropped by
// the client and deletes itself through the deferred deletion.
class ProxyFactory {
 public:
  virtual ~ProxyFactory() = default;
  // Fetches the object's digest from the server (by id or by path).
  virtual boost::intrusive_ptr<RemoteObject> MakeObject(
      Client& client, const std::shared_ptr<ClientSession>& session,
      const RiraDarazireZirarir::ObjectPath& where) = 0;
  virtual boost::intrusive_ptr<RemoteObject> MakeObject(
      Client& client, const std::shared_ptr<ClientSession>& session,
      const RiraDarazireZirarir::GetDigestResponse& digest) = 0;
  // Fetches the descriptor's digest from the server.
  virtual boost::shared_ptr<RemoteParameterDescriptor> MakeDescriptor(
      Client& client, const std::shared_ptr<ClientSession>& session,
      std::int64_t descriptor_id) = 0;
  virtual boost::shared_ptr<RemoteParameterDescriptor> MakeDescriptor(
      Client& client, const std::shared_ptr<ClientSession>& session, std::int64_t descriptor_id,
      const RiraDarazireZirarir::GetParameterDescriptorDigestResponse& digest) = 0;
};

}  // namespace Rivaze
