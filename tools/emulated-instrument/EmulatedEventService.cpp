/*
 * Records note and raw MIDI requests as one text line each in the shared event log and answers
 * them; nothing is played. NoteOn and NoteOff share LogNote, which logs kind, channel, note and
 * velocity and always answers OK. Raw MIDI is logged as space-separated two-digit hex bytes. Any
 * line ends in " internal" when the request is marked internal.
 */
#include "EmulatedEventService.h"

#include <cstdio>

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

namespace {

// A bounded message: a longer one is no MIDI message of a player.
constexpr std::size_t kMaxMidiMessageBytes = 4096;

std::string Origin(bool is_internal) { return is_internal ? " internal" : ""; }

template <class Request>
std::string Note(const char* kind, const Request& request) {
  // For example, an internal NoteOn on channel 1, note 60, velocity 100 logs "NoteOn 1 60 100
  // internal".
  return std::string(kind) + " " + std::to_string(request.channel()) + " " +
         std::to_string(request.note()) + " " + std::to_string(request.velocity()) +
         Origin(request.is_internal());
}

// Notes are only logged; the instrument accepts every one.
template <class Response, class Request>
void LogNote(RequestLog& events, const char* kind, const Request& request,
             zmqrpc::server_channel& channel) {
  events.Append(Note(kind, request));
  Response response;
  response.set_result(rdz::RESULT_OK);
  channel.send(response);
}

}  // namespace

void EmulatedEventService::NoteOn(const rdz::NoteOnRequest& request,
                                  std::unique_ptr<zmqrpc::server_channel> channel) {
  LogNote<rdz::NoteOnResponse>(state_.events, "NoteOn", request, *channel);
}

void EmulatedEventService::NoteOff(const rdz::NoteOffRequest& request,
                                   std::unique_ptr<zmqrpc::server_channel> channel) {
  LogNote<rdz::NoteOffResponse>(state_.events, "NoteOff", request, *channel);
}

void EmulatedEventService::RawMidiMessage(const rdz::RawMidiMessageRequest& request,
                                          std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::RawMidiMessageResponse response;
  const std::string& bytes = request.midi_message();
  // Checked before anything is logged, so a rejected message leaves no line in the log.
  if (bytes.empty() || bytes.size() > kMaxMidiMessageBytes) {
    response.set_result(rdz::RESULT_WRONG_PARAMETER);
    channel->send(response);
    return;
  }
  std::string line = "RawMidiMessage";
  for (const char byte : bytes) {
    // Room for a space, two hex digits and the terminator.
    char hex[4];
    // Going through unsigned char first keeps a high byte from sign-extending, so 0xff prints as
    // "ff"; bytes 0x90 0x3c 0x64 give "RawMidiMessage 90 3c 64".
    std::snprintf(hex, sizeof hex, " %02x",
                  static_cast<unsigned>(static_cast<unsigned char>(byte)));
    line += hex;
  }
  state_.events.Append(line + Origin(request.is_internal()));
  response.set_result(rdz::RESULT_OK);
  channel->send(response);
}

}  // namespace Emulator
