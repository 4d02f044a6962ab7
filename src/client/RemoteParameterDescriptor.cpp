/*
 * Mirrors one parameter descriptor of the instrument. A digest request fills a cached copy of its
 * fields under lock_, and most getters read that copy. Valid values, value groups and list texts
 * come from the cache when it has them and from the descriptor service otherwise; text parsing and
 * storage conversions always ask the service. A change message for the descriptor drops the cached
 * modulation sources, fetches the digest again and notifies the listeners. Resolved objects are
 * held by intrusive_ptr and released outside the lock.
 */
#include "client/RemoteParameterDescriptor.h"

#include <algorithm>

#include "client/Client.h"
#include "client/ServiceCall.h"
#include "model/ParameterControlTaper.h"
#include "model/ParameterStorageConverter.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

namespace {

// The descriptor service of one connection and its deadline.
struct Asker {
  // Holds references only, so it must not outlive the client and session it refers to. Each use
  // here is a temporary within one call.
  Client& client;
  const std::shared_ptr<ClientSession>& session;
};

// One waiting request to the descriptor service; false when none answered.
template <class Request, class Response>
bool Ask(const Asker& asker,
         void (rdz::ParameterDescriptorService_Stub::*method)(const Request&, Response*,
                                                              std::int32_t),
         const Request& request, Response& response) {
  // A null session fails without a request. The time limit is read anew at each call.
  return asker.session && CallService(asker.session->descriptor_service.get(), method, request,
                                      response, asker.client.request_time_limit_ms.load());
}

}  // namespace

RemoteParameterDescriptor::RemoteParameterDescriptor(Client& client,
                                                     std::shared_ptr<ClientSession> session,
                                                     std::int64_t descriptor_id)
    : client_(client), session_(std::move(session)), descriptorId_(descriptor_id) {
  // Registered only with a nonzero id and a session. The destructor unregisters on the id alone.
  if (descriptorId_ != 0 && session_)
    client_.AddServerMessageListener(*session_, descriptorId_, this);
  rdz::GetParameterDescriptorDigestResponse digest;
  // A failed fetch leaves the descriptor unloaded, with its default fields.
  if (Fetch(digest)) Apply(digest);
}

RemoteParameterDescriptor::RemoteParameterDescriptor(
    Client& client, std::shared_ptr<ClientSession> session, std::int64_t descriptor_id,
    const rdz::GetParameterDescriptorDigestResponse& digest)
    : client_(client), session_(std::move(session)), descriptorId_(descriptor_id) {
  if (descriptorId_ != 0 && session_)
    client_.AddServerMessageListener(*session_, descriptorId_, this);
  // Uses a digest already at hand and sends no request; an error result leaves the descriptor
  // unloaded.
  if (digest.result() == rdz::RESULT_OK) Apply(digest);
}

RemoteParameterDescriptor::~RemoteParameterDescriptor() {
  // Both are swapped out under the lock and released when these locals end, after the lock is
  // gone.
  boost::intrusive_ptr<Object> root;
  std::map<std::int32_t, boost::intrusive_ptr<Object>> sources;
  {
    std::lock_guard<std::mutex> lock(lock_);
    root.swap(associatedRoot_);
    sources.swap(modulationSources_);
  }
  // Its listener entry must not outlive the descriptor.
  if (root) root->RemoveListener(this);
  // With id 0, nothing was registered with the client.
  if (descriptorId_ == 0) return;
  client_.RemoveServerMessageListener(descriptorId_, this);
  client_.ForgetParameterDescriptor(descriptorId_);
}

void RemoteParameterDescriptor::OnServerMessage(const rdz::ServerPublishMessage& message) {
  if (message.server_message_type_case() !=
      rdz::ServerPublishMessage::kParameterDescriptorChanged) {
    return;
  }
  std::map<std::int32_t, boost::intrusive_ptr<Object>> sources;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Dropped so that each source is resolved again after the change.
    sources.swap(modulationSources_);
  }
  // Released without the lock: a release may hand a proxy over for deletion.
  sources.clear();
  // Refetch notifies the listeners even when the fetch fails.
  Refetch();
}

bool RemoteParameterDescriptor::Fetch(rdz::GetParameterDescriptorDigestResponse& digest) const {
  // Id 0 fails without a request.
  if (descriptorId_ == 0) return false;
  rdz::GetParameterDescriptorDigestRequest request;
  request.set_value_descriptor_id(descriptorId_);
  if (!Ask({client_, session_}, &rdz::ParameterDescriptorService_Stub::GetDigest, request, digest))
    return false;
  return digest.result() == rdz::RESULT_OK;
}

