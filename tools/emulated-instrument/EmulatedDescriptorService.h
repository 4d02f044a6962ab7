/*
 * Declares the handlers of the parameter descriptor service. Each handler resolves the request's
 * descriptor id through the private Find and answers on the channel it is handed. What a
 * descriptor does with a value (range, texts, groups, stored form) is decided by the object tree's
 * descriptor table. These handlers only map its answers to result codes.
 */
#pragma once

#include "API/Message/ParameterDescriptorMessages.zmqrpc.h"
#include "ServedService.h"

namespace Emulator {

// The instrument's parameter descriptors: digests, value texts, ranges and
// the stored form of values, the objects that modulate or that a value names.
class EmulatedDescriptorService
    : public ServedService<RiraDarazireZirarir::ParameterDescriptorService> {
 public:
  using ServedService::ServedService;

  // RESULT_NO_OBJECT for an unknown id; otherwise the table fills the whole digest.
  void GetDigest(const RiraDarazireZirarir::GetParameterDescriptorDigestRequest& request,
                 std::unique_ptr<zmqrpc::server_channel> channel) override;
  // One digest per requested id in request order, under an overall result of OK.
  void GetMultipleDigests(
      const RiraDarazireZirarir::GetParameterDescriptorMultipleDigestsRequest& request,
      std::unique_ptr<zmqrpc::server_channel> channel) override;
  void IsValidValue(const RiraDarazireZirarir::IsValidValueRequest& request,
                    std::unique_ptr<zmqrpc::server_channel> channel) override;
  // RESULT_NOT_IMPLEMENTED when the descriptor's values are too many to list.
  void GetValidValues(const RiraDarazireZirarir::GetValidValuesRequest& request,
                      std::unique_ptr<zmqrpc::server_channel> channel) override;
  void ClipValue(const RiraDarazireZirarir::ClipValueRequest& request,
                 std::unique_ptr<zmqrpc::server_channel> channel) override;
  void ConvertValueToText(const RiraDarazireZirarir::ConvertValueToTextRequest& request,
                          std::unique_ptr<zmqrpc::server_channel> channel) override;
  void ConvertTextToValue(const RiraDarazireZirarir::ConvertTextToValueRequest& request,
                          std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetValueGroup(const RiraDarazireZirarir::GetValueGroupRequest& request,
                     std::unique_ptr<zmqrpc::server_channel> channel) override;
  void ConvertValueToStorage(const RiraDarazireZirarir::ConvertValueToStorageRequest& request,
                             std::unique_ptr<zmqrpc::server_channel> channel) override;
  void ConvertValueFromStorage(const RiraDarazireZirarir::ConvertValueFromStorageRequest& request,
                               std::unique_ptr<zmqrpc::server_channel> channel) override;
  // The result reflects only whether the descriptor exists, not the is_leaf answer.
  void IsAssociatedLeafObject(const RiraDarazireZirarir::IsAssociatedLeafObjectRequest& request,
                              std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Answers the object registered for the request's source id, or RESULT_NO_OBJECT when there is
  // none.
  void GetModulationSourceObject(
      const RiraDarazireZirarir::GetModulationSourceObjectRequest& request,
      std::unique_ptr<zmqrpc::server_channel> channel) override;

 private:
  // nullptr for an id the descriptor table does not hold.
  const Descriptor* Find(std::int64_t id) const;
};

}  // namespace Emulator
