#pragma once

#include <Poco/UUID.h>

#include <string>
#include <vector>

#include "Database/SoundList.pb.h"
#include "Products/Velorin/MainLib/VelorinStorage.pb.h"

namespace Rivaze {
class Client;
}

namespace Rivaze::Rerur {

// Moving the favorites and the global settings between memory and the
// instrument's objects, and making the instrument reload the program it
// plays. No GUI: these run on a transfer thread and say what went wrong as
// an untranslated message, empty on success; nothing in memory changes here.
namespace InstrumentSettingsTransfer {

using Favorites = RiraDarazireZirarir::SoundList;
using GlobalSettings = RiraDarazireZirarir::Velorin::VelorinGlobalSettings;

inline constexpr int kFavoriteCount = 64;

// Firmware whose major version is below 3 keeps six settings in objects of
// their own; an unknown version is not old.
bool IsOldFirmware(const std::vector<int>& firmwareVersion);

// The instrument's favorites into `received`; a list of any count but 64 is
// refused like one that does not arrive.
std::string ReceiveFavorites(Client& client, Favorites& received);

// Writes `favorites` (refused unless it holds 64) and clears the
// instrument's favorite selection when it no longer plays that favorite.
std::string SendFavorites(Client& client, const Favorites& favorites);

// The instrument's global settings, without its USB network mode; false
// when an object is missing, does not answer or does not parse.
bool ReadGlobalSettings(Client& client, const std::vector<int>& firmwareVersion,
                        GlobalSettings& settings);

// Writes the editable values of `settings` over what the instrument holds,
// keeping every other setting and the USB network mode.
std::string SendGlobalSettings(Client& client, const std::vector<int>& firmwareVersion,
                               const GlobalSettings& settings);

// Whether the instrument plays the program of one of `slots`.
bool PlaysOneOf(Client& client, const std::vector<Poco::UUID>& slots);

// Makes the instrument load its current program again from its database.
std::string ReloadCurrentProgram(Client& client);

}  // namespace InstrumentSettingsTransfer
}  // namespace Rivaze::Rerur
