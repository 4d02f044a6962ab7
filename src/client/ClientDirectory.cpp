/*
 * Keeps the client's directory of remote-object proxies in several indexes (id to proxy, path to
 * proxy, proxy to its paths, and ancestor id to proxy with its reverse), all guarded by the
 * recursive directory_lock. The maps hold raw pointers and add no reference of their own. Lookups
 * hand out a proxy only when TryAddReference succeeds, and drop invalid proxies they meet. On a
 * miss, LookUpOrBuild, the digest calls and CollectModulationTargets ask the server through the
 * current session and have the proxy factory build proxies, which RegisterObject lists only while
 * their session is current. Renames rewrite the stored paths of a proxy and of its listed
 * descendants.
 */
#include <algorithm>
#include <map>

#include "client/Client.h"
#include "client/RemoteObject.h"

namespace Rivaze {

namespace {

// The empty path and "|" share one key, so PathKey("") and PathKey("|") find the same entry.
const std::string& PathKey(const std::string& path) {
  static const std::string root = "|";
  return path.empty() ? root : path;
}

// An empty prefix matches any text; a prefix longer than the text never matches.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void Client::SetProxyFactory(std::shared_ptr<ProxyFactory> factory) {
  std::lock_guard<std::mutex> lock(factory_lock);
  proxy_factory = std::move(factory);
}

// Returns a copy of the pointer, so a caller keeps the factory it got even if SetProxyFactory
// replaces it meanwhile.
std::shared_ptr<ProxyFactory> Client::Factory() {
  std::lock_guard<std::mutex> lock(factory_lock);
  return proxy_factory;
}

boost::intrusive_ptr<RemoteObject> Client::FindObjectById(const std::int64_t& id) {
  std::lock_guard<std::recursive_mutex> lock(directory_lock);
  auto found = objects_by_id.find(id);
  if (found == objects_by_id.end()) return nullptr;
  RemoteObject* proxy = found->second;
  // An invalid proxy is unlisted here, on the lookup that finds it.
  if (!proxy->IsValid()) {
    UnregisterObject(proxy);
    return nullptr;
  }
  // A proxy whose last reference is gone is on its way to deletion.
  if (!proxy->TryAddReference()) return nullptr;
  // The false adopts the reference TryAddReference already counted instead of adding a second one.
  return boost::intrusive_ptr<RemoteObject>(proxy, false);
}

boost::intrusive_ptr<RemoteObject> Client::FindObjectByPath(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(directory_lock);
  auto found = objects_by_path.find(PathKey(path));
  if (found == objects_by_path.end()) return nullptr;
  RemoteObject* proxy = found->second;
  if (!proxy->IsValid()) {
    UnregisterObject(proxy);
    return nullptr;
  }
  if (!proxy->TryAddReference()) return nullptr;
  return boost::intrusive_ptr<RemoteObject>(proxy, false);
}

void Client::EraseFromPathIndex(RemoteObject* proxy) {
  // A path is erased only where it still points to this proxy; the proxy's own reverse entries all
  // go.
  auto [first, last] = paths_by_object.equal_range(proxy);
  for (auto entry = first; entry != last; ++entry) {
    auto byPath = objects_by_path.find(entry->second);
    if (byPath != objects_by_path.end() && byPath->second == proxy) objects_by_path.erase(byPath);
  }
  paths_by_object.erase(first, last);
}

void Client::InsertPath(const std::string& key, RemoteObject* proxy) {
  // One path maps to at most one proxy: a path held by another proxy is taken over, and that
  // proxy's reverse entry for the key goes too, so both indexes stay in step.
  auto taken = objects_by_path.find(key);
  if (taken != objects_by_path.end()) {
    auto [first, last] = paths_by_object.equal_range(taken->second);
    for (auto entry = first; entry != last; ++entry) {
      if (entry->second == key) {
        paths_by_object.erase(entry);
        break;
      }
    }
    objects_by_path.erase(taken);
  }
  objects_by_path.emplace(key, proxy);
  paths_by_object.emplace(proxy, key);
}

void Client::RegisterObject(const std::string& path, RemoteObject* proxy) {
  // Null or invalid proxies are ignored.
  if (proxy == nullptr || !proxy->IsValid()) return;
  std::lock_guard<std::recursive_mutex> lock(directory_lock);
  // Checked under the lock: DropConnection closes the session before it
  // empties the directory under it, so no proxy of an ended connection
  // stays listed.
  if (!IsCurrentSession(proxy->GetSession().get())) return;
  // A newer proxy of an id already listed replaces the older one in the id index.
  objects_by_id[proxy->GetId()] = proxy;
  InsertPath(PathKey(path), proxy);
  for (const std::int64_t ancestor : proxy->GetParentIds()) {
    objects_by_ancestor.emplace(ancestor, proxy);
    ancestors_by_object.emplace(proxy, ancestor);
  }
}

void Client::UnregisterObject(RemoteObject* proxy) {
  if (proxy == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(directory_lock);
  EraseFromPathIndex(proxy);
  // Only this proxy's own entry: a newer proxy of the same id keeps its own.
  for (auto entry = objects_by_id.begin(); entry != objects_by_id.end(); ++entry) {
    if (entry->second == proxy) {
      objects_by_id.erase(entry);
      break;
    }
  }
  // For each ancestor, only this proxy's entries are erased, advancing through the iterator erase
  // returns so the loop survives the removal.
  auto [first, last] = ancestors_by_object.equal_range(proxy);
  for (auto entry = first; entry != last; ++entry) {
    auto [a, b] = objects_by_ancestor.equal_range(entry->second);
    for (auto byAncestor = a; byAncestor != b;) {
      byAncestor = byAncestor->second == proxy ? objects_by_ancestor.erase(byAncestor)
                                               : std::next(byAncestor);
    }
  }
  ancestors_by_object.erase(first, last);
}

std::size_t Client::CountDirectoryEntries() {
  std::lock_guard<std::recursive_mutex> lock(directory_lock);
  // Counts paths, not proxies: a proxy listed under two paths counts twice.
  return objects_by_path.size();
}

boost::intrusive_ptr<Object> Client::GetObjectByPath(const std::string& path) {
  return LookUpOrBuild(GetSession(), &path, nullptr);
}

boost::intrusive_ptr<Object> Client::GetObjectById(const std::int64_t& id) {
  return LookUpOrBuild(GetSession(), nullptr, &id);
}

boost::intrusive_ptr<Object> Client::GetObjectById(const std::shared_ptr<ClientSession>& owner,
                                                   const std::int64_t& id) {
  return LookUpOrBuild(owner, nullptr, &id);
}

boost::intrusive_ptr<Object> Client::LookUpOrBuild(const std::shared_ptr<ClientSession>& owner,
                                                   const std::string* path,
                                                   const std::int64_t* id) {
  // The directory lists the connection's proxies only: a caller of an ended
  // connection gets nothing rather than an object of a later instrument.
  if (!IsCurrentSession(owner.get())) return nullptr;
  // Exactly one of path and id is expected; the path is used when both are given.
  boost::intrusive_ptr<RemoteObject> proxy = path ? FindObjectByPath(*path) : FindObjectById(*id);
  if (proxy) return proxy;
  std::shared_ptr<ProxyFactory> factory = Factory();
  if (!factory) return nullptr;
  RiraDarazireZirarir::ObjectPath where;
  if (path) {
    where.set_path(*path);
  } else {
    where.set_id(*id);
  }
  // Built without the directory lock: building asks the server and the
  // receive thread needs the lock for its upkeep meanwhile.
  proxy = factory->MakeObject(*this, owner, where);
  if (!proxy || !proxy->IsValid()) return nullptr;
  // Registered under the proxy's own full path, so an id lookup also fills the path index; the
  // proxy is returned even if RegisterObject declines it.
  RegisterObject(proxy->GetFullPath(), proxy.get());
  return proxy;
}

boost::intrusive_ptr<Object> Client::ResolveObjectPath(const std::string& path) {
  const std::int64_t id = GetObjectId(path);
  return GetObjectById(id);
}

std::int64_t Client::GetObjectId(const std::string& path) {
  const std::shared_ptr<ClientSession> asking = GetSession();
  if (!asking) return 0;
  try {
    RiraDarazireZirarir::GetIDRequest request;
    request.set_object_path(path);
    RiraDarazireZirarir::GetIDResponse response;
    asking->object_service->GetID(request, &response, request_time_limit_ms.load());
    // Zero stands for every failure: no session, an exception, or a result other than OK.
    return response.result() == RiraDarazireZirarir::RESULT_OK ? response.object_id() : 0;
  } catch (...) {
    return 0;
  }
}

void Client::PrefetchDescriptors(
    const std::shared_ptr<ClientSession>& owner,
    const google::protobuf::RepeatedPtrField<RiraDarazireZirarir::GetDigestResponse>& digests,
    std::vector<boost::shared_ptr<RemoteParameterDescriptor>>& keep) {
  std::vector<std::int64_t> ids;
  for (const auto& digest : digests) {
    // Zero descriptor ids are skipped, and fewer than two ids are not fetched here. The callers
    // hold keep in scope through their MakeObject loops.
    if (digest.value_descriptor_id() != 0) ids.push_back(digest.value_descriptor_id());
  }
  if (ids.size() >= 2) FetchParameterDescriptors(owner, ids, keep);
}

bool Client::GetDeepDigest(const std::string& path,
                           std::vector<boost::intrusive_ptr<Object>>& out) {
  out.clear();
  std::shared_ptr<ProxyFactory> factory = Factory();
  const std::shared_ptr<ClientSession> asking = GetSession();
  if (!asking || !factory) return false;
  RiraDarazireZirarir::GetDeepDigestResponse response;
  try {
    RiraDarazireZirarir::GetDeepDigestRequest request;
    request.mutable_object_path()->set_path(path);
    asking->object_service->GetDeepDigest(request, &response, request_time_limit_ms.load());
  } catch (...) {
    return false;
  }
  // A refused request counts as success with an empty list; only a transport failure or an invalid
  // proxy gives false, the latter with out partly filled.
  if (response.result() != RiraDarazireZirarir::RESULT_OK) return true;
  std::vector<boost::shared_ptr<RemoteParameterDescriptor>> keep;
  PrefetchDescriptors(asking, response.digest(), keep);
  out.reserve(static_cast<std::size_t>(response.digest_size()));
  for (const auto& digest : response.digest()) {
    if (digest.object_id() == 0) continue;
    boost::intrusive_ptr<RemoteObject> proxy = factory->MakeObject(*this, asking, digest);
    if (!proxy || !proxy->IsValid()) return false;
    RegisterObject(proxy->GetFullPath(), proxy.get());
    out.push_back(proxy);
  }
  return true;
}

bool Client::GetMultipleDigests(const std::vector<std::string>& paths,
                                std::vector<boost::intrusive_ptr<Object>>& out) {
  out.clear();
  if (paths.empty()) return true;
  // A single path takes the ordinary lookup route, with no batch request.
  if (paths.size() == 1) {
    out.push_back(GetObjectByPath(paths.front()));
    return out.front() != nullptr;
  }
  out.assign(paths.size(), nullptr);
  RiraDarazireZirarir::GetMultipleDigestsRequest request;
  std::vector<std::vector<std::size_t>> indexes;
  std::map<std::string, std::size_t> entryOfPath;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (boost::intrusive_ptr<RemoteObject> known = FindObjectByPath(paths[i])) {
      out[i] = known;
      continue;
    }
    // Duplicate paths are asked for once, and indexes[k] lists every output slot for request path
    // k. Example: paths {a, b, a}, none listed, give request {a, b} and indexes {{0, 2}, {1}}.
    auto [entry, added] = entryOfPath.emplace(paths[i], indexes.size());
    if (added) {
      request.add_object_path()->set_path(paths[i]);
      indexes.emplace_back();
    }
    indexes[entry->second].push_back(i);
  }
  // Every path was already listed, so nothing needs asking.
  if (indexes.empty()) return true;
  std::shared_ptr<ProxyFactory> factory = Factory();
  const std::shared_ptr<ClientSession> asking = GetSession();
  if (!asking || !factory) return false;
  RiraDarazireZirarir::GetMultipleDigestsResponse response;
  try {
    asking->object_service->GetMultipleDigests(request, &response, request_time_limit_ms.load());
  } catch (...) {
    return false;
  }
  if (response.result() != RiraDarazireZirarir::RESULT_OK) return true;
  // Digest k answers path k: any other count cannot be matched up.
  if (static_cast<std::size_t>(response.digest_size()) != indexes.size()) return false;
  std::vector<boost::shared_ptr<RemoteParameterDescriptor>> keep;
  PrefetchDescriptors(asking, response.digest(), keep);
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    const auto& digest = response.digest(static_cast<int>(k));
    if (digest.object_id() == 0) continue;
    boost::intrusive_ptr<RemoteObject> proxy = factory->MakeObject(*this, asking, digest);
    if (!proxy || !proxy->IsValid()) return false;
    // Registered under the path as asked, not the proxy's full path.
    RegisterObject(request.object_path(static_cast<int>(k)).path(), proxy.get());
    for (const std::size_t index : indexes[k]) out[index] = proxy;
  }
  return true;
}

