/*
 * Builds one protobuf request per note or raw MIDI event and hands it to SendWithoutWaiting, with
 * the event service of the client's current session and the client's ordinary time limit. The
 * session is fetched anew for each event and held in a local shared_ptr while the send is set up.
 * With no session, the stub passed on is null.
 */
#include "client/RemoteEventManager.h"

#include "client/Client.h"
#include "client/SendWithoutWaiting.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

namespace {

// Fills the four fields that the note-on and note-off requests share; the two differ only in their
// type.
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

// Null when the client has no session, so the callers need not test the session themselves.
rdz::EventService_Stub* Events(const std::shared_ptr<ClientSession>& session) {
  return session ? session->event_service.get() : nullptr;
}

}  // namespace

void RemoteEventManager::NoteOn(std::int32_t channel, std::int32_t note, std::int32_t velocity,
                                bool isInternal) {
  const std::shared_ptr<ClientSession> session = client_.GetSession();
  SendWithoutWaiting<rdz::NoteOnResponse>(
      Events(session), &rdz::EventService_Stub::NoteOn,
      NoteRequest<rdz::NoteOnRequest>(channel, note, velocity, isInternal),
      client_.request_time_limit_ms.load());
}

void RemoteEventManager::NoteOff(std::int32_t channel, std::int32_t note, std::int32_t velocity,
                                 bool isInternal) {
  const std::shared_ptr<ClientSession> session = client_.GetSession();
  SendWithoutWaiting<rdz::NoteOffResponse>(
      Events(session), &rdz::EventService_Stub::NoteOff,
      NoteRequest<rdz::NoteOffRequest>(channel, note, velocity, isInternal),
      client_.request_time_limit_ms.load());
}

void RemoteEventManager::RawMidiMessage(const std::uint8_t* bytes, std::size_t length,
                                        bool isInternal) {
  // Null bytes with a nonzero length are dropped before any request is built. A zero length sends
  // an empty message, whatever the pointer.
  if (bytes == nullptr && length != 0) return;
  rdz::RawMidiMessageRequest request;
  if (length != 0) request.set_midi_message(reinterpret_cast<const char*>(bytes), length);
  request.set_is_internal(isInternal);
  const std::shared_ptr<ClientSession> session = client_.GetSession();
  SendWithoutWaiting<rdz::RawMidiMessageResponse>(Events(session),
                                                  &rdz::EventService_Stub::RawMidiMessage, request,
                                                  client_.request_time_limit_ms.load());
}

}  // namespace Rivaze
