#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "API/Message/ParameterDescriptorMessages.pb.h"
#include "client/ServerMessageListener.h"
#include "model/Object.h"
#include "model/ParameterDescriptor.h"
#include "model/ParameterValue.h"

namespace Rivaze {

class Client;
class ClientSession;

// The client's copy of one of the server's parameter descriptors, shared by
// every proxy whose value it describes. What the digest carries (type,
// range, string list, valid values, value groups) is answered locally; the
// conversions that only the server knows are asked for, and a failed answer
// never throws. It hears of its own changes from the instrument and fetches
// its digest again. The objects it names (modulation sources, the root of
// the objects a value may name) are asked for once and held. It asks through
// the session of the connection it belongs to, so once that ended every
// request fails at once.
class RemoteParameterDescriptor : public ParameterDescriptor,
                                  public ServerMessageListener,
                                  public Object::Listener {
 public:
  // Fetches the digest; IsLoaded tells whether that worked.
  RemoteParameterDescriptor(Client& client, std::shared_ptr<ClientSession> session,
                            std::int64_t descriptor_id);
  RemoteParameterDescriptor(
      Client& client, std::shared_ptr<ClientSession> session, std::int64_t descriptor_id,
      const RiraDarazireZirarir::GetParameterDescriptorDigestResponse& digest);
  ~RemoteParameterDescriptor() override;

  std::int64_t GetDescriptorId() const { return descriptorId_; }
  bool IsLoaded() const;
  // Asks for the digest again (the server said the descriptor changed) and
  // then tells the listeners, whether or not it arrived: what they cached
  // from the descriptor is in doubt either way. False when it did not
  // arrive. Not from a transport worker.
  bool Refetch();

  ParameterType GetParameterType() const override;
  ParameterValue GetMinimum() const override;
  ParameterValue GetMaximum() const override;
  std::int32_t GetMinimumInt() const override;
  std::int32_t GetMaximumInt() const override;
  // From the digest, or asked for once and kept (an empty answer too).
  bool GetValidValues(std::vector<ParameterValue>& values) const override;
  // Answered from the valid values when known, else by the instrument.
  bool IsValidValue(const ParameterValue& value) const override;
  bool AllowsUndo() const override;
  bool CanModulate() const override;
  ParameterValue ConvertTextToValue(const std::string& text) const override;
  // "Invalid" when neither the string list nor the server can say.
  std::string ConvertValueToText(const ParameterValue& value) const override;
  std::int32_t GetMaxTextLength() const override;
  std::string GetUnitText() const override;
  // With groups in the digest, the group at the value's index (an int32
  // value is its own index, any other kind index 0); else asked for.
  std::int32_t GetValueGroup(const ParameterValue& value) const override;
  std::int32_t GetNumValueGroups() const override;
  std::string GetValueGroupName(std::int32_t index) const override;
  // Built from the digest's descriptor; null when it names none.
  std::shared_ptr<const ParameterControlTaper> GetControlTaper() const override;
  // The value unchanged when the server cannot convert it.
  ParameterValue ConvertValueToStorage(const ParameterValue& value) const override;
  ParameterValue ConvertValueFromStorage(const ParameterValue& stored) const override;
  // Asked for once per source and kept until the descriptor changes; a
  // source the instrument does not name is asked for again next time. Not
  // counted for the caller.
  Object* GetModulationSourceObject(std::int32_t sourceId) const override;
  // Held until the object is deleted; not counted for the caller.
  Object* GetAssociatedRootObject() const override;
  std::vector<std::int32_t> GetAssociatedDatabaseTypes() const override;
  // The instrument's answer, whatever its result.
  bool IsAssociatedLeafObject(Object* object) const override;
  // The associated root object was deleted: it is let go.
  void OnObjectDeleted(Object* object) override;
  std::string GetName() const;
  std::vector<std::string> GetStringList() const;

  // parameter_descriptor_changed: the digest is fetched again.
  void OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage& message) override;

  static constexpr const char* kInvalidText = "Invalid";

 private:
  bool Fetch(RiraDarazireZirarir::GetParameterDescriptorDigestResponse& digest) const;
  void Apply(const RiraDarazireZirarir::GetParameterDescriptorDigestResponse& digest);

  Client& client_;
  const std::shared_ptr<ClientSession> session_;
  const std::int64_t descriptorId_;
  mutable std::mutex lock_;
  bool loaded_ = false;
  ParameterType type_ = NumericInt;
  std::string name_;
  ParameterValue minimum_;
  ParameterValue maximum_;
  std::string unitText_;
  std::int32_t maxTextLength_ = 0;
  bool allowsUndo_ = true;
  bool canModulate_ = false;
  std::vector<std::string> stringList_;
  // Filled once asked for when the digest had none.
  mutable std::vector<ParameterValue> validValues_;
  mutable bool hasValidValues_ = false;
  std::vector<std::int32_t> valueGroups_;
  std::vector<std::string> valueGroupNames_;
  std::vector<std::int32_t> associatedDatabaseTypes_;
  std::shared_ptr<const ParameterControlTaper> controlTaper_;
  std::int64_t associatedRootId_ = 0;
  mutable boost::intrusive_ptr<Object> associatedRoot_;
  mutable std::map<std::int32_t, boost::intrusive_ptr<Object>> modulationSources_;
};

}  // namespace Rivaze