bool Client::CollectModulationTargets(const std::int64_t& object_id,
                                      std::vector<boost::intrusive_ptr<Object>>& out) {
  std::shared_ptr<ProxyFactory> factory = Factory();
  const std::shared_ptr<ClientSession> asking = GetSession();
  // Every outcome returns true; failures simply leave out as it was, and out is appended to, not
  // cleared.
  if (!asking || !factory) return true;
  RiraDarazireZirarir::CollectModulationTargetsResponse response;
  try {
    RiraDarazireZirarir::CollectModulationTargetsRequest request;
    request.mutable_object_path()->set_id(object_id);
    asking->object_service->CollectModulationTargets(request, &response,
                                                     request_time_limit_ms.load());
  } catch (...) {
    return true;
  }
  if (response.result() != RiraDarazireZirarir::RESULT_OK) return true;
  std::vector<boost::shared_ptr<RemoteParameterDescriptor>> keep;
  PrefetchDescriptors(asking, response.digest(), keep);
  for (const auto& digest : response.digest()) {
    if (boost::intrusive_ptr<RemoteObject> known = FindObjectById(digest.object_id())) {
      out.push_back(known);
      continue;
    }
    boost::intrusive_ptr<RemoteObject> proxy = factory->MakeObject(*this, asking, digest);
    // Newly built targets are returned but not registered in the directory.
    if (proxy && proxy->IsValid()) out.push_back(proxy);
  }
  return true;
}

