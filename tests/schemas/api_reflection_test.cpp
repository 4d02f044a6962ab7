// Shape of the API, sound-library and product schemas as the generated
// descriptor pool sees them. The instrument finds a method by its service's
// short name and the method name, and our stubs pick the method descriptor by
// its index, so a method out of place or a misspelt type breaks every call
// after it without any compile error. The same goes for file names and
// imports (descriptor registration) and for the declaration order of
// messages and fields (descriptor indexes).

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "API/Message/ClientMessages.pb.h"
#include "API/Message/EventMessages.pb.h"
#include "API/Message/FileSystemMessages.pb.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ParameterDescriptorMessages.pb.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/Message/SoundLibraryMessages.pb.h"
#include "API/Message/UndoMessages.pb.h"
#include "Database/SoundDatabase.pb.h"
#include "Database/SoundDatabaseRecord.pb.h"
#include "Database/SoundDatabaseSearchCondition.pb.h"
#include "Database/SoundDatabaseSortCondition.pb.h"
#include "Database/SoundList.pb.h"
#include "Products/Velorin/MainLib/Panel/VelorinPanelCalibration.pb.h"
#include "Products/Velorin/MainLib/Panel/VelorinPerformancePanelState.pb.h"
#include "Products/Velorin/MainLib/SynthInterface/EffectType.pb.h"
#include "Products/Velorin/MainLib/SynthInterface/ModulationInterface.pb.h"
#include "Products/Velorin/MainLib/VelorinStorage.pb.h"
#include "UI/Panel/Calibration/ControllerCalibration.pb.h"
#include "schema_test_support.h"

