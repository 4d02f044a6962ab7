/*
 * Declares the emulator's handlers for the object service, one override per request type of the
 * generated RiraDarazireZirarir::ObjectService base, reached through ServedService, whose
 * constructors it reuses. Every handler receives the decoded request by const reference and the
 * reply channel by unique_ptr, so once called the handler owns the channel and is the one that
 * answers through it. The handlers group into look-up by id, name and path, digests, children and
 * their creation, values and parameter descriptors, storage images, and default settings.
 */
#pragma once

#include "API/Message/ObjectMessages.zmqrpc.h"
#include "ServedService.h"

namespace Emulator {

// The instrument's object tree: look-up by path and id, digests, children,
// values and the storage images of the settings objects.
class EmulatedObjectService : public ServedService<RiraDarazireZirarir::ObjectService> {
 public:
  using ServedService::ServedService;

  // Look-up of an object by its path; the reply goes out on the channel this handler now owns.
  void GetID(const RiraDarazireZirarir::GetIDRequest& request,
             std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetName(const RiraDarazireZirarir::GetNameRequest& request,
               std::unique_ptr<zmqrpc::server_channel> channel) override;
  void IsEnabled(const RiraDarazireZirarir::IsEnabledRequest& request,
                 std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetFullPath(const RiraDarazireZirarir::GetFullPathRequest& request,
                   std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Digest of one object; the next two declarations cover several objects in one request and an
  // object together with what lies below it.
  void GetDigest(const RiraDarazireZirarir::GetDigestRequest& request,
                 std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetMultipleDigests(const RiraDarazireZirarir::GetMultipleDigestsRequest& request,
                          std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetDeepDigest(const RiraDarazireZirarir::GetDeepDigestRequest& request,
                     std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Child handling: count, fetch by request, whether children can change, and whether and of what
  // type a child may be created.
  void GetNumChildren(const RiraDarazireZirarir::GetNumChildrenRequest& request,
                      std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetChildObject(const RiraDarazireZirarir::GetChildRequest& request,
                      std::unique_ptr<zmqrpc::server_channel> channel) override;
  void HasDynamicChildren(const RiraDarazireZirarir::HasDynamicChildrenRequest& request,
                          std::unique_ptr<zmqrpc::server_channel> channel) override;
  void CanCreateChildObject(const RiraDarazireZirarir::CanCreateChildRequest& request,
                            std::unique_ptr<zmqrpc::server_channel> channel) override;
  void CanCreateType(const RiraDarazireZirarir::CanCreateTypeRequest& request,
                     std::unique_ptr<zmqrpc::server_channel> channel) override;
  void CreateChildObject(const RiraDarazireZirarir::CreateChildRequest& request,
                         std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Value access: presence, descriptor, read, write, and a change counted in steps from the
  // present value.
  void HasValue(const RiraDarazireZirarir::HasValueRequest& request,
                std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetParameterDescriptor(const RiraDarazireZirarir::GetParameterDescriptorRequest& request,
                              std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetValue(const RiraDarazireZirarir::GetValueRequest& request,
                std::unique_ptr<zmqrpc::server_channel> channel) override;
  void SetValue(const RiraDarazireZirarir::SetValueRequest& request,
                std::unique_ptr<zmqrpc::server_channel> channel) override;
  void SetValueByRelativeSteps(const RiraDarazireZirarir::SetValueByRelativeStepsRequest& request,
                               std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Storage images of the settings objects, in both directions, plus a copy taken from the
  // database.
  void WriteToBuffer(const RiraDarazireZirarir::WriteToBufferRequest& request,
                     std::unique_ptr<zmqrpc::server_channel> channel) override;
  void ReadFromBuffer(const RiraDarazireZirarir::ReadFromBufferRequest& request,
                      std::unique_ptr<zmqrpc::server_channel> channel) override;
  void CopyFromDatabase(const RiraDarazireZirarir::CopyFromDatabaseRequest& request,
                        std::unique_ptr<zmqrpc::server_channel> channel) override;
  void SetObjectInfo(const RiraDarazireZirarir::SetObjectInfoRequest& request,
                     std::unique_ptr<zmqrpc::server_channel> channel) override;
  void DebugString(const RiraDarazireZirarir::DebugStringRequest& request,
                   std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Default settings: whether an object has them, storing the present values as defaults, and
  // recalling them.
  void HasDefaultSettings(const RiraDarazireZirarir::HasDefaultSettingsRequest& request,
                          std::unique_ptr<zmqrpc::server_channel> channel) override;
  void WriteAsDefaults(const RiraDarazireZirarir::WriteAsDefaultsRequest& request,
                       std::unique_ptr<zmqrpc::server_channel> channel) override;
  void RecallDefaultSettings(const RiraDarazireZirarir::RecallDefaultSettingsRequest& request,
                             std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Declared over three lines, as it has the longest request type name.
  void GetModulatedValuesAndSources(
      const RiraDarazireZirarir::GetModulatedValuesAndSourcesRequest& request,
      std::unique_ptr<zmqrpc::server_channel> channel) override;
};

}  // namespace Emulator
