#pragma once

#include <cstdint>
#include <string>

namespace RiraDarazireZirarir {
class ObjectInfo;
}

namespace Rivaze {

class CodedStreamInput;
class CodedStreamOutput;

// Something that can be stored: its type name, version, catalogue record and
// serialized state. The base stores nothing.
class StorableObjectBase {
 public:
  virtual ~StorableObjectBase() = default;

  // A copy: a remote object's type may be rewritten while the caller reads it.
  virtual std::string GetTypeName() const { return "Unknown"; }
  virtual std::int32_t GetStorageVersion() const { return 0; }
  // Copies the catalogue record into `info`; false when there is none.
  virtual bool GetObjectInfo(RiraDarazireZirarir::ObjectInfo& /*info*/) const { return false; }
  virtual void SetObjectInfo(const RiraDarazireZirarir::ObjectInfo& /*info*/) {}
  virtual bool IsStorable() const { return false; }
  virtual bool ReadFromBuffer(const std::string& /*buffer*/) { return false; }
  virtual bool WriteToBuffer(std::string& /*buffer*/) { return false; }
  // A storable object writes its WriteToBuffer bytes as one length-prefixed record.
  virtual void WriteToStream(CodedStreamOutput& /*output*/) {}
  // A storable object reads one length-prefixed record and hands it to ReadFromBuffer.
  virtual bool ReadFromStream(CodedStreamInput& /*input*/) { return false; }
  virtual std::string DebugString() const { return {}; }
  virtual bool HasDefaultSettings() const { return false; }
  virtual bool WriteAsDefaults() { return false; }
  virtual bool RecallDefaultSettings() { return false; }
};

}  // namespace Rivaze