void RemoteParameterDescriptor::Apply(const rdz::GetParameterDescriptorDigestResponse& digest) {
  const rdz::ParameterDescriptor& d = digest.value_descriptor();
  // Built before the lock; a digest without one keeps the taper it had.
  std::shared_ptr<const ParameterControlTaper> taper;
  if (d.has_control_taper()) taper = ParameterControlTaper::CreateFromMessage(d.control_taper());
  std::lock_guard<std::mutex> lock(lock_);
  if (taper) controlTaper_ = std::move(taper);
  // The message numbers the kinds in an order of its own.
  type_ = static_cast<ParameterType>(ParameterTypeStorageConverter::KindOf(d.type()));
  name_ = d.name();
  minimum_.ReadFromMessage(d.min_value());
  maximum_.ReadFromMessage(d.max_value());
  unitText_ = d.unit_text();
  maxTextLength_ = d.max_text_length();
  allowsUndo_ = d.allow_undo();
  canModulate_ = d.can_modulate();
  // Lists are replaced whole, so an entry missing from the new digest does not linger.
  valueGroupNames_.assign(d.value_group_name().begin(), d.value_group_name().end());
  stringList_.assign(digest.string_list_value().begin(), digest.string_list_value().end());
  valueGroups_.assign(digest.value_group().begin(), digest.value_group().end());
  validValues_.clear();
  for (const rdz::Value& v : digest.valid_value()) validValues_.emplace_back().ReadFromMessage(v);
  // An empty list counts as not cached, so GetValidValues and IsValidValue go to the instrument.
  hasValidValues_ = !validValues_.empty();
  // Replaced only when the digest lists some database types; otherwise the previous ones stay.
  if (digest.associated_database_type_size() > 0) {
    associatedDatabaseTypes_.assign(digest.associated_database_type().begin(),
                                    digest.associated_database_type().end());
  }
  associatedRootId_ = digest.associated_root_object_id();
  // Set by the first successful Apply and never cleared.
  loaded_ = true;
}

bool RemoteParameterDescriptor::IsLoaded() const {
  std::lock_guard<std::mutex> lock(lock_);
  return loaded_;
}

bool RemoteParameterDescriptor::Refetch() {
  rdz::GetParameterDescriptorDigestResponse digest;
  const bool fetched = Fetch(digest);
  if (fetched) Apply(digest);
  NotifyListeners([](ParameterDescriptor::Listener* listener, ParameterDescriptor* d) {
    listener->OnDescriptorChanged(d);
  });
  return fetched;
}

std::shared_ptr<const ParameterControlTaper> RemoteParameterDescriptor::GetControlTaper() const {
  std::lock_guard<std::mutex> lock(lock_);
  return controlTaper_;
}

ParameterDescriptor::ParameterType RemoteParameterDescriptor::GetParameterType() const {
  std::lock_guard<std::mutex> lock(lock_);
  return type_;
}

ParameterValue RemoteParameterDescriptor::GetMinimum() const {
  std::lock_guard<std::mutex> lock(lock_);
  return minimum_;
}

ParameterValue RemoteParameterDescriptor::GetMaximum() const {
  std::lock_guard<std::mutex> lock(lock_);
  return maximum_;
}

std::int32_t RemoteParameterDescriptor::GetMinimumInt() const {
  return GetMinimum().GetInt32OrZero();
}

std::int32_t RemoteParameterDescriptor::GetMaximumInt() const {
  return GetMaximum().GetInt32OrZero();
}

bool RemoteParameterDescriptor::GetValidValues(std::vector<ParameterValue>& values) const {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (hasValidValues_) {
      values = validValues_;
      return true;
    }
  }
  rdz::GetValidValuesRequest request;
  request.set_value_descriptor_id(descriptorId_);
  rdz::GetValidValuesResponse response;
  if (!Ask({client_, session_}, &rdz::ParameterDescriptorService_Stub::GetValidValues, request,
           response))
    return false;
  // On any failure, values is left untouched.
  if (response.result() != rdz::RESULT_OK) return false;
  std::vector<ParameterValue> answered;
  for (const rdz::Value& v : response.valid_value()) answered.emplace_back().ReadFromMessage(v);
  std::lock_guard<std::mutex> lock(lock_);
  // Cached even when empty, so later calls stop asking until an Apply with an empty list clears
  // the flag.
  validValues_ = answered;
  hasValidValues_ = true;
  values = std::move(answered);
  return true;
}

