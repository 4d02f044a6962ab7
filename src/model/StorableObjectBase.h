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

  virtual const char* GetTypeName() const { return "Unknown"; }
  virtual std::int32_t GetStorageVersion() const { return 0; }
  virtual const RiraDarazireZirarir::ObjectInfo* GetObjectInfo() const { return nullptr; }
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
