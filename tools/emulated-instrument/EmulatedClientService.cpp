#include "EmulatedClientService.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

namespace {
constexpr char kProductName[] = "rerur";
constexpr char kSystemId[] = "EMULATED-0001";
constexpr char kArchitecture[] = "emulated";
}  // namespace

void EmulatedClientService::IdentifyServer(const rdz::ClientIdentifyServerRequest&,
                                           std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ClientIdentifyServerResponse response;
  response.set_result(rdz::RESULT_OK);
  response.set_api_name(state_.api_name);
  response.set_api_version(state_.api_version);
  response.set_product_name_code(state_.product_code);
  response.set_product_name(kProductName);
  response.set_product_version(state_.firmware_version);
  response.set_unique_system_id(kSystemId);
  response.set_system_architecture(kArchitecture);
  response.set_product_model_name(kProductName);
  channel->send(response);
}

void EmulatedClientService::Add(const rdz::ClientAddRequest&,
                                std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ClientAddResponse response;
  {
    std::lock_guard lock(state_.clients_mutex);
    if (state_.refusal) {
      response.set_result(rdz::RESULT_GENERIC_FAILURE);
      response.set_rejection_reason(*state_.refusal);
      channel->send(response);
      return;
    }
    const std::int32_t id = state_.next_client_id++;
    state_.clients.insert(id);
    response.set_client_id(id);
  }
  // Shutting down while a client connects: it hears so before its answer.
  if (state_.faults.quitting) state_.publisher.PublishQuitting();
  response.set_result(rdz::RESULT_OK);
  response.set_synth_is_unavailable(!state_.synth_running);
  channel->send(response);
}

void EmulatedClientService::Remove(const rdz::ClientRemoveRequest& request,
                                   std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ClientRemoveResponse response;
  {
    std::lock_guard lock(state_.clients_mutex);
    response.set_result(state_.clients.erase(request.client_id()) == 1 ? rdz::RESULT_OK
                                                                       : rdz::RESULT_NO_OBJECT);
  }
  channel->send(response);
}

void EmulatedClientService::SetDateTime(const rdz::SetDateTimeRequest& request,
                                        std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::SetDateTimeResponse response;
  const bool valid = request.year() >= 1970 && request.month() < 12 && request.day() >= 1 &&
                     request.day() <= 31 && request.hour() < 24 && request.minute() < 60 &&
                     request.second() < 61;
  if (valid) {
    std::lock_guard lock(state_.clients_mutex);
    state_.date_time = DateTime{request.year(), request.month(),  request.day(),
                                request.hour(), request.minute(), request.second()};
  }
  response.set_result(valid ? rdz::RESULT_OK : rdz::RESULT_WRONG_PARAMETER);
  channel->send(response);
}

void EmulatedClientService::Ping(const rdz::ClientPingRequest&,
                                 std::unique_ptr<zmqrpc::server_channel> channel) {
  channel->send(rdz::ClientPingResponse());
}

void EmulatedClientService::Quit(const rdz::ServerQuitRequest&,
                                 std::unique_ptr<zmqrpc::server_channel> channel) {
  // The answer goes first; whoever owns the instrument sees the flag and
  // stops it, which tells every client.
  rdz::ServerQuitResponse response;
  response.set_result(rdz::RESULT_OK);
  channel->send(response);
  state_.quit_requested = true;
}

void EmulatedClientService::Checkpoint(const rdz::CheckpointRequest&,
                                       std::unique_ptr<zmqrpc::server_channel> channel) {
  // In one piece, so checkpoints are published in the order they were
  // answered, as by an instrument that serves one request at a time: with
  // more serving threads a later checkpoint could otherwise go out between
  // an earlier one's answer and its notification.
  std::lock_guard lock(state_.checkpoint_mutex);
  const std::uint32_t id = state_.next_checkpoint++;
  rdz::CheckpointResponse response;
  response.set_result(rdz::RESULT_OK);
  response.set_checkpoint_id(id);
  channel->send(response);
  // Everything published before this point has gone out ahead of it.
  rdz::ServerPublishMessage message;
  message.set_object_id(1);
  message.mutable_checkpoint()->set_checkpoint_id(id);
  state_.publisher.Publish(message);
}

}  // namespace Emulator