namespace RiraDarazireZirarir {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::FileOptions;
using google::protobuf::ServiceDescriptor;
using schema_test::ExpectRegisteredWithImports;
using schema_test::GeneratedFile;
using schema_test::MessageNames;
using schema_test::Of;

// Unlike the base and program files these spread over several packages, so
// each row also names its package.
struct ApiSchemaFile {
  // Path under which the file must be registered in the descriptor pool.
  std::string name;
  std::string package;
  // Files the registered file must import, checked by the shared helper.
  std::vector<std::string> imports;
  int message_count;  // top level
  // Reaches the file's descriptor through one of its generated types, which also makes sure that
  // file's code is linked in.
  GeneratedFile generated;
};

// Built on first use and shared by the file-option test and the field-option test; EffectType
// declares no messages, so its row reaches the file through its enum's descriptor instead.
const std::vector<ApiSchemaFile>& ApiSchemaFiles() {
  static const std::vector<ApiSchemaFile> files = {
      {"Database/SoundList.proto",
       "RiraDarazireZirarir",
       {"Storage/ObjectInfo.proto", "Bank/Program.proto", "Bank/Performance.proto"},
       3,
       Of<SoundList>()},
      {"Database/SoundDatabase.proto",
       "RiraDarazireZirarir.SoundDatabase",
       {},
       2,
       Of<SoundDatabase::Instrument>()},
      {"Database/SoundDatabaseRecord.proto",
       "RiraDarazireZirarir.SoundDatabase",
       {"Database/SoundDatabase.proto", "Storage/ObjectInfo.proto"},
       1,
       Of<SoundDatabase::Record>()},
      {"Database/SoundDatabaseSearchCondition.proto",
       "RiraDarazireZirarir.SoundDatabase",
       {"Database/SoundDatabase.proto"},
       1,
       Of<SoundDatabase::SearchCondition>()},
      {"Database/SoundDatabaseSortCondition.proto",
       "RiraDarazireZirarir.SoundDatabase",
       {"Database/SoundDatabase.proto"},
       1,
       Of<SoundDatabase::SortCondition>()},
      {"API/Message/SoundLibraryMessages.proto",
       "RiraDarazireZirarir",
       {"API/Message/QueryResult.proto", "Database/SoundDatabase.proto",
        "Database/SoundDatabaseRecord.proto", "Database/SoundDatabaseSearchCondition.proto",
        "Database/SoundDatabaseSortCondition.proto", "Storage/ObjectInfo.proto"},
       93,
       Of<CreateViewRequest>()},
      {"API/Message/ObjectMessages.proto",
       "RiraDarazireZirarir",
       {"API/Message/ObjectPath.proto", "API/Message/QueryResult.proto", "Parameter/Value.proto",
        "Storage/ObjectInfo.proto", "SubRate/Modulation/ModulationSource.proto"},
       72,
       Of<GetDigestResponse>()},
      {"API/Message/ParameterDescriptorMessages.proto",
       "RiraDarazireZirarir",
       {"API/Message/QueryResult.proto", "Parameter/Value.proto",
        "Parameter/ParameterDescriptor.proto"},
       28,
       Of<GetParameterDescriptorDigestResponse>()},
      {"API/Message/UndoMessages.proto",
       "RiraDarazireZirarir",
       {"API/Message/QueryResult.proto", "API/Message/UndoStatus.proto"},
       14,
       Of<GetStatusResponse>()},
      {"API/Message/ClientMessages.proto",
       "RiraDarazireZirarir",
       {"API/Message/QueryResult.proto"},
       14,
       Of<ClientAddResponse>()},
      {"API/Message/ServerMessages.proto",
       "RiraDarazireZirarir",
       {"API/Message/ObjectPath.proto", "API/Message/UndoStatus.proto",
        "Database/SoundDatabase.proto", "Database/SoundDatabaseRecord.proto",
        "Parameter/Value.proto", "Storage/ObjectInfo.proto"},
       32,
       Of<ServerPublishMessage>()},
      {"API/Message/EventMessages.proto",
       "RiraDarazireZirarir",
       {"API/Message/QueryResult.proto"},
       6,
       Of<NoteOnRequest>()},
      {"API/Message/FileSystemMessages.proto",
       "RiraDarazireZirarir",
       {"API/Message/QueryResult.proto"},
       26,
       Of<GetFileListResponse>()},
      {"UI/Panel/Calibration/ControllerCalibration.proto",
       "RiraDarazireZirarir",
       {},
       1,
       Of<ControllerCalibration>()},
      {"Products/Velorin/MainLib/Panel/VelorinPanelCalibration.proto",
       "RiraDarazireZirarir.Velorin",
       {"UI/Panel/Calibration/ControllerCalibration.proto"},
       2,
       Of<Velorin::FrontPanelCalibration>()},
      {"Products/Velorin/MainLib/SynthInterface/ModulationInterface.proto",
       "RiraDarazireZirarir.Velorin.ModulationInterface",
       {},
       1,
       Of<Velorin::ModulationInterface::VirtualPatch>()},
      {"Products/Velorin/MainLib/SynthInterface/EffectType.proto",
       "RiraDarazireZirarir.Velorin",
       {},
       0,
       [] { return Velorin::EffectType_descriptor()->file(); }},
      {"Products/Velorin/MainLib/VelorinStorage.proto",
       "RiraDarazireZirarir.Velorin",
       {"Database/SoundList.proto", "Parameter/ParameterValue.proto",
        "Engine/SystemPreferences.proto",
        "Products/Velorin/MainLib/Panel/VelorinPanelCalibration.proto"},
       2,
       Of<Velorin::VelorinStorage>()},
      {"Products/Velorin/MainLib/Panel/VelorinPerformancePanelState.proto",
       "RiraDarazireZirarir.Velorin",
       {"Products/Velorin/MainLib/SynthInterface/EffectType.proto",
        "Products/Velorin/MainLib/SynthInterface/ModulationInterface.proto"},
       1,
       Of<Velorin::PerformancePanelState>()},
  };
  return files;
}

// For each file: registered under its path with its imports, in its package, proto3, with the
// expected number of top-level messages, and with no file option but arenas.
TEST(ApiSchemaFiles, NamesPackagesImportsAndOptions) {
  for (const ApiSchemaFile& expected : ApiSchemaFiles()) {
    SCOPED_TRACE(expected.name);
    const FileDescriptor* file = expected.generated();
    // A null descriptor ends the whole test, not just this file's row.
    ASSERT_NE(file, nullptr);
    ExpectRegisteredWithImports(file, expected.name, expected.imports);
    EXPECT_EQ(file->package(), expected.package);
    EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
    EXPECT_EQ(file->message_type_count(), expected.message_count);

    // Arenas on, nothing else: generic services would clash with our own stubs.
    FileOptions only_arenas;
    only_arenas.set_cc_enable_arenas(true);
    // Comparing serialised option messages catches any extra option that is set, whatever its
    // kind.
    EXPECT_EQ(file->options().SerializeAsString(), only_arenas.SerializeAsString());
  }
}

// A method name with its request and response type names, given without the package; the test
// prepends "RiraDarazireZirarir." to both.
struct Method {
  std::string name;
  std::string request;
  std::string response;
};

// The usual method: NameRequest -> NameResponse.
Method Std(const std::string& name) { return {name, name + "Request", name + "Response"}; }

// Applies `Std` to each name and keeps their order, which is the method-index order the tables
// rely on.
std::vector<Method> Std(const std::vector<std::string>& names) {
  std::vector<Method> methods;
  for (const std::string& name : names) methods.push_back(Std(name));
  return methods;
}

// One service's expected shape; `service` looks the service up lazily, when a test runs.
struct ServiceTable {
  std::function<const ServiceDescriptor*()> service;
  std::string full_name;
  std::vector<Method> methods;  // in method-index order
};

// Finds the service by short name in the file that declares `Message`; a wrong name gives null,
// which the method test asserts against.
template <typename Message>
std::function<const ServiceDescriptor*()> ServiceOf(const char* name) {
  return [name] { return Message::descriptor()->file()->FindServiceByName(name); };
}

// Seven services, in the same order as the counts in `MethodCountsOfEveryService`; names that
// break the usual pattern are spelt out, such as GetChildObject taking GetChildRequest, and
// GetExternalRootPath and GetRootPath sharing one request and response.
const std::vector<ServiceTable>& ServiceTables() {
  static const std::vector<ServiceTable> tables = {
      {ServiceOf<CreateViewRequest>("SoundLibraryService"),
       "RiraDarazireZirarir.SoundLibraryService",
       Std({"CreateView",
            "DeleteView",
            "SetReadColumns",
            "SetSortCondition",
            "SetSearchCondition",
            "CountResults",
            "ReadRecords",
            "GetIndexOfRowID",
            "GetRowIDOfIndex",
            "GetRowIDVectorOfIndex",
            "GetCollectionMultiSampleList",
            "GetRowIdsForUuids",
            "GetStorageSize",
            "GetMultiSampleRemapTable",
            "RemapMultiSampleReferences",
            "ImportFile",
            "ImportFolder",
            "ImportFromBuffer",
            "UpdateObjectInfo",
            "ExportAll",
            "ExportLibrary",
            "ExportSoundList",
            "ExportSoundListBundle",
            "ExportToBuffer",
            "RebuildDatabase",
            "ReadRecord",
            "ReadMultipleRecords",
            "GetExampleRecord",
            "UpdateMetadata",
            "AddTag",
            "RemoveTag",
            "DeleteSound",
            "DeleteAllSoundsForType",
            "DuplicateSound",
            "GetUniqueStringValues",
            "GetIdsMatchingDataTypes",
            "GetSampleCollectionUuid",
            "GetCollectionNames",
            "GetAllSampleCollectionInfo",
            "GetInstruments",
            "GetTotalWaveMotionDataSize",
            "SetSampleCollectionPreload",
            "UpdateProgramInPerformance",
            "PerformSoundConversionTasks",
            "GenerateReport"})},
      {ServiceOf<GetDigestResponse>("ObjectService"),
       "RiraDarazireZirarir.ObjectService",
       {Std("GetID"),
        Std("GetName"),
        Std("IsEnabled"),
        Std("GetFullPath"),
        Std("GetDigest"),
        Std("GetMultipleDigests"),
        Std("GetDeepDigest"),
        Std("GetNumChildren"),
        {"GetChildObject", "GetChildRequest", "GetChildResponse"},
        Std("HasDynamicChildren"),
        {"DeleteChildObject", "DeleteChildRequest", "DeleteChildResponse"},
        {"RearrangeChildObject", "RearrangeChildRequest", "RearrangeChildResponse"},
        {"CreateChildObject", "CreateChildRequest", "CreateChildResponse"},
        {"CanCreateChildObject", "CanCreateChildRequest", "CanCreateChildResponse"},
        Std("CanCreateType"),
        Std("HasValue"),
        Std("GetParameterDescriptor"),
        Std("GetValue"),
        Std("SetValue"),
        Std("SetValueByRelativeSteps"),
        Std("SuggestValue"),
        Std("SetObjectInfo"),
        Std("WriteToFile"),
        Std("ReadFromFile"),
        Std("WriteToBuffer"),
        Std("ReadFromBuffer"),
        Std("WriteToDatabase"),
        Std("CopyFromDatabase"),
        Std("HasDefaultSettings"),
        Std("WriteAsDefaults"),
        Std("RecallDefaultSettings"),
        Std("GetProgramFromPool"),
        Std("GetPerformanceFromPool"),
        Std("DebugString"),
        Std("CollectModulationTargets"),
        Std("GetModulatedValuesAndSources")}},
      {ServiceOf<GetParameterDescriptorDigestResponse>("ParameterDescriptorService"),
       "RiraDarazireZirarir.ParameterDescriptorService",
       {{"GetDigest", "GetParameterDescriptorDigestRequest",
         "GetParameterDescriptorDigestResponse"},
        {"GetMultipleDigests", "GetParameterDescriptorMultipleDigestsRequest",
         "GetParameterDescriptorMultipleDigestsResponse"},
        Std("IsValidValue"),
        Std("GetValidValues"),
        Std("ClipValue"),
        Std("ConvertValueToText"),
        Std("ConvertTextToValue"),
        Std("IsAssociatedLeafObject"),
        Std("GetModulationSourceObject"),
        Std("GetValueGroup"),
        Std("ConvertValueToStorage"),
        Std("ConvertValueFromStorage")}},
      {ServiceOf<GetStatusResponse>("UndoService"), "RiraDarazireZirarir.UndoService",
       Std({"ClearUndoHistory", "GetStatus", "BeginNewTransaction", "Undo", "Redo",
            "ClearFutureTransactions", "SetDirty"})},
      {ServiceOf<ClientAddResponse>("ClientService"),
       "RiraDarazireZirarir.ClientService",
       {{"IdentifyServer", "ClientIdentifyServerRequest", "ClientIdentifyServerResponse"},
        {"Add", "ClientAddRequest", "ClientAddResponse"},
        {"Remove", "ClientRemoveRequest", "ClientRemoveResponse"},
        Std("SetDateTime"),
        {"Ping", "ClientPingRequest", "ClientPingResponse"},
        {"Quit", "ServerQuitRequest", "ServerQuitResponse"},
        Std("Checkpoint")}},
      {ServiceOf<NoteOnRequest>("EventService"), "RiraDarazireZirarir.EventService",
       Std({"NoteOn", "NoteOff", "RawMidiMessage"})},
      {ServiceOf<GetFileListResponse>("FileSystemService"),
       "RiraDarazireZirarir.FileSystemService",
       {{"GetExternalRootPath", "GetRootPathRequest", "GetRootPathResponse"},
        {"GetRootPath", "GetRootPathRequest", "GetRootPathResponse"},
        Std("GetFileList"),
        Std("Synchronize"),
        Std("WriteGlobalSettings"),
        Std("WriteFile"),
        Std("ReadFile"),
        Std("DeleteFile"),
        Std("StartSystemUpdate"),
        Std("GetCalibrationData"),
        Std("SetCalibrationData"),
        Std("GetAvailableUserStorageSpace"),
        Std("GetFolderSize"),
        Std("GetFileSize")}},
  };
  return tables;
}

// For each service: its full name, being the only service in its file, its method count, and at
// every index the method's name and its request and response types, with neither side streaming.
TEST(ApiServices, MethodsInIndexOrderWithTheirTypes) {
  for (const ServiceTable& expected : ServiceTables()) {
    SCOPED_TRACE(expected.full_name);
    const ServiceDescriptor* service = expected.service();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->full_name(), expected.full_name);
    EXPECT_EQ(service->file()->service_count(), 1);
    // Asserted so that `expected.methods[i]` below never runs past the table.
    ASSERT_EQ(service->method_count(), static_cast<int>(expected.methods.size()));
    for (int i = 0; i < service->method_count(); ++i) {
      const auto* method = service->method(i);
      const Method& want = expected.methods[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(method->name(), want.name);
      EXPECT_EQ(method->input_type()->full_name(), "RiraDarazireZirarir." + want.request);
      EXPECT_EQ(method->output_type()->full_name(), "RiraDarazireZirarir." + want.response);
      EXPECT_FALSE(method->client_streaming() || method->server_streaming());
    }
  }
}

TEST(ApiServices, MethodCountsOfEveryService) {
  // Pins each method count on its own, so a method added both to a schema and to its table still
  // fails here; the list has to follow the table's service order.
  const std::vector<int> counts = {45, 36, 12, 7, 7, 3, 14};
  // Fails when a service is added to or removed from the tables without a matching count.
  ASSERT_EQ(ServiceTables().size(), counts.size());
  for (size_t i = 0; i < counts.size(); ++i) {
    EXPECT_EQ(ServiceTables()[i].service()->method_count(), counts[i])
        << ServiceTables()[i].full_name;
  }
}

// Every response leads with `result` as field 1, except GetValueResponse,
// which declares it first under number 2; ClientPingResponse has no fields.
TEST(ApiServices, ResponsesCarryTheirResultFirst) {
  for (const ServiceTable& table : ServiceTables()) {
    const ServiceDescriptor* service = table.service();
    for (int i = 0; i < service->method_count(); ++i) {
      const Descriptor* response = service->method(i)->output_type();
      SCOPED_TRACE(response->full_name());
      // The one response without fields is exempt from the result rule.
      if (response->name() == "ClientPingResponse") {
        EXPECT_EQ(response->field_count(), 0);
        continue;
      }
      // A response with no fields stops the test here, before `field(0)` is read.
      ASSERT_GE(response->field_count(), 1);
      const FieldDescriptor* result = response->field(0);
      EXPECT_EQ(result->name(), "result");
      // `enum_type` is null for a field that is not an enum, so a result of any other type fails
      // too.
      EXPECT_EQ(result->enum_type(), QueryResult_descriptor());
      // Index 0 is the first declared field; only GetValueResponse numbers it 2, matching its `{2,
      // 1}` in the field-order test.
      EXPECT_EQ(result->number(), response->name() == "GetValueResponse" ? 2 : 1);
      for (int f = 1; f < response->field_count(); ++f) {
        EXPECT_NE(response->field(f)->name(), "result");
      }
    }
  }
}

// Messages stand in request/response pairs in an order of their own, which
// fixes each message's index in the file descriptor.
std::vector<std::string> Pairs(const std::vector<std::string>& names) {
  std::vector<std::string> messages;
  for (const std::string& name : names) {
    if (name.front() == '=') {  // a lone message
      messages.push_back(name.substr(1));
    } else {
      messages.push_back(name + "Request");
      messages.push_back(name + "Response");
    }
  }
  return messages;
}

TEST(ApiMessages, DeclarationOrderOfTheServiceFiles) {
  // 45 pairs and three lone messages give the 93 top-level messages listed for this file, with an
  // order of its own: GetStorageSize comes right after ReadRecords here but thirteenth in the
  // service.
  EXPECT_EQ(MessageNames(CreateViewRequest::descriptor()->file()),
            Pairs({"CreateView",
                   "DeleteView",
                   "SetReadColumns",
                   "SetSortCondition",
                   "SetSearchCondition",
                   "CountResults",
                   "ReadRecords",
                   "GetStorageSize",
                   "GetIndexOfRowID",
                   "GetRowIDOfIndex",
                   "GetRowIDVectorOfIndex",
                   "GetRowIdsForUuids",
                   "=ImportedRecord",
                   "ImportFile",
                   "ImportFromBuffer",
                   "UpdateObjectInfo",
                   "ImportFolder",
                   "ExportAll",
                   "ExportLibrary",
                   "ExportSoundList",
                   "ExportSoundListBundle",
                   "ExportToBuffer",
                   "RebuildDatabase",
                   "ReadRecord",
                   "ReadMultipleRecords",
                   "GetExampleRecord",
                   "UpdateMetadata",
                   "AddTag",
                   "RemoveTag",
                   "DeleteSound",
                   "DeleteAllSoundsForType",
                   "DuplicateSound",
                   "GetIdsMatchingDataTypes",
                   "GetUniqueStringValues",
                   "=RemapUuid",
                   "=UuidName",
                   "GetMultiSampleRemapTable",
                   "RemapMultiSampleReferences",
                   "GetCollectionMultiSampleList",
                   "GetSampleCollectionUuid",
                   "GetAllSampleCollectionInfo",
                   "GetTotalWaveMotionDataSize",
                   "SetSampleCollectionPreload",
                   "GetCollectionNames",
                   "GetInstruments",
                   "UpdateProgramInPerformance",
                   "PerformSoundConversionTasks",
                   "GenerateReport"}));
  // 36 pairs, 72 messages; GetChild and the other child messages lack the "Object" that the
  // service's method names carry.
  EXPECT_EQ(MessageNames(GetDigestResponse::descriptor()->file()),
            Pairs({"GetID",
                   "GetName",
                   "GetFullPath",
                   "GetDigest",
                   "GetMultipleDigests",
                   "GetDeepDigest",
                   "GetNumChildren",
                   "GetChild",
                   "WriteToFile",
                   "ReadFromFile",
                   "WriteToBuffer",
                   "HasDefaultSettings",
                   "WriteAsDefaults",
                   "RecallDefaultSettings",
                   "ReadFromBuffer",
                   "WriteToDatabase",
                   "CopyFromDatabase",
                   "HasDynamicChildren",
                   "DeleteChild",
                   "RearrangeChild",
                   "CreateChild",
                   "CanCreateChild",
                   "CanCreateType",
                   "HasValue",
                   "GetParameterDescriptor",
                   "GetValue",
                   "SetValue",
                   "SuggestValue",
                   "SetValueByRelativeSteps",
                   "IsEnabled",
                   "SetObjectInfo",
                   "DebugString",
                   "CollectModulationTargets",
                   "GetProgramFromPool",
                   "GetPerformanceFromPool",
                   "GetModulatedValuesAndSources"}));
  // 14 pairs, the 28 messages of the parameter-descriptor file.
  EXPECT_EQ(
      MessageNames(GetParameterDescriptorDigestResponse::descriptor()->file()),
      Pairs({"GetParameterDescriptorDigest", "GetParameterDescriptorMultipleDigests",
             "IsValidValue", "GetValidValues", "GetValueGroup", "ClipValue", "ConvertValueToText",
             "ConvertTextToValue", "GetMaxTextLength", "GetUnitText", "IsAssociatedLeafObject",
             "GetModulationSourceObject", "ConvertValueToStorage", "ConvertValueFromStorage"}));
  // Seven pairs, 14 messages, with SetDirty ahead of ClearFutureTransactions, the reverse of their
  // method order.
  EXPECT_EQ(MessageNames(GetStatusResponse::descriptor()->file()),
            Pairs({"ClearUndoHistory", "GetStatus", "BeginNewTransaction", "Undo", "Redo",
                   "SetDirty", "ClearFutureTransactions"}));
  // Seven pairs, 14 messages, with the ServerQuit pair in among the Client ones.
  EXPECT_EQ(MessageNames(ClientAddResponse::descriptor()->file()),
            Pairs({"ClientIdentifyServer", "ClientAdd", "ClientRemove", "ClientPing", "ServerQuit",
                   "Checkpoint", "SetDateTime"}));
  // Thirteen pairs, 26 messages: GetRootPath is declared once, for the two methods that share it.
  EXPECT_EQ(MessageNames(GetFileListResponse::descriptor()->file()),
            Pairs({"GetRootPath", "GetFileList", "Synchronize", "WriteGlobalSettings", "WriteFile",
                   "ReadFile", "DeleteFile", "StartSystemUpdate", "GetCalibrationData",
                   "SetCalibrationData", "GetAvailableUserStorageSpace", "GetFolderSize",
                   "GetFileSize"}));
  // No request/response pairs in this file: its 32 messages are listed one by one, the header and
  // the envelope message last.
  EXPECT_EQ(MessageNames(ServerPublishMessage::descriptor()->file()),
            (std::vector<std::string>{"ServerPing",
                                      "ServerQuitting",
                                      "NotifyObjectDeleted",
                                      "NotifyObjectRenamed",
                                      "NotifyObjectValueAboutToChange",
                                      "NotifyObjectValueChanged",
                                      "NotifyObjectEnablementChanged",
                                      "NotifyObjectValueDescriptorReassigned",
                                      "NotifyObjectInfoChanged",
                                      "NotifyObjectRecallStarted",
                                      "NotifyObjectRecallCompleted",
                                      "NotifyObjectDatabaseIdChanged",
                                      "NotifyObjectChildAboutToChange",
                                      "NotifyObjectChildAdded",
                                      "NotifyObjectChildRemoved",
                                      "NotifyObjectChildRearranged",
                                      "NotifyObjectChildChanged",
                                      "NotifyParameterDescriptorChanged",
                                      "NotifyUndoStatusChanged",
                                      "NotifySoundLibrarySoundAdded",
                                      "NotifySoundLibrarySoundRemoved",
                                      "NotifySoundLibrarySoundChanged",
                                      "NotifySoundLibrarySampleCollectionAdded",
                                      "NotifySoundLibrarySampleCollectionRemoved",
                                      "NotifySoundDatabaseViewUpdated",
                                      "NotifySoundLibrarySampleCollectionPreloadChanged",
                                      "NotifyPerformanceMixerFeedback",
                                      "NotifyCheckpoint",
                                      "NotifySynthRunningChanged",
                                      "NotifyPanelLayerSelectionChanged",
                                      "ServerPublishMessageHeader",
                                      "ServerPublishMessage"}));
}

// Field numbers in declaration order, since `field(i)` walks fields by declaration index rather
// than by number.
std::vector<int> FieldNumbers(const Descriptor* message) {
  std::vector<int> numbers;
  for (int i = 0; i < message->field_count(); ++i) numbers.push_back(message->field(i)->number());
  return numbers;
}

// Fields declared out of number order keep their declaration order: it is
// the field index generated code and reflection walk by.
TEST(ApiMessages, FieldsDeclaredOutOfNumberOrder) {
  // A message and its field numbers in declaration order.
  struct Case {
    const Descriptor* message;
    std::vector<int> numbers;
  };
  // In GetDigestResponse field 22 sits at index 4, between 4 and 5; VelorinStorage skips 3, 9 and
  // 10, the numbers the reserved-numbers test expects to be reserved.
  const std::vector<Case> cases = {
      {GetDigestResponse::descriptor(),
       {1, 2, 3, 4, 22, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
      {ClientIdentifyServerResponse::descriptor(), {1, 2, 4, 5, 3, 6, 7, 8, 9, 10}},
      {ClientAddResponse::descriptor(), {1, 2, 4, 3}},
      {GetValueResponse::descriptor(), {2, 1}},
      {GetFileListResponse_FileNode::descriptor(), {1, 2, 4, 3}},
      {ImportFileResponse::descriptor(), {1, 2, 3, 4, 5, 9, 10, 8}},
      {ImportFolderResponse::descriptor(), {1, 2, 3, 4, 5, 6, 7, 12, 13, 11}},
      {SoundDatabase::SearchCondition::descriptor(),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 13}},
      {SoundListBundle_Item::descriptor(), {1, 10, 11}},
      {GetValidValuesResponse::descriptor(), {1, 5}},
      {Velorin::VelorinStorage::descriptor(),
       {1, 2, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
      {Velorin::ModulationInterface::VirtualPatch::descriptor(), {1, 2, 3, 4, 5, 11}},
      {ServerPublishMessage::descriptor(),
       {1,  10, 11, 20,  21,  22,  40,  41,  42,  43,  44,  45,  46,  60,  61,
        62, 64, 80, 100, 300, 301, 302, 303, 304, 305, 306, 400, 600, 601, 700}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FieldNumbers(c.message), c.numbers) << c.message->full_name();
  }
}

// The only field options in these files; any other would change generated
// accessors or the encoding.
TEST(ApiMessages, FieldOptionsOnlyWhereDeclared) {
  // Serialises a field's options; the string is empty exactly when no option is set.
  const auto options_of = [](const FieldDescriptor* field) {
    return field->options().SerializeAsString();
  };
  const FieldDescriptor* deprecated =
      GetDigestResponse::descriptor()->FindFieldByName("deprecated");
  const FieldDescriptor* minor =
      ClientIdentifyServerResponse::descriptor()->FindFieldByName("api_version_minor");
  const FieldDescriptor* child_id = GetDigestResponse::descriptor()->FindFieldByName("child_id");
  const FieldDescriptor* parent_id = GetDigestResponse::descriptor()->FindFieldByName("parent_id");
  // The four fields known to have options: two marked deprecated and two packed explicitly.
  EXPECT_TRUE(deprecated->options().deprecated());
  EXPECT_TRUE(minor->options().deprecated());
  EXPECT_TRUE(child_id->options().has_packed() && child_id->options().packed());
  EXPECT_TRUE(parent_id->options().has_packed() && parent_id->options().packed());

  // Counts fields with any option across every listed file and all nested messages; a total of 4
  // means the four fields above are the only ones.
  int with_options = 0;
  for (const ApiSchemaFile& schema : ApiSchemaFiles()) {
    const FileDescriptor* file = schema.generated();
    // Wrapped in `std::function` so the lambda can call itself for nested types; every visited
    // message must also carry no options at all.
    std::function<void(const Descriptor*)> visit = [&](const Descriptor* message) {
      EXPECT_EQ(message->options().ByteSizeLong(), 0u) << message->full_name();
      for (int i = 0; i < message->field_count(); ++i) {
        if (!options_of(message->field(i)).empty()) ++with_options;
      }
      for (int i = 0; i < message->nested_type_count(); ++i) visit(message->nested_type(i));
    };
    for (int i = 0; i < file->message_type_count(); ++i) visit(file->message_type(i));
  }
  EXPECT_EQ(with_options, 4);
}

// Each reserved range is expanded from `start` up to, but not including, `end`; whatever ranges
// are declared, together they must cover exactly 3, 9 and 10.
TEST(ApiMessages, ReservedNumbersOnlyInProductStorage) {
  const Descriptor* storage = Velorin::VelorinStorage::descriptor();
  std::vector<int> reserved;
  for (int i = 0; i < storage->reserved_range_count(); ++i) {
    for (int n = storage->reserved_range(i)->start; n < storage->reserved_range(i)->end; ++n)
      reserved.push_back(n);
  }
  EXPECT_EQ(reserved, (std::vector<int>{3, 9, 10}));
  // The other two messages with gaps in their numbering reserve nothing.
  EXPECT_EQ(Velorin::ModulationInterface::VirtualPatch::descriptor()->reserved_range_count(), 0);
  EXPECT_EQ(GetValidValuesResponse::descriptor()->reserved_range_count(), 0);
}

// Enum sizes and the values whose numbers break the running order, where a
// slip would silently re-map stored data.
TEST(ApiEnums, ValueCountsAndIrregularNumbers) {
  // An enum, its expected number of values, and named values whose numbers are pinned.
  struct Case {
    const EnumDescriptor* type;
    int count;
    std::vector<std::pair<std::string, int>> spots;
  };
  // The pinned values mostly sit where the numbering jumps or ends, such as SourceScope's 61 or
  // CCDestination's 121.
  const std::vector<Case> cases = {
      {SoundDatabase::Column_descriptor(), 29, {{"COLUMN_WRITE_PROTECTED", 28}}},
      {SoundDatabase::DataType_descriptor(), 20, {{"DATA_TYPE_WAVE_TABLE", 19}}},
      {SoundDatabase::SortCondition_Key_descriptor(), 17, {{"KEY_WRITE_PROTECTED", 16}}},
      {SoundDatabase::SearchCondition_IntOperator_descriptor(),
       6,
       {{"INT_OPERATOR_LESS_THAN_OR_EQUAL_TO", 5}}},
      {ObjectChangeType_descriptor(), 2, {{"OBJECT_CHANGED_INTERNALLY", 1}}},
      {PerformSoundConversionTasksRequest_Type_descriptor(), 3, {{"UPDATE_DERIVED_OBJECTS", 2}}},
      {ServerConstants_descriptor(), 2, {{"UNUSED", 0}, {"SERVER_HEARTBEAT_INTERVAL_MS", 1000}}},
      {ServerPublishMessageHeader_Constants_descriptor(), 2, {{"MAX_MESSAGE_SIZE_BYTES", 16}}},
      {Velorin::EffectType_descriptor(),
       50,
       {{"CHORUS", 1}, {"THREE_BAND_EQ", 16}, {"IVERB", 32}, {"TAPE_ECHO_BPM", 49}}},
      {Velorin::VelorinStorage_StepButtonMode_descriptor(),
       3,
       {{"STEP_BUTTON_MODE_NOTE_TRIGGER", 2}}},
      {Velorin::ModulationInterface::SourceScope_descriptor(), 8, {{"SOURCE_SCOPE_MIDI", 61}}},
      {Velorin::ModulationInterface::SequencerSource_descriptor(),
       17,
       {{"SEQUENCER_SOURCE_LANE16", 16}}},
      {Velorin::ModulationInterface::DestinationScope_descriptor(),
       28,
       {{"DESTINATION_SCOPE_VOICE", 53},
        {"DESTINATION_SCOPE_USER_ALGORITHM_ROW6", 76},
        {"DESTINATION_SCOPE_CC", 201}}},
      {Velorin::ModulationInterface::OperatorDestination_descriptor(),
       47,
       {{"OPERATOR_DESTINATION_FOLDER_GAIN", 51},
        {"OPERATOR_DESTINATION_FOLDER_BIAS", 53},
        {"OPERATOR_DESTINATION_EFFECT_PUNCH_HIGHGAIN", 182}}},
      {Velorin::ModulationInterface::UserAlgorithmRowDestination_descriptor(),
       7,
       {{"USER_ALGORITHM_DESTINATION_ROW6", 6}}},
      {Velorin::ModulationInterface::ProgramDestination_descriptor(),
       20,
       {{"PROGRAM_DESTINATION_TEMPO", 101}, {"PROGRAM_DESTINATION_ALGORITHM_FEEDBACK", 202}}},
      {Velorin::ModulationInterface::CCDestination_descriptor(),
       122,
       {{"CC_DESTINATION_MOD_WHEEL", 1},
        {"CC_DESTINATION_CC2", 2},
        {"CC_DESTINATION_CC119", 119},
        {"CC_DESTINATION_CHANNEL_PRESSURE", 121}}},
      {Velorin::ModulationInterface::IntensityModulationSource_descriptor(),
       21,
       {{"INTENSITY_MODULATION_SOURCE_LFO1_DEPRECATED", 100},
        {"INTENSITY_MODULATION_SOURCE_LFO1", 200},
        {"INTENSITY_MODULATION_SOURCE_EG3", 303}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type->full_name());
    EXPECT_EQ(c.type->value_count(), c.count);
    for (const auto& [name, number] : c.spots) {
      // A renamed or removed value stops the test here, before its number is read.
      const auto* value = c.type->FindValueByName(name);
      ASSERT_NE(value, nullptr) << name;
      EXPECT_EQ(value->number(), number) << name;
    }
  }
  // Number 52 stays unused in OperatorDestination, between the 51 and 53 pinned above.
  EXPECT_EQ(Velorin::ModulationInterface::OperatorDestination_descriptor()->FindValueByNumber(52),
            nullptr);
  // Seventeen enums follow the one message, in a fixed order.
  const FileDescriptor* modulation =
      Velorin::ModulationInterface::VirtualPatch::descriptor()->file();
  // Top-level enums of the modulation file by index, compared with the seventeen names in their
  // declaration order.
  std::vector<std::string> enums;
  for (int i = 0; i < modulation->enum_type_count(); ++i)
    enums.push_back(modulation->enum_type(i)->name());
  EXPECT_EQ(enums,
            (std::vector<std::string>{
                "SourceScope", "ControllerSource", "KeyboardSource", "ModulatorSource",
                "SequencerSource", "MidiSource", "DestinationScope", "OperatorDestination",
                "FilterDestination", "LfoDestination", "EgDestination", "ArpeggiatorDestination",
                "UserAlgorithmRowDestination", "SequencerDestination", "ProgramDestination",
                "CCDestination", "IntensityModulationSource"}));
}

}  // namespace
}  // namespace RiraDarazireZirarir
