#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectPath.pb.h"
#include "DescriptorTable.h"
#include "InstrumentSettings.h"

namespace Emulator {

class ProgramStore;
class Publisher;

// The instrument's objects as the librarian sees them:
//   |                          the root
//   |Current Performance       |Select (the playing program's row id),
//                              |Object (the loaded program) and |Focus (an
//                              alias naming one of the loaded program's tracks)
//   |Current Performance|Object|Tracks   a list that grows on request; each
//                              track N holds |N|Object|Voice Mode and
//                              |N|Filter Matrix|Cutoff (modulated by |LFO)
//   |Velorin                   the product's storage, with |Set List (the
//                              favorites; child Items holds one object per
//                              favorite) and |Set List Slot
//   |System Preferences        the system preferences, with one child per
//                              single setting (USB Gadget Mode, ...)
// Every change of a value, whoever makes it, is published as
// object_value_changed. Safe to use from any thread.
class ObjectTree {
 public:
  ObjectTree(ProgramStore& programs, Publisher& publisher, bool old_firmware);

  const DescriptorTable& Descriptors() const { return descriptors_; }

  std::optional<std::int64_t> IdOfPath(const std::string& path) const;
  // False when there is no such object.
  bool Digest(const RiraDarazireZirarir::ObjectPath& path,
              RiraDarazireZirarir::GetDigestResponse& digest) const;
  // The object and everything below it, parents before children.
  bool DeepDigest(const RiraDarazireZirarir::ObjectPath& path,
                  std::vector<RiraDarazireZirarir::GetDigestResponse>& digests) const;
  std::optional<std::int32_t> NumChildren(const RiraDarazireZirarir::ObjectPath& path) const;
  std::optional<std::int64_t> ChildId(const RiraDarazireZirarir::ObjectPath& path,
                                      std::int32_t index) const;
  std::optional<std::string> Name(const RiraDarazireZirarir::ObjectPath& path) const;
  std::optional<std::string> FullPath(const RiraDarazireZirarir::ObjectPath& path) const;
  // 0 for an object without a value; nothing for no object.
  std::optional<std::int64_t> DescriptorIdOf(const RiraDarazireZirarir::ObjectPath& path) const;

  RiraDarazireZirarir::QueryResult GetValue(const RiraDarazireZirarir::ObjectPath& path,
                                            RiraDarazireZirarir::Value& value) const;
  RiraDarazireZirarir::QueryResult SetValue(const RiraDarazireZirarir::ObjectPath& path,
                                            const RiraDarazireZirarir::Value& value);
  RiraDarazireZirarir::QueryResult StepValue(const RiraDarazireZirarir::ObjectPath& path,
                                             std::int32_t steps, bool coarse);
  RiraDarazireZirarir::QueryResult WriteToBuffer(const RiraDarazireZirarir::ObjectPath& path,
                                                 std::string& buffer) const;
  RiraDarazireZirarir::QueryResult ReadFromBuffer(const RiraDarazireZirarir::ObjectPath& path,
                                                  const std::string& buffer);
  // Only the loaded program has a catalogue record; a change is published.
  RiraDarazireZirarir::QueryResult SetObjectInfo(const RiraDarazireZirarir::ObjectPath& path,
                                                 const RiraDarazireZirarir::ObjectInfo& info);
  RiraDarazireZirarir::QueryResult CopyFromDatabase(const RiraDarazireZirarir::ObjectPath& path,
                                                    std::int64_t row_id,
                                                    RiraDarazireZirarir::ObjectInfo& info);

  // Appends tracks to a list that can grow; `start_index` is where they
  // went and `ids` their ids. Published as object_child_added.
  RiraDarazireZirarir::QueryResult CreateChildren(const RiraDarazireZirarir::ObjectPath& path,
                                                  std::int32_t start_index, std::int32_t count,
                                                  std::int32_t& created_at,
                                                  std::vector<std::int64_t>& ids);
  // Nothing for no object.
  std::optional<bool> HasDynamicChildren(const RiraDarazireZirarir::ObjectPath& path) const;
  std::optional<bool> CanCreateChildren(const RiraDarazireZirarir::ObjectPath& path) const;
  std::optional<bool> CanCreateType(const RiraDarazireZirarir::ObjectPath& path,
                                    const std::string& type) const;
  // Whether `object` is one of the objects the alias descriptor may name.
  bool IsAssociatedLeaf(std::int64_t descriptor, std::int64_t object) const;

