/*
 * Moves the favorites list and the global settings between the library and the connected
 * instrument through objects that the client finds by path. Data goes as serialized protobuf
 * buffers. Single values go through a remote proxy and wait for the instrument's confirmation. The
 * string functions return an empty string on success, or else a message. Older firmware, major
 * version below 3, also gets selected settings written one by one after the buffers.
 */
#include "mainwindow/InstrumentSettingsTransfer.h"

#include <algorithm>

#include "client/Client.h"
#include "client/RemoteProxy.h"
#include "products/GlobalSettingsFields.h"

namespace Rivaze::Rerur::InstrumentSettingsTransfer {

namespace {

// The change source given both to SetValueAndWait and to CopyFromDatabase.
constexpr int kChangedInternally = 2;

constexpr char kSetList[] = "|Velorin|Set List";
constexpr char kSetListSlot[] = "|Velorin|Set List Slot";
constexpr char kCurrentSelect[] = "|Current Performance|Select";
constexpr char kCurrentObject[] = "|Current Performance|Object";
constexpr char kPreferences[] = "|System Preferences";
constexpr char kVelorin[] = "|Velorin";
constexpr char kAftertouchCurve[] = "|System Preferences|Aftertouch Curve";

using Preferences = RiraDarazireZirarir::SystemPreferences;

// The settings that firmware before 3 takes only through their own objects,
// in the order the instrument expects them.
struct SingleSetting {
  const char* path;
  // Together with the has pointer, this reads one setting from the preferences message. When a
  // setting is absent, 0 is sent.
  const RiraDarazireZirarir::IntParameter& (Preferences::*field)() const;
  bool (Preferences::*has)() const;
};
const SingleSetting kSingleSettings[] = {
    {"|System Preferences|Trigger Quantize", &Preferences::step_jump_quantize,
     &Preferences::has_step_jump_quantize},
    {"|System Preferences|Record Quantize", &Preferences::record_quantize,
     &Preferences::has_record_quantize},
    {"|System Preferences|Enable Metronome", &Preferences::metronome_enable,
     &Preferences::has_metronome_enable},
    {"|System Preferences|Metronome Volume", &Preferences::metronome_volume,
     &Preferences::has_metronome_volume},
    {"|System Preferences|High Click", &Preferences::metronome_high_click,
     &Preferences::has_metronome_high_click},
    {kAftertouchCurve, &Preferences::aftertouch_curve, &Preferences::has_aftertouch_curve},
};

using ObjectRef = boost::intrusive_ptr<Object>;

// Callers treat a null result as "no such object on the instrument".
ObjectRef Find(Client& client, const char* path) { return client.GetObjectByPath(path); }

// Sets the value and waits for the instrument to take it: a transfer
// reports a refusal, or an answer that never came, instead of success.
bool SetAndConfirm(const ObjectRef& object, const ParameterValue& value) {
  // An object that is not a remote proxy cannot be confirmed, so it counts as failure.
  auto* proxy = dynamic_cast<RemoteProxy*>(object.get());
  return proxy != nullptr && proxy->SetValueAndWait(value, kChangedInternally);
}

// False when the instrument refused the value or did not answer; a setting
// the instrument does not have is skipped.
bool SetSingleSetting(Client& client, const char* path, std::int32_t value) {
  auto object = Find(client, path);
  // Returning true lets the loop in SendGlobalSettings go on to the next setting.
  if (object == nullptr) return true;
  const ParameterValue converted = object->GetParameterDescriptorOrDummy()->ConvertValueFromStorage(
      ParameterValue::FromInt32(value));
  // A value the instrument could not convert cannot be set either.
  return !converted.IsNull() && SetAndConfirm(object, converted);
}

ObjectRef ChildByName(const ObjectRef& object, const char* name) {
  auto* proxy = dynamic_cast<RemoteProxy*>(object.get());
  return proxy != nullptr ? proxy->FindChildReferenceByName(name) : nullptr;
}

ObjectRef ChildAt(const ObjectRef& object, std::int32_t index) {
  auto* proxy = dynamic_cast<RemoteProxy*>(object.get());
  return proxy != nullptr ? proxy->GetChildReference(index) : nullptr;
}

}  // namespace

bool IsOldFirmware(const std::vector<int>& firmwareVersion) {
  // An empty version counts as new. For example, {2, 9} is old and {3, 0} is not.
  return !firmwareVersion.empty() && firmwareVersion.front() < 3;
}

// On failure, the caller's list is left as it was, since the swap happens only after every check
// passes.
std::string ReceiveFavorites(Client& client, Favorites& received) {
  auto setList = Find(client, kSetList);
  if (setList == nullptr) return "Cannot access favorite data";
  std::string buffer;
  if (!setList->WriteToBuffer(buffer)) return "Cannot receive favorite data";
  Favorites list;
  if (!list.ParseFromString(buffer)) return "Cannot receive favorite data";
  // A list that parses but has the wrong number of items is refused like unreadable data.
  if (list.item_size() != kFavoriteCount) return "Cannot receive favorite data";
  received.Swap(&list);
  return {};
}

std::string SendFavorites(Client& client, const Favorites& favorites) {
  // The count is checked before anything goes to the instrument.
  if (favorites.item_size() != kFavoriteCount) return "Failed to send favorites";
  auto setList = Find(client, kSetList);
  if (setList == nullptr) return "Cannot access favorite data";
  if (!setList->ReadFromBuffer(favorites.SerializeAsString())) return "Failed to send favorites";

  auto select = Find(client, kCurrentSelect);
  auto slotObject = Find(client, kSetListSlot);
  if (select == nullptr || slotObject == nullptr) return "Cannot update favorite selection";
  const std::int32_t slot = slotObject->GetValue().ToInt32();
  // A negative slot means no favorite is selected, so there is no selection to keep in step.
  if (slot < 0) return {};
  // Counted: the instrument may change the list while the transfer runs.
  const ObjectRef items = ChildByName(setList, "Items");
  const ObjectRef item = ChildAt(items, slot);
  if (item == nullptr) return "Cannot update favorite selection";
  // When the selected program differs from the one now in the slot, the slot is set to -1 and must
  // be confirmed. By this point the list itself has already been written, even if this step fails.
  if (select->GetValue().ToInt64() != item->GetValue().ToInt64() &&
      !SetAndConfirm(slotObject, ParameterValue::FromInt32(-1)))
    return "Cannot update favorite selection";
  return {};
}

bool ReadGlobalSettings(Client& client, const std::vector<int>& firmwareVersion,
                        GlobalSettings& settings) {
  // Both objects must be found and serialized before anything is parsed.
  auto preferences = Find(client, kPreferences);
  auto velorin = Find(client, kVelorin);
  if (preferences == nullptr || velorin == nullptr) return false;
  std::string preferencesBuffer;
  std::string velorinBuffer;
  if (!preferences->WriteToBuffer(preferencesBuffer) || !velorin->WriteToBuffer(velorinBuffer))
    return false;
  // Parses into a fresh message, so the caller's settings change only on full success, through the
  // final swap.
  GlobalSettings read;
  if (!read.mutable_preferences()->ParseFromString(preferencesBuffer) ||
      !read.mutable_storage()->ParseFromString(velorinBuffer))
    return false;
  MigrateGlobalSettings(read);
  // The USB network mode belongs to the instrument, never to a library.
  ClearUsbGadgetMode(*read.mutable_preferences());
  // On old firmware the aftertouch curve is read from its own object's stored value, replacing the
  // value from the buffer.
  if (IsOldFirmware(firmwareVersion)) {
    if (auto curve = Find(client, kAftertouchCurve)) {
      ParameterValue stored;
      Object::GetStorageValue(curve.get(), stored);
      read.mutable_preferences()->mutable_aftertouch_curve()->set_value(stored.ToInt32());
    }
  }
  settings.Swap(&read);
  return true;
}

std::string SendGlobalSettings(Client& client, const std::vector<int>& firmwareVersion,
                               const GlobalSettings& settings) {
  GlobalSettings written;
  // The instrument's current settings are the base, so fields that CopyGlobalSettingValues leaves
  // alone keep the instrument's values. If this read fails, nothing is written.
  if (!ReadGlobalSettings(client, firmwareVersion, written))
    return "Cannot receive the global settings";
  CopyGlobalSettingValues(settings, written);
  const std::string preferencesBuffer = written.preferences().SerializeAsString();
  const std::string velorinBuffer = written.storage().SerializeAsString();

  auto preferences = Find(client, kPreferences);
  auto velorin = Find(client, kVelorin);
  if (preferences == nullptr || velorin == nullptr) return "Cannot access the global settings";
  const ObjectRef gadget = ChildByName(preferences, "USB Gadget Mode");
  // The mode is read before the buffers are written, so it is still the instrument's value.
  const ParameterValue gadgetMode = gadget != nullptr ? gadget->GetValue() : ParameterValue();

  if (!preferences->ReadFromBuffer(preferencesBuffer) || !velorin->ReadFromBuffer(velorinBuffer))
    return "Failed to send global settings";
  // The buffer changed the mode on the instrument behind the mirror, which
  // still holds the old value: the restore goes out regardless, and a
  // refusal is reported, as the instrument's network mode is then wrong.
  if (gadget != nullptr && !SetAndConfirm(gadget, gadgetMode))
    return "Failed to send global settings";

  if (IsOldFirmware(firmwareVersion)) {
    const auto& read = written.preferences();
    // Settings go out in table order, and the first failure stops the loop, leaving the later ones
    // unsent.
    for (const auto& single : kSingleSettings) {
      if (!SetSingleSetting(client, single.path,
                            (read.*single.has)() ? (read.*single.field)().value() : 0))
        return "Failed to send global settings";
    }
  }
  return {};
}

// True when the current selection's stored id is in slots. It is false when there is no selection
// object or slots is empty.
bool PlaysOneOf(Client& client, const std::vector<Poco::UUID>& slots) {
  auto select = Find(client, kCurrentSelect);
  if (select == nullptr) return false;
  ParameterValue stored;
  Object::GetStorageValue(select.get(), stored);
  return std::find(slots.begin(), slots.end(), stored.ToUuid()) != slots.end();
}

std::string ReloadCurrentProgram(Client& client) {
  auto select = Find(client, kCurrentSelect);
  auto current = Find(client, kCurrentObject);
  if (select == nullptr || current == nullptr) return "Cannot access the current program";
  // A selection that holds no row id asks for row 0.
  const std::int64_t rowId = select->GetValue().ToInt64();
  // The program is copied from the database row the selection names, under the change source
  // shared with SetAndConfirm.
  if (!current->CopyFromDatabase(rowId, kChangedInternally))
    return "Cannot reload the current program";
  return {};
}

}  // namespace Rivaze::Rerur::InstrumentSettingsTransfer
