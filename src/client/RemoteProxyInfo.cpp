// The proxy's mirror of its object's catalogue record and database ids.

#include "client/Client.h"
#include "client/RemoteProxy.h"
#include "model/UuidConversions.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

namespace {

// Reads the bytes as a UUID. When they don't convert, the null UUID stands for none, so callers
// never get a half-filled value.
Poco::UUID UuidOrNull(const std::string& bytes) {
  Poco::UUID uuid;
  if (!UuidFromBytes(bytes, uuid)) return Poco::UUID::null();
  return uuid;
}

}  // namespace

// Taken from a digest. The catalogue record is replaced only when the digest carries one, while
// the copied-from ids are always overwritten with what the digest holds.
void RemoteProxy::ApplyInfo(const rdz::GetDigestResponse& digest) {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  if (digest.has_object_info()) objectInfo_ = digest.object_info();
  copiedFromRowId_ = digest.copied_from_database_row_id();
  copiedFromUuid_ = UuidOrNull(digest.copied_from_database_uuid());
}

bool RemoteProxy::GetObjectInfo(rdz::ObjectInfo& info) const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  info = objectInfo_;
  // Always true, because the answer comes from the mirror without asking the instrument.
  return true;
}

rdz::ObjectInfo RemoteProxy::GetObjectInfoCopy() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return objectInfo_;
}

void RemoteProxy::SetObjectInfo(const rdz::ObjectInfo& info) {
  if (!IsValid() || Objects() == nullptr) return;
  rdz::SetObjectInfoRequest request;
  *request.mutable_object_path() = Where();
  *request.mutable_object_info() = info;
  rdz::SetObjectInfoResponse response;
  // Any failure is ignored, whether it is thrown or comes back as a result. The mirror changes
  // only when the instrument's notification of the new record arrives.
  try {
    Objects()->SetObjectInfo(request, &response, Deadline());
  } catch (...) {
    // The mirror keeps what the instrument last told; nothing to undo here.
  }
}

Poco::UUID RemoteProxy::GetDatabaseUuid() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  // The uuid is kept as raw bytes inside the record, so it is converted again on each read.
  return UuidOrNull(objectInfo_.uuid());
}

Poco::UUID RemoteProxy::GetCopiedFromDatabaseUuid() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return copiedFromUuid_;
}

std::int64_t RemoteProxy::GetCopiedFromDatabaseRowId() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return copiedFromRowId_;
}

void RemoteProxy::OnInfoChanged(const rdz::ServerPublishMessage& message) {
  {
    std::lock_guard<std::recursive_mutex> lock(objectLock_);
    objectInfo_ = message.object_info_changed().info();
  }
  // Listeners are told after the lock is released, so a listener on another thread that reads the
  // record back is not held up.
  NotifyInfoChanged();
}

void RemoteProxy::OnDatabaseIdChanged(const rdz::ServerPublishMessage& message) {
  const rdz::NotifyObjectDatabaseIdChanged& changed = message.object_database_id_changed();
  {
    std::lock_guard<std::recursive_mutex> lock(objectLock_);
    objectInfo_.set_uuid(changed.uuid());
    databaseRowId_ = changed.row_id();
    copiedFromUuid_ = UuidOrNull(changed.copied_from_uuid());
    copiedFromRowId_ = changed.copied_from_row_id();
  }
  NotifyDatabaseIdChanged(changed.changed_during_write());
}

}  // namespace Rivaze
