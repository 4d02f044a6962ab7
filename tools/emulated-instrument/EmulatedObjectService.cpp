/*
 * Serves object-tree requests by forwarding each one to `state_.objects` and turning the answer
 * into a response. Lookups that return an optional become RESULT_OK or RESULT_NO_OBJECT through
 * Found, with a zero, empty or false field on a miss. Changing calls pass the store's own
 * QueryResult through unchanged. SetValue is the only handler that checks a test fault, the
 * refused paths. CreateChildObject and CopyFromDatabase record the request's change type for
 * LastChangeType before anything else. Several handlers drop partly filled output when their call
 * fails.
 */
#include "EmulatedObjectService.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

namespace {
// Maps found to RESULT_OK and a miss to RESULT_NO_OBJECT.
rdz::QueryResult Found(bool found) { return found ? rdz::RESULT_OK : rdz::RESULT_NO_OBJECT; }
}  // namespace

void EmulatedObjectService::GetID(const rdz::GetIDRequest& request,
                                  std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetIDResponse response;
  const auto id = state_.objects.IdOfPath(request.object_path());
  response.set_result(Found(id.has_value()));
  // A missing object answers id 0 alongside RESULT_NO_OBJECT.
  response.set_object_id(id.value_or(0));
  channel->send(response);
}

void EmulatedObjectService::GetName(const rdz::GetNameRequest& request,
                                    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetNameResponse response;
  const auto name = state_.objects.Name(request.object_path());
  response.set_result(Found(name.has_value()));
  response.set_name(name.value_or(""));
  channel->send(response);
}

void EmulatedObjectService::IsEnabled(const rdz::IsEnabledRequest& request,
                                      std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::IsEnabledResponse response;
  // Uses the name lookup only as an existence test: every object found is reported enabled, and a
  // missing one answers RESULT_NO_OBJECT with `enabled` false.
  const bool found = state_.objects.Name(request.object_path()).has_value();
  response.set_result(Found(found));
  response.set_enabled(found);
  channel->send(response);
}

void EmulatedObjectService::GetFullPath(const rdz::GetFullPathRequest& request,
                                        std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetFullPathResponse response;
  const auto path = state_.objects.FullPath(request.object_path());
  response.set_result(Found(path.has_value()));
  response.set_full_path(path.value_or(""));
  channel->send(response);
}

void EmulatedObjectService::GetDigest(const rdz::GetDigestRequest& request,
                                      std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetDigestResponse response;
  // Digest fills the response itself. The result is set here only on a miss, so on success
  // whatever Digest wrote stands.
  if (!state_.objects.Digest(request.object_path(), response)) {
    response.set_result(rdz::RESULT_NO_OBJECT);
  }
  channel->send(response);
}

void EmulatedObjectService::GetMultipleDigests(const rdz::GetMultipleDigestsRequest& request,
                                               std::unique_ptr<zmqrpc::server_channel> channel) {
  // One digest per path, in order; an unknown object answers with id 0.
  rdz::GetMultipleDigestsResponse response;
  // The overall result is RESULT_OK even when every path is unknown; misses show only in each
  // entry's own result.
  response.set_result(rdz::RESULT_OK);
  for (const rdz::ObjectPath& path : request.object_path()) {
    rdz::GetDigestResponse* digest = response.add_digest();
    if (!state_.objects.Digest(path, *digest)) digest->set_result(rdz::RESULT_NO_OBJECT);
  }
  channel->send(response);
}

void EmulatedObjectService::GetDeepDigest(const rdz::GetDeepDigestRequest& request,
                                          std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetDeepDigestResponse response;
  std::vector<rdz::GetDigestResponse> digests;
  // The digests gathered are appended in order whatever the result, so a miss sends whatever
  // DeepDigest left in the vector.
  response.set_result(Found(state_.objects.DeepDigest(request.object_path(), digests)));
  for (auto& digest : digests) *response.add_digest() = std::move(digest);
  channel->send(response);
}

void EmulatedObjectService::GetNumChildren(const rdz::GetNumChildrenRequest& request,
                                           std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetNumChildrenResponse response;
  const auto count = state_.objects.NumChildren(request.object_path());
  response.set_result(Found(count.has_value()));
  // A missing object answers 0 children with RESULT_NO_OBJECT.
  response.set_num_children(count.value_or(0));
  channel->send(response);
}

