#include "client/RemoteEventManager.h"

#include "client/Client.h"
#include "client/SendWithoutWaiting.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

namespace {

template <class Request>
Request NoteRequest(std::int32_t channel, std::int32_t note, std::int32_t velocity,
                    bool isInternal) {
  Request request;
  request.set_channel(channel);
  request.set_note(note);
  request.set_velocity(velocity);
  request.set_is_internal(isInternal);
  return request;
}

}  // namespace

void RemoteEventManager::NoteOn(std::int32_t channel, std::int32_t note, std::int32_t velocity,
                                bool isInternal) {
  SendWithoutWaiting<rdz::NoteOnResponse>(
      client_.event_service.get(), &rdz::EventService_Stub::NoteOn,
      NoteRequest<rdz::NoteOnRequest>(channel, note, velocity, isInternal),
      client_.request_time_limit_ms.load());
}

void RemoteEventManager::NoteOff(std::int32_t channel, std::int32_t note, std::int32_t velocity,
                                 bool isInternal) {
  SendWithoutWaiting<rdz::NoteOffResponse>(
      client_.event_service.get(), &rdz::EventService_Stub::NoteOff,
      NoteRequest<rdz::NoteOffRequest>(channel, note, velocity, isInternal),
      client_.request_time_limit_ms.load());
}

void RemoteEventManager::RawMidiMessage(const std::uint8_t* bytes, std::size_t length,
                                        bool isInternal) {
  if (bytes == nullptr && length != 0) return;
  rdz::RawMidiMessageRequest request;
  if (length != 0) request.set_midi_message(reinterpret_cast<const char*>(bytes), length);
  request.set_is_internal(isInternal);
  SendWithoutWaiting<rdz::RawMidiMessageResponse>(client_.event_service.get(),
                                                  &rdz::EventService_Stub::RawMidiMessage, request,
                                                  client_.request_time_limit_ms.load());
}

}  // namespace Rivaze