void Client::RenameObject(const std::int64_t& id, const std::string& new_name) {
  std::lock_guard<std::recursive_mutex> lock(directory_lock);
  auto found = objects_by_id.find(id);
  if (found != objects_by_id.end() && found->second->IsValid()) {
    RemoteObject* proxy = found->second;
    const std::string path = proxy->GetFullPath();
    // Only the last segment changes. Example: "|Synth|Osc" renamed to "Saw" becomes "|Synth|Saw";
    // a path with no bar keeps its name.
    const std::size_t bar = path.rfind('|');
    if (bar != std::string::npos) {
      const std::string renamed = path.substr(0, bar + 1) + new_name;
      proxy->SetFullPath(renamed);
      EraseFromPathIndex(proxy);
      InsertPath(renamed, proxy);
    }
  }
  // Descendants are renamed even when the object itself is not listed.
  RenameDescendantPaths(id, new_name);
}

void Client::RenameDescendantPaths(const std::int64_t& id, const std::string& new_name) {
  std::lock_guard<std::recursive_mutex> lock(directory_lock);
  std::string oldPrefix;
  std::string newPrefix;
  std::vector<std::pair<RemoteObject*, std::string>> moved;
  auto [first, last] = objects_by_ancestor.equal_range(id);
  for (auto entry = first; entry != last; ++entry) {
    RemoteObject* proxy = entry->second;
    const std::string path = proxy->GetFullPath();
    // The old and new prefixes are worked out once, from the first descendant whose parent ids
    // contain id and whose segment name actually changes.
    if (newPrefix.empty()) {
      const std::vector<std::int64_t> parents = proxy->GetParentIds();
      const auto position = std::find(parents.begin(), parents.end(), id);
      if (position == parents.end()) continue;
      // k is the position of id among the parent ids, matched to path segments counted from the
      // end. Example: path "|A|B|C" with k = 1 meets bars at 4, 2, 0; after = 2, before = 0, so
      // oldName is "A", oldPrefix "|A|", newPrefix "|" + new_name + "|".
      const std::size_t k = static_cast<std::size_t>(position - parents.begin());
      // From the end: the bar after the renamed segment is the (k+1)-th met,
      // the bar before it the next one.
      std::size_t met = 0;
      std::size_t after = std::string::npos;
      std::size_t before = std::string::npos;
      for (std::size_t i = path.size(); i-- > 0;) {
        if (path[i] != '|') continue;
        if (met == k) {
          after = i;
        } else if (met == k + 1) {
          before = i;
          break;
        }
        ++met;
      }
      if (after == std::string::npos || before == std::string::npos) continue;
      const std::string oldName = path.substr(before + 1, after - before - 1);
      if (oldName == new_name) continue;
      oldPrefix = path.substr(0, after + 1);
      newPrefix = path.substr(0, before + 1) + new_name + "|";
    } else if (StartsWith(path, newPrefix) || !StartsWith(path, oldPrefix)) {
      // Already moved, or a path that does not run through the renamed one.
      continue;
    }
    moved.emplace_back(proxy, newPrefix + path.substr(oldPrefix.size()));
  }
  // All old paths go before any new one is inserted, so one moved proxy's old path never blocks
  // another's new path.
  for (const auto& [proxy, path] : moved) EraseFromPathIndex(proxy);
  for (const auto& [proxy, path] : moved) {
    // A new path already held by another proxy is left to it; this proxy still gets its new full
    // path.
    if (objects_by_path.count(path) == 0) InsertPath(path, proxy);
    proxy->SetFullPath(path);
  }
}

void Client::ForgetObjectsUnder(const std::int64_t& old_child_id) {
  std::lock_guard<std::recursive_mutex> lock(directory_lock);
  std::vector<RemoteObject*> below;
  auto [first, last] = objects_by_ancestor.equal_range(old_child_id);
  // Copied first because UnregisterObject erases from objects_by_ancestor, which would break this
  // range.
  for (auto entry = first; entry != last; ++entry) below.push_back(entry->second);
  for (RemoteObject* proxy : below) UnregisterObject(proxy);
}

void Client::ReleaseParentReferences() {
  std::vector<boost::intrusive_ptr<RemoteObject>> held;
  {
    std::lock_guard<std::recursive_mutex> lock(directory_lock);
    for (const auto& entry : objects_by_id) {
      // Proxies already on their way to deletion are skipped; held adopts the references taken,
      // and releases them when it goes out of scope.
      if (entry.second->TryAddReference()) held.emplace_back(entry.second, false);
    }
  }
  // Released without the directory lock: a last release leaves the directory.
  for (const auto& proxy : held) proxy->ReleaseParentReference();
}

}  // namespace Rivaze