void EmulatedObjectService::GetChildObject(const rdz::GetChildRequest& request,
                                           std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetChildResponse response;
  const auto child = state_.objects.ChildId(request.object_path(), request.child_index());
  response.set_result(Found(child.has_value()));
  response.set_object_id(child.value_or(0));
  channel->send(response);
}

void EmulatedObjectService::HasDynamicChildren(const rdz::HasDynamicChildrenRequest& request,
                                               std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::HasDynamicChildrenResponse response;
  const auto dynamic = state_.objects.HasDynamicChildren(request.object_path());
  response.set_result(Found(dynamic.has_value()));
  response.set_has_dynamic_children(dynamic.value_or(false));
  channel->send(response);
}

void EmulatedObjectService::CanCreateChildObject(const rdz::CanCreateChildRequest& request,
                                                 std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::CanCreateChildResponse response;
  const auto can = state_.objects.CanCreateChildren(request.object_path());
  response.set_result(Found(can.has_value()));
  response.set_can_create_child(can.value_or(false));
  channel->send(response);
}

void EmulatedObjectService::CanCreateType(const rdz::CanCreateTypeRequest& request,
                                          std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::CanCreateTypeResponse response;
  const auto can = state_.objects.CanCreateType(request.object_path(), request.storage_type_name());
  response.set_result(Found(can.has_value()));
  response.set_can_create_type(can.value_or(false));
  channel->send(response);
}

void EmulatedObjectService::CreateChildObject(const rdz::CreateChildRequest& request,
                                              std::unique_ptr<zmqrpc::server_channel> channel) {
  // Recorded before creating, so even a request that then fails changes LastChangeType.
  state_.last_change_type = request.change_type();
  rdz::CreateChildResponse response;
  std::int32_t created_at = 0;
  std::vector<std::int64_t> ids;
  // CreateChildren reports through `created_at` where the children went, which this response sends
  // back instead of the requested start index. On failure, neither that index nor any ids are
  // sent.
  response.set_result(state_.objects.CreateChildren(request.object_path(), request.start_index(),
                                                    request.num_objects(), created_at, ids));
  if (response.result() == rdz::RESULT_OK) {
    response.set_start_index(created_at);
    for (const std::int64_t id : ids) response.add_child_object_id(id);
  }
  channel->send(response);
}

void EmulatedObjectService::HasValue(const rdz::HasValueRequest& request,
                                     std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::HasValueResponse response;
  // A descriptor id of 0 means the object exists but holds no value. It then answers RESULT_OK
  // with `has_value` false.
  const auto descriptor = state_.objects.DescriptorIdOf(request.object_path());
  response.set_result(Found(descriptor.has_value()));
  response.set_has_value(descriptor.value_or(0) != 0);
  channel->send(response);
}

void EmulatedObjectService::GetParameterDescriptor(
    const rdz::GetParameterDescriptorRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetParameterDescriptorResponse response;
  const auto descriptor = state_.objects.DescriptorIdOf(request.object_path());
  // The same lookup as HasValue, read three ways: a missing object gives RESULT_NO_OBJECT,
  // descriptor 0 gives RESULT_WRONG_PARAMETER, and any other id gives RESULT_OK.
  response.set_result(!descriptor        ? rdz::RESULT_NO_OBJECT
                      : *descriptor == 0 ? rdz::RESULT_WRONG_PARAMETER
                                         : rdz::RESULT_OK);
  response.set_value_descriptor_id(descriptor.value_or(0));
  channel->send(response);
}

void EmulatedObjectService::GetValue(const rdz::GetValueRequest& request,
                                     std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetValueResponse response;
  response.set_result(state_.objects.GetValue(request.object_path(), *response.mutable_value()));
  // Drops anything GetValue wrote before failing, so a failed answer carries no value field.
  if (response.result() != rdz::RESULT_OK) response.clear_value();
  channel->send(response);
}

void EmulatedObjectService::SetValue(const rdz::SetValueRequest& request,
                                     std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::SetValueResponse response;
  const auto path = state_.objects.FullPath(request.object_path());
  // The refused set is matched against the full path, the same string a test passes to
  // SetValueRefused. An unknown object skips the check and gets the store's own result. A refused
  // value leaves the object unchanged.
  if (path && state_.faults.refused_values.Contains(*path)) {
    response.set_result(rdz::RESULT_GENERIC_FAILURE);
  } else {
    response.set_result(state_.objects.SetValue(request.object_path(), request.value()));
  }
  channel->send(response);
}