bool RemoteParameterDescriptor::IsValidValue(const ParameterValue& value) const {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (hasValidValues_) {
      // Matched by ParameterValue equality. Without a cached list, each call asks the instrument
      // and the answer is not kept.
      return std::find(validValues_.begin(), validValues_.end(), value) != validValues_.end();
    }
  }
  rdz::IsValidValueRequest request;
  request.set_value_descriptor_id(descriptorId_);
  value.WriteToMessage(*request.mutable_value());
  rdz::IsValidValueResponse response;
  if (!Ask({client_, session_}, &rdz::ParameterDescriptorService_Stub::IsValidValue, request,
           response))
    return false;
  return response.result() == rdz::RESULT_OK && response.is_valid();
}

bool RemoteParameterDescriptor::AllowsUndo() const {
  std::lock_guard<std::mutex> lock(lock_);
  return allowsUndo_;
}

bool RemoteParameterDescriptor::CanModulate() const {
  std::lock_guard<std::mutex> lock(lock_);
  return canModulate_;
}

std::string RemoteParameterDescriptor::GetName() const {
  std::lock_guard<std::mutex> lock(lock_);
  return name_;
}

std::vector<std::string> RemoteParameterDescriptor::GetStringList() const {
  std::lock_guard<std::mutex> lock(lock_);
  return stringList_;
}

ParameterValue RemoteParameterDescriptor::ConvertTextToValue(const std::string& text) const {
  // Always the instrument's: it also reads texts that are not in the list.
  rdz::ConvertTextToValueRequest request;
  request.set_value_descriptor_id(descriptorId_);
  request.set_text(text);
  rdz::ConvertTextToValueResponse response;
  if (!Ask({client_, session_}, &rdz::ParameterDescriptorService_Stub::ConvertTextToValue, request,
           response))
    return {};
  ParameterValue value;
  if (response.result() == rdz::RESULT_OK) value.ReadFromMessage(response.value());
  return value;
}

std::string RemoteParameterDescriptor::ConvertValueToText(const ParameterValue& value) const {
  {
    // A list's own texts start at its minimum; a value beyond them may still
    // have a text the instrument knows.
    std::lock_guard<std::mutex> lock(lock_);
    if (type_ == StringList) {
      // Worked in 64 bits, so a difference of extreme 32-bit values cannot overflow. E.g. with
      // minimum 1 and texts Off and On, value 2 gives index 1, "On"; value 3 falls outside and
      // asks the instrument.
      const std::int64_t index = std::int64_t{value.GetInt32OrZero()} - minimum_.GetInt32OrZero();
      if (index >= 0 && index < static_cast<std::int64_t>(stringList_.size())) {
        return stringList_[static_cast<std::size_t>(index)];
      }
    }
  }
  rdz::ConvertValueToTextRequest request;
  request.set_value_descriptor_id(descriptorId_);
  value.WriteToMessage(*request.mutable_value());
  rdz::ConvertValueToTextResponse response;
  if (!Ask({client_, session_}, &rdz::ParameterDescriptorService_Stub::ConvertValueToText, request,
           response))
    return kInvalidText;
  // No answer or an error result both give kInvalidText.
  if (response.result() != rdz::RESULT_OK) return kInvalidText;
  return response.text();
}

std::int32_t RemoteParameterDescriptor::GetMaxTextLength() const {
  std::lock_guard<std::mutex> lock(lock_);
  return maxTextLength_;
}

std::string RemoteParameterDescriptor::GetUnitText() const {
  std::lock_guard<std::mutex> lock(lock_);
  return unitText_;
}

std::int32_t RemoteParameterDescriptor::GetValueGroup(const ParameterValue& value) const {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!valueGroups_.empty()) {
      // Here the value itself is the index, not offset by the minimum. A value outside the cached
      // groups gives group 0 without asking.
      const std::int32_t index = value.GetInt32OrZero();
      if (index < 0 || static_cast<std::size_t>(index) >= valueGroups_.size()) return 0;
      return valueGroups_[static_cast<std::size_t>(index)];
    }
  }
  rdz::GetValueGroupRequest request;
  request.set_value_descriptor_id(descriptorId_);
  value.WriteToMessage(*request.mutable_value());
  rdz::GetValueGroupResponse response;
  if (!Ask({client_, session_}, &rdz::ParameterDescriptorService_Stub::GetValueGroup, request,
           response))
    return 0;
  return response.result() == rdz::RESULT_OK ? response.value_group() : 0;
}

std::int32_t RemoteParameterDescriptor::GetNumValueGroups() const {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<std::int32_t>(valueGroupNames_.size());
}

std::string RemoteParameterDescriptor::GetValueGroupName(std::int32_t index) const {
  std::lock_guard<std::mutex> lock(lock_);
  // An index out of range gives an empty name.
  if (index < 0 || static_cast<std::size_t>(index) >= valueGroupNames_.size()) return {};
  return valueGroupNames_[static_cast<std::size_t>(index)];
}

