/*
 * Each handler resolves the request's descriptor id through the object tree's descriptor table,
 * hands the value or text to that table and turns the outcome into a result code. A missing
 * descriptor gives RESULT_NO_OBJECT, and an empty answer from the table gives
 * RESULT_WRONG_PARAMETER (RESULT_NOT_IMPLEMENTED for valid values). Otherwise the result is
 * RESULT_OK, with the table's value copied in. Every handler sends exactly one response on its
 * channel.
 */
#include "EmulatedDescriptorService.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

// Looked up again on every request; nullptr for an unknown id, which each handler below answers
// with RESULT_NO_OBJECT.
const Descriptor* EmulatedDescriptorService::Find(std::int64_t id) const {
  return state_.objects.Descriptors().Find(id);
}

void EmulatedDescriptorService::GetDigest(const rdz::GetParameterDescriptorDigestRequest& request,
                                          std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetParameterDescriptorDigestResponse response;
  // Only the unknown-id branch sets a result in this handler.
  if (const Descriptor* descriptor = Find(request.value_descriptor_id())) {
    state_.objects.Descriptors().FillDigest(*descriptor, response);
  } else {
    response.set_result(rdz::RESULT_NO_OBJECT);
  }
  channel->send(response);
}

void EmulatedDescriptorService::GetMultipleDigests(
    const rdz::GetParameterDescriptorMultipleDigestsRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  // One digest per id, in order; an unknown id gets RESULT_NO_OBJECT of its own.
  rdz::GetParameterDescriptorMultipleDigestsResponse response;
  // The outer result is OK even when every id is unknown, or when no ids are given; failures show
  // only in the individual digests.
  response.set_result(rdz::RESULT_OK);
  for (const std::int64_t id : request.value_descriptor_id()) {
    // The digest is added before the lookup, so the nth digest always answers the nth requested
    // id.
    rdz::GetParameterDescriptorDigestResponse* digest = response.add_digest();
    if (const Descriptor* descriptor = Find(id)) {
      state_.objects.Descriptors().FillDigest(*descriptor, *digest);
    } else {
      digest->set_result(rdz::RESULT_NO_OBJECT);
    }
  }
  channel->send(response);
}

void EmulatedDescriptorService::IsValidValue(const rdz::IsValidValueRequest& request,
                                             std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::IsValidValueResponse response;
  const Descriptor* descriptor = Find(request.value_descriptor_id());
  response.set_result(descriptor ? rdz::RESULT_OK : rdz::RESULT_NO_OBJECT);
  // With no descriptor, && skips IsValid and is_valid stays false beside RESULT_NO_OBJECT.
  response.set_is_valid(descriptor &&
                        state_.objects.Descriptors().IsValid(*descriptor, request.value()));
  channel->send(response);
}

void EmulatedDescriptorService::GetValidValues(const rdz::GetValidValuesRequest& request,
                                               std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetValidValuesResponse response;
  const Descriptor* descriptor = Find(request.value_descriptor_id());
  const auto values =
      descriptor ? state_.objects.Descriptors().ValidValues(*descriptor) : std::nullopt;
  // Too many values to list makes ValidValues give nothing, answered as RESULT_NOT_IMPLEMENTED
  // with an empty list rather than as a wrong parameter.
  response.set_result(!descriptor ? rdz::RESULT_NO_OBJECT
                      : values    ? rdz::RESULT_OK
                                  : rdz::RESULT_NOT_IMPLEMENTED);
  if (values) {
    for (const auto& value : *values) *response.add_valid_value() = value;
  }
  channel->send(response);
}

void EmulatedDescriptorService::ClipValue(const rdz::ClipValueRequest& request,
                                          std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ClipValueResponse response;
  const Descriptor* descriptor = Find(request.value_descriptor_id());
  const auto clipped =
      descriptor ? state_.objects.Descriptors().Clip(*descriptor, request.value()) : std::nullopt;
  // Clip gives nothing only for a value of the wrong kind; a value of the right kind but out of
  // range is moved to the nearest valid one and answered OK.
  response.set_result(!descriptor ? rdz::RESULT_NO_OBJECT
                      : clipped   ? rdz::RESULT_OK
                                  : rdz::RESULT_WRONG_PARAMETER);
  if (clipped) *response.mutable_value() = *clipped;
  channel->send(response);
}

