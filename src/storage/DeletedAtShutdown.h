#pragma once

namespace Rivaze {

// Base of the process-wide singletons that must go at a defined moment of
// shut-down rather than in the run-time library's exit handling. Objects are
// created on the heap; DeleteAll deletes them oldest first.
class DeletedAtShutdown {
 public:
  DeletedAtShutdown();
  virtual ~DeletedAtShutdown();

  DeletedAtShutdown(const DeletedAtShutdown&) = delete;
  DeletedAtShutdown& operator=(const DeletedAtShutdown&) = delete;

  // Deletes every registered object, oldest first, including those that a
  // destructor registers on the way, then frees the registry.
  static void DeleteAll();
};

}  // namespace Rivaze