namespace {

// A conversion the instrument refuses, or that never reaches it, gives the
// null value: the value in its other form is unknown.
template <class Request, class Response>
ParameterValue Convert(const Asker& client, std::int64_t id, const ParameterValue& value,
                       void (rdz::ParameterDescriptorService_Stub::*method)(const Request&,
                                                                            Response*,
                                                                            std::int32_t)) {
  Request request;
  request.set_value_descriptor_id(id);
  value.WriteToMessage(*request.mutable_value());
  Response response;
  if (!Ask(client, method, request, response) || response.result() != rdz::RESULT_OK) return {};
  ParameterValue converted;
  converted.ReadFromMessage(response.value());
  return converted;
}

}  // namespace

ParameterValue RemoteParameterDescriptor::ConvertValueToStorage(const ParameterValue& value) const {
  // Through Convert, so any answer other than OK gives the null value.
  return Convert({client_, session_}, descriptorId_, value,
                 &rdz::ParameterDescriptorService_Stub::ConvertValueToStorage);
}

ParameterValue RemoteParameterDescriptor::ConvertValueFromStorage(
    const ParameterValue& stored) const {
  return Convert({client_, session_}, descriptorId_, stored,
                 &rdz::ParameterDescriptorService_Stub::ConvertValueFromStorage);
}

Object* RemoteParameterDescriptor::GetModulationSourceObject(std::int32_t sourceId) const {
  {
    std::lock_guard<std::mutex> lock(lock_);
    const auto found = modulationSources_.find(sourceId);
    // The raw pointer stays valid while the map holds its reference, which lasts until a change
    // message or the destructor clears the map.
    if (found != modulationSources_.end()) return found->second.get();
  }
  rdz::GetModulationSourceObjectRequest request;
  request.set_value_descriptor_id(descriptorId_);
  request.set_source_id(sourceId);
  rdz::GetModulationSourceObjectResponse response;
  if (!Ask({client_, session_}, &rdz::ParameterDescriptorService_Stub::GetModulationSourceObject,
           request, response))
    return nullptr;
  // Id 0 means no source and is not cached, so it is asked for again next time.
  if (response.object_id() == 0) return nullptr;
  // Kept even when the object cannot be had, so it is not asked for again.
  const boost::intrusive_ptr<Object> source = client_.GetObjectById(session_, response.object_id());
  std::lock_guard<std::mutex> lock(lock_);
  // If another thread cached this source meanwhile, emplace keeps that entry. The local reference
  // is then released after the lock, since source is declared before it.
  return modulationSources_.emplace(sourceId, source).first->second.get();
}

Object* RemoteParameterDescriptor::GetAssociatedRootObject() const {
  std::int64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (associatedRoot_) return associatedRoot_.get();
    id = associatedRootId_;
  }
  // No associated root id gives null without a request.
  if (id == 0) return nullptr;
  const boost::intrusive_ptr<Object> root = client_.GetObjectById(session_, id);
  // A failed lookup is not cached, so the next call asks again.
  if (!root) return nullptr;
  std::lock_guard<std::mutex> lock(lock_);
  // Another thread may have set the root while this lookup ran without the lock. Its object is
  // kept, and this one is released after the lock.
  if (associatedRoot_) return associatedRoot_.get();
  associatedRoot_ = root;
  // Told of its deletion, so a deleted object is not held; added under the
  // lock, so a deletion told meanwhile cannot leave the entry behind.
  root->AddListener(const_cast<RemoteParameterDescriptor*>(this));
  return root.get();
}

void RemoteParameterDescriptor::OnObjectDeleted(Object* object) {
  boost::intrusive_ptr<Object> root;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Only the held root is dropped; any other object is ignored.
    if (object == nullptr || associatedRoot_.get() != object) return;
    root.swap(associatedRoot_);
  }
  // The listener entry is removed outside the lock, and the reference is released when root ends
  // at the close of the method.
  object->RemoveListener(this);
}

std::vector<std::int32_t> RemoteParameterDescriptor::GetAssociatedDatabaseTypes() const {
  std::lock_guard<std::mutex> lock(lock_);
  return associatedDatabaseTypes_;
}

bool RemoteParameterDescriptor::IsAssociatedLeafObject(Object* object) const {
  // A null object gives false without a request.
  if (object == nullptr) return false;
  rdz::IsAssociatedLeafObjectRequest request;
  request.set_value_descriptor_id(descriptorId_);
  request.set_object_id(object->GetId());
  rdz::IsAssociatedLeafObjectResponse response;
  if (!Ask({client_, session_}, &rdz::ParameterDescriptorService_Stub::IsAssociatedLeafObject,
           request, response))
    return false;
  return response.is_leaf();
}

}  // namespace Rivaze
