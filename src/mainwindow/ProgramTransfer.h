#pragma once

#include <Poco/UUID.h>

#include <string>
#include <vector>

#include "Database/SoundList.pb.h"
#include "model/SoundLibraryBase.h"

namespace Rivaze::Rerur {

// Moving programs between the library in memory and the instrument's slots.
// Nothing here touches the library unless the whole result is good: a
// receive either yields one program per requested slot, each naming its
// slot, or fails and leaves its output empty.
namespace ProgramTransfer {

using Bundle = RiraDarazireZirarir::SoundListBundle;

// The ids of slots 0 to 499 in slot order.
std::vector<Poco::UUID> AllSlotUuids();

// Fetches the programs of `slots` (one export request per program) into
// `received`, one item per slot in the same order. Fails when any request
// fails, a buffer does not parse, or an item is not its slot's program;
// `received` is then empty.
bool Receive(SoundLibraryBase& library, const std::vector<Poco::UUID>& slots, Bundle& received);

// Receives all 500 programs; anything but 500 good items fails.
bool ReceiveAll(SoundLibraryBase& library, Bundle& received);

// Writes each item of `bundle` (all of them when `slots` is null, else those
// whose slot id is listed) with one import request each, in bundle order.
// `sent` counts the programs written. Fails when nothing can be encoded,
// when an item cannot be encoded, or when an import fails.
bool Send(SoundLibraryBase& library, const Bundle& bundle, const std::vector<Poco::UUID>* slots,
          int& sent);

// Whether `bundle` holds one item per slot of `slots`, in the same order,
// each naming its slot.
bool HoldsExactly(const Bundle& bundle, const std::vector<Poco::UUID>& slots);

// Replaces each library item whose slot id equals a received item's by that
// item; returns how many were replaced.
int ReplaceMatching(Bundle& library, const Bundle& received);

// Gives item i the identity of slot i, so a library read from a file writes
// each program back to the slot it stands in.
void StampSlotIdentities(Bundle& bundle);

}  // namespace ProgramTransfer
}  // namespace Rivaze::Rerur