void EmulatedDescriptorService::ConvertValueToText(
    const rdz::ConvertValueToTextRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ConvertValueToTextResponse response;
  const Descriptor* descriptor = Find(request.value_descriptor_id());
  const auto text =
      descriptor ? state_.objects.Descriptors().ToText(*descriptor, request.value()) : std::nullopt;
  response.set_result(!descriptor ? rdz::RESULT_NO_OBJECT
                      : text      ? rdz::RESULT_OK
                                  : rdz::RESULT_WRONG_PARAMETER);
  // An invalid value still gets a text field, empty, so a caller must read the result rather than
  // the text.
  response.set_text(text.value_or(""));
  channel->send(response);
}

void EmulatedDescriptorService::ConvertTextToValue(
    const rdz::ConvertTextToValueRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ConvertTextToValueResponse response;
  const Descriptor* descriptor = Find(request.value_descriptor_id());
  const auto value = descriptor ? state_.objects.Descriptors().FromText(*descriptor, request.text())
                                : std::nullopt;
  // Text the table cannot turn into a value is answered RESULT_WRONG_PARAMETER with no value set.
  response.set_result(!descriptor ? rdz::RESULT_NO_OBJECT
                      : value     ? rdz::RESULT_OK
                                  : rdz::RESULT_WRONG_PARAMETER);
  if (value) *response.mutable_value() = *value;
  channel->send(response);
}

void EmulatedDescriptorService::GetValueGroup(const rdz::GetValueGroupRequest& request,
                                              std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetValueGroupResponse response;
  const Descriptor* descriptor = Find(request.value_descriptor_id());
  // A known descriptor is always OK here, because ValueGroup answers 0 for a value outside the
  // groups or for a descriptor without groups, so 0 is no error.
  response.set_result(descriptor ? rdz::RESULT_OK : rdz::RESULT_NO_OBJECT);
  if (descriptor) {
    response.set_value_group(state_.objects.Descriptors().ValueGroup(*descriptor, request.value()));
  }
  channel->send(response);
}

void EmulatedDescriptorService::ConvertValueToStorage(
    const rdz::ConvertValueToStorageRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ConvertValueToStorageResponse response;
  const Descriptor* descriptor = Find(request.value_descriptor_id());
  const auto stored = descriptor
                          ? state_.objects.Descriptors().ToStorage(*descriptor, request.value())
                          : std::nullopt;
  // For the program selector the stored form is the slot id of the program its row id names;
  // anything the table cannot convert is a wrong parameter.
  response.set_result(!descriptor ? rdz::RESULT_NO_OBJECT
                      : stored    ? rdz::RESULT_OK
                                  : rdz::RESULT_WRONG_PARAMETER);
  if (stored) *response.mutable_value() = *stored;
  channel->send(response);
}

void EmulatedDescriptorService::ConvertValueFromStorage(
    const rdz::ConvertValueFromStorageRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ConvertValueFromStorageResponse response;
  const Descriptor* descriptor = Find(request.value_descriptor_id());
  const auto value = descriptor
                         ? state_.objects.Descriptors().FromStorage(*descriptor, request.value())
                         : std::nullopt;
  // The reverse of ConvertValueToStorage, with the same three outcomes.
  response.set_result(!descriptor ? rdz::RESULT_NO_OBJECT
                      : value     ? rdz::RESULT_OK
                                  : rdz::RESULT_WRONG_PARAMETER);
  if (value) *response.mutable_value() = *value;
  channel->send(response);
}

void EmulatedDescriptorService::IsAssociatedLeafObject(
    const rdz::IsAssociatedLeafObjectRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::IsAssociatedLeafObjectResponse response;
  // The result says only whether the descriptor exists; is_leaf is asked of the object tree with
  // the raw ids even when it does not.
  response.set_result(Find(request.value_descriptor_id()) ? rdz::RESULT_OK : rdz::RESULT_NO_OBJECT);
  response.set_is_leaf(
      state_.objects.IsAssociatedLeaf(request.value_descriptor_id(), request.object_id()));
  channel->send(response);
}

void EmulatedDescriptorService::GetModulationSourceObject(
    const rdz::GetModulationSourceObjectRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetModulationSourceObjectResponse response;
  const Descriptor* descriptor = Find(request.value_descriptor_id());
  // 0 stands for no object, so a source mapped to object 0 is also answered RESULT_NO_OBJECT.
  std::int64_t object = 0;
  if (descriptor) {
    const auto source = descriptor->modulation_sources.find(request.source_id());
    // A source id missing from the descriptor's map leaves object at 0.
    if (source != descriptor->modulation_sources.end()) object = source->second;
  }
  response.set_result(object != 0 ? rdz::RESULT_OK : rdz::RESULT_NO_OBJECT);
  response.set_object_id(object);
  channel->send(response);
}

}  // namespace Emulator