void EmulatedObjectService::SetValueByRelativeSteps(
    const rdz::SetValueByRelativeStepsRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::SetValueByRelativeStepsResponse response;
  // Step count and coarse flag go to the store as given; its result is sent unchanged.
  response.set_result(
      state_.objects.StepValue(request.object_path(), request.step(), request.coarse_change()));
  channel->send(response);
}

void EmulatedObjectService::WriteToBuffer(const rdz::WriteToBufferRequest& request,
                                          std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::WriteToBufferResponse response;
  response.set_result(
      state_.objects.WriteToBuffer(request.object_path(), *response.mutable_buffer()));
  // Drops any partly written buffer when the store fails.
  if (response.result() != rdz::RESULT_OK) response.clear_buffer();
  channel->send(response);
}

void EmulatedObjectService::ReadFromBuffer(const rdz::ReadFromBufferRequest& request,
                                           std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ReadFromBufferResponse response;
  response.set_result(state_.objects.ReadFromBuffer(request.object_path(), request.buffer()));
  channel->send(response);
}

void EmulatedObjectService::CopyFromDatabase(const rdz::CopyFromDatabaseRequest& request,
                                             std::unique_ptr<zmqrpc::server_channel> channel) {
  // Recorded before copying, as in CreateChildObject, so a failed copy still changes
  // LastChangeType.
  state_.last_change_type = request.change_type();
  rdz::CopyFromDatabaseResponse response;
  rdz::ObjectInfo info;
  response.set_result(
      state_.objects.CopyFromDatabase(request.object_path(), request.database_row_id(), info));
  // The object info is sent only on success.
  if (response.result() == rdz::RESULT_OK) *response.mutable_object_info() = std::move(info);
  channel->send(response);
}

void EmulatedObjectService::SetObjectInfo(const rdz::SetObjectInfoRequest& request,
                                          std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::SetObjectInfoResponse response;
  response.set_result(state_.objects.SetObjectInfo(request.object_path(), request.object_info()));
  channel->send(response);
}

void EmulatedObjectService::DebugString(const rdz::DebugStringRequest& request,
                                        std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::DebugStringResponse response;
  rdz::GetDigestResponse digest;
  // The debug string is protobuf's text rendering of the object's digest message, sent only when
  // the object is found.
  response.set_result(Found(state_.objects.Digest(request.object_path(), digest)));
  if (response.result() == rdz::RESULT_OK) response.set_debug_string(digest.DebugString());
  channel->send(response);
}

void EmulatedObjectService::HasDefaultSettings(const rdz::HasDefaultSettingsRequest& request,
                                               std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::HasDefaultSettingsResponse response;
  const auto has = state_.objects.HasDefaults(request.object_path());
  response.set_result(Found(has.has_value()));
  response.set_has_default_settings(has.value_or(false));
  channel->send(response);
}

void EmulatedObjectService::WriteAsDefaults(const rdz::WriteAsDefaultsRequest& request,
                                            std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::WriteAsDefaultsResponse response;
  response.set_result(state_.objects.WriteAsDefaults(request.object_path()));
  channel->send(response);
}

void EmulatedObjectService::RecallDefaultSettings(const rdz::RecallDefaultSettingsRequest& request,
                                                  std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::RecallDefaultSettingsResponse response;
  // `had` starts false, so a failed recall reports no defaults unless the store set it.
  bool had = false;
  response.set_result(state_.objects.RecallDefaults(request.object_path(), had));
  response.set_had_default_settings(had);
  channel->send(response);
}

void EmulatedObjectService::GetModulatedValuesAndSources(
    const rdz::GetModulatedValuesAndSourcesRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetModulatedValuesAndSourcesResponse response;
  const rdz::QueryResult result = state_.objects.ModulatedValues(request, response);
  // A request that cannot be answered whole gets no values at all.
  if (result != rdz::RESULT_OK) response.Clear();
  // Set after Clear, which would otherwise wipe it.
  response.set_result(result);
  channel->send(response);
}

}  // namespace Emulator
