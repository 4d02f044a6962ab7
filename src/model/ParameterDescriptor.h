#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ListenerList.h"
#include "model/ParameterValue.h"

namespace RiraDarazireZirarir {
class ParameterDescriptor;
}

namespace Rivaze {

class Object;
class ParameterControlTaper;

// Everything about a parameter's values except the value itself: kind,
// range, valid values, texts, unit, and how a control's travel maps onto the
// values. Values are read as integers by their int32 payload (0 for any other kind).
class ParameterDescriptor {
 public:
  enum ParameterType : std::int32_t {
    NumericInt = 0,
    NumericFloat = 1,
    String = 2,
    StringList = 3,
    Toggle = 4,
    DatabaseSelector = 5,
    DatabaseUuidSelector = 6,
    ObjectAlias = 7,
    ObjectSelector = 8,
  };
  static constexpr int kNumParameterTypes = 9;

  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnDescriptorChanged(ParameterDescriptor* /*descriptor*/) {}
    virtual void OnDescriptorDeleted(ParameterDescriptor* /*descriptor*/) {}
  };

  using ListenerCallback = std::function<void(Listener*, ParameterDescriptor*)>;

  ParameterDescriptor() = default;
  ParameterDescriptor(const ParameterDescriptor&) = delete;
  ParameterDescriptor& operator=(const ParameterDescriptor&) = delete;
  virtual ~ParameterDescriptor();

  virtual ParameterValue GetMinimum() const;
  virtual ParameterValue GetMaximum() const;
  virtual std::int32_t GetMinimumInt() const { return 0; }
  virtual std::int32_t GetMaximumInt() const { return 0; }
  virtual void ClipValue(ParameterValue& /*value*/) const {}
  virtual bool GetValidValues(std::vector<ParameterValue>& values) const;
  virtual std::int32_t GetStepSize() const { return 1; }
  virtual ParameterValue AddRelativeSteps(const ParameterValue& value, std::int32_t steps,
                                          bool useStepSize) const;
  virtual bool IsNumeric() const { return GetParameterType() == NumericInt; }
  virtual bool AllowsUndo() const { return true; }
  virtual bool IsValidValue(const ParameterValue& /*value*/) const { return true; }
  virtual ParameterType GetParameterType() const = 0;
  virtual bool CanModulate() const { return false; }
  virtual ParameterDescriptor* GetModulationIntensityDescriptor() const { return nullptr; }
  virtual Object* GetModulationSourceObject(std::int32_t /*sourceId*/) const { return nullptr; }
  // Shared: a descriptor that is fetched again replaces its taper while a
  // caller may still be mapping a control through the old one.
  virtual std::shared_ptr<const ParameterControlTaper> GetControlTaper() const { return nullptr; }
  virtual std::int32_t GetCoarseStep(float span) const;
  virtual std::int32_t GetModulationMinimum() const { return GetMinimumInt(); }
  virtual std::int32_t GetModulationMaximum() const { return GetMaximumInt(); }
  virtual ParameterValue ConvertTextToValue(const std::string& text) const = 0;
  virtual std::string ConvertValueToText(const ParameterValue& value) const = 0;
  virtual std::int32_t GetMaxTextLength() const { return 0; }
  virtual std::string GetUnitText() const { return {}; }
  virtual std::int32_t GetValueGroup(const ParameterValue& /*value*/) const { return 0; }
  virtual std::int32_t GetNumValueGroups() const { return 0; }
  // Copies, for the same reason as the taper.
  virtual std::string GetValueGroupName(std::int32_t /*index*/) const { return {}; }
  virtual ParameterValue ConvertValueToStorage(const ParameterValue& value) const { return value; }
  virtual ParameterValue ConvertValueFromStorage(const ParameterValue& stored) const {
    return stored;
  }
  // The sound-database types of the values, empty when none are named.
  virtual std::vector<std::int32_t> GetAssociatedDatabaseTypes() const { return {}; }
  // The object below which the objects a value may name lie.
  virtual Object* GetAssociatedRootObject() const { return nullptr; }
  virtual bool IsAssociatedLeafObject(Object* /*object*/) const { return false; }
  virtual void NotifyListeners(const ListenerCallback& callback);

  // The value at a control position (0 at one end of the travel, 1 at the
  // other); with quantize, a dragged value is rounded to a round step.
  ParameterValue ControlPositionToValue(float position, bool quantize, float coarseness) const;
  float ValueToControlPosition(const ParameterValue& value) const;
  void BuildValidValueList();
  void WriteToMessage(RiraDarazireZirarir::ParameterDescriptor& message) const;

  void AddListener(Listener* listener) { listeners_.Add(listener); }
  void RemoveListener(Listener* listener) { listeners_.Remove(listener); }

  std::int64_t GetId() const { return id_; }
  void SetId(std::int64_t id) { id_ = id; }
  const char* GetName() const { return name_; }
  const std::vector<std::int32_t>& GetValidValueList() const { return validValueList_; }
  void SetValidValueList(std::vector<std::int32_t> values) { validValueList_ = std::move(values); }

  // Ranges larger than this are not enumerated value by value: a descriptor
  // spanning the whole int32 range would otherwise loop four billion times.
  static constexpr std::int64_t kMaximumEnumeratedValues = std::int64_t{1} << 20;

 protected:
  // The text must outlive the descriptor; derived classes own it.
  void SetNamePointer(const char* name) { name_ = name != nullptr ? name : ""; }

 private:
  std::int64_t id_ = 0;
  const char* name_ = "";
  ListenerList<Listener> listeners_;
  std::vector<std::int32_t> validValueList_;
};

// The descriptor handed out for an object that has none: base answers throughout.
class DummyParameterDescriptor : public ParameterDescriptor {
 public:
  ParameterType GetParameterType() const override { return NumericInt; }
  ParameterValue ConvertTextToValue(const std::string& text) const override;
  std::string ConvertValueToText(const ParameterValue& value) const override {
    return value.ToText();
  }

  static DummyParameterDescriptor& GetInstance();
};

}  // namespace Rivaze
