#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "model/Object.h"

namespace Rivaze {

class CheckpointClient;

// Copies the stored state of objects and pastes it onto other objects or into
// a container as new children; also copies parameter values and their
// modulation settings. Used from one thread.
class Clipboard {
 public:
  using ObjectPtr = boost::intrusive_ptr<Object>;

  explicit Clipboard(CheckpointClient* client) : client_(client) {}
  virtual ~Clipboard() = default;
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  bool CopyObject(const ObjectPtr& object, const std::string& kind);
  bool CopyObjects(const std::vector<ObjectPtr>& objects, const char* displayName,
                   const std::string& kind);
  bool CanPaste(const ObjectPtr& object, const std::string& kind) const;
  // childLimit 0 means no limit on the number of children of the container.
  bool PasteToObjects(const std::vector<ObjectPtr>& targets, bool openTransaction,
                      const char* transactionName, std::int32_t childLimit);
  bool CaptureParameterValues(const std::vector<ObjectPtr>& objects);
  bool PasteParameterValues(const std::vector<ObjectPtr>& objects);
  std::string GetContentTypeName() const { return content_ ? content_->typeName : std::string(); }
  ObjectPtr GetStorableAncestor(const ObjectPtr& object) const;

  std::string GetContentDisplayName() const {
    return content_ ? content_->displayName : std::string();
  }
  std::size_t GetNumBuffers() const { return content_ ? content_->buffers.size() : 0; }

 private:
  struct ModulationRecord {
    ParameterValue source;
    ParameterValue intensity;
    ParameterValue intensityModSource;
  };
  struct ParameterSnapshot {
    ParameterValue value;
    std::vector<ModulationRecord> modulations;
  };
  struct Content {
    std::string typeName;
    std::string kind;
    std::string displayName;
    std::vector<std::string> buffers;
    std::vector<ParameterSnapshot> snapshots;
  };

  std::string DefaultTransactionName(Object* target) const;
  void BeginTransaction(Object* target, const char* name) const;
  void AwaitCheckpoint() const;

  CheckpointClient* client_;
  std::unique_ptr<Content> content_;
};

}  // namespace Rivaze