  // Defaults of the storable objects: the present state kept as the
  // object's defaults, asked after, and brought back.
  RiraDarazireZirarir::QueryResult WriteAsDefaults(const RiraDarazireZirarir::ObjectPath& path);
  // Nothing for no object.
  std::optional<bool> HasDefaults(const RiraDarazireZirarir::ObjectPath& path) const;
  RiraDarazireZirarir::QueryResult RecallDefaults(const RiraDarazireZirarir::ObjectPath& path,
                                                  bool& had_defaults);

  // The values of the objects as modulated now, and the present output of
  // modulation sources, each named by an object whose descriptor has the
  // source. The performance's LFO stands still at kLfoOutput, and nothing
  // modulates a value by more than its own amount yet.
  static constexpr float kLfoOutput = 0.25f;
  RiraDarazireZirarir::QueryResult ModulatedValues(
      const RiraDarazireZirarir::GetModulatedValuesAndSourcesRequest& request,
      RiraDarazireZirarir::GetModulatedValuesAndSourcesResponse& response) const;

  RiraDarazireZirarir::SoundList Favorites() const;
  void ForceFavorites(const RiraDarazireZirarir::SoundList& list);
  // A hidden object, and everything below it, is not found by any request.
  // False when there is no object at `path`.
  bool SetHidden(const std::string& path, bool hidden);

 private:
  enum class Kind {
    kFolder,
    kSelect,
    kCurrentObject,
    kVelorin,
    kSetList,
    kSetListItem,
    kSetListSlot,
    kPreferences,
    kPreferenceSetting,
    kTracks,
    kVoiceMode,
    kCutoff,
    kFocus,
  };
  struct Node {
    std::int64_t id = 0;
    std::string name;
    std::int64_t parent = 0;
    std::vector<std::int64_t> children;
    Kind kind = Kind::kFolder;
    int index = 0;  // of a favorite or a single setting
    std::int64_t descriptor = 0;
    std::string storage_type;
  };

  std::int64_t Add(std::int64_t parent, std::string name, Kind kind, std::int64_t descriptor = 0,
                   std::string storage_type = {}, int index = 0);
  const Node* Resolve(const RiraDarazireZirarir::ObjectPath& path) const;
  // Finds hidden objects too.
  const Node* FindPath(const std::string& path) const;
  bool IsHidden(const Node& node) const;
  std::string FullPathOf(const Node& node) const;
  void FillDigest(const Node& node, RiraDarazireZirarir::GetDigestResponse& digest) const;
  std::int64_t AddTrack();
  void AppendDeep(const Node& node,
                  std::vector<RiraDarazireZirarir::GetDigestResponse>& digests) const;

  std::optional<RiraDarazireZirarir::Value> ValueOf(const Node& node) const;
  RiraDarazireZirarir::QueryResult Assign(const Node& node,
                                          const RiraDarazireZirarir::Value& value);
  std::map<std::int64_t, RiraDarazireZirarir::Value> Values() const;
  void PublishChanges(const std::map<std::int64_t, RiraDarazireZirarir::Value>& before) const;
  void PublishLoadedProgram() const;
  std::int64_t RowOfFavorite(int index) const;

  mutable std::mutex mutex_;
  ProgramStore& programs_;
  Publisher& publisher_;
  DescriptorTable descriptors_;
  InstrumentSettings settings_;
  std::map<std::int64_t, Node> nodes_;
  std::set<std::int64_t> hidden_;
  std::int64_t root_ = 0;
  std::int64_t current_object_ = 0;
  std::int64_t tracks_ = 0;
  // The values of the tracks' settings, by object id.
  std::map<std::int64_t, std::int32_t> track_settings_;
  std::int64_t focus_ = 0;
  int selected_slot_ = 0;
  int loaded_slot_ = 0;
  // The loaded program as last written into |Current Performance|Object.
  std::optional<std::string> edited_performance_;
  // Its catalogue record as last set, until another program loads.
  std::optional<RiraDarazireZirarir::ObjectInfo> edited_info_;
  // Storage images kept as defaults, by object id.
  std::map<std::int64_t, std::string> defaults_;
};

}  // namespace Emulator
