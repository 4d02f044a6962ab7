// Wire form of the API, sound-library and product messages: the bytes the
// instrument sends and expects. Each vector is checked both ways, so a field
// with the wrong number, type or label fails here even when it round-trips
// through our own code.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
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
#include "Database/SoundDatabaseRecord.pb.h"
#include "Database/SoundDatabaseSortCondition.pb.h"
#include "Database/SoundList.pb.h"
#include "Products/Velorin/MainLib/Panel/VelorinPanelCalibration.pb.h"
#include "Products/Velorin/MainLib/Panel/VelorinPerformancePanelState.pb.h"
#include "Products/Velorin/MainLib/SynthInterface/ModulationInterface.pb.h"
#include "Products/Velorin/MainLib/VelorinStorage.pb.h"
#include "UI/Panel/Calibration/ControllerCalibration.pb.h"
#include "schema_test_support.h"

namespace RiraDarazireZirarir {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::util::MessageDifferencer;
using schema_test::Build;
using schema_test::BuiltMessage;
using schema_test::Bytes;
using schema_test::Empty;
using schema_test::Hex;
using schema_test::WireVector;
namespace MI = Velorin::ModulationInterface;

// Builds the table once as a function-local static, so every run of the loop below reuses the same
// vectors. Each entry pairs a label, a builder that returns a fresh message, and the hex that the
// built message must serialize to.
const std::vector<WireVector>& WireVectors() {
  static const std::vector<WireVector> vectors = {
      {"SetDateTime 2026-01-01 00:00:05 UTC, month from 0", Build<SetDateTimeRequest>([](auto& m) {
         m.set_year(2026);
         // Month 0 is the proto3 default, so field 2 is left out. The year 2026 becomes the
         // two-byte varint EA 0F (low seven bits 0x6A with the continuation bit, then 15), and day
         // and second land in fields 3 and 6.
         m.set_month(0);
         m.set_day(1);
         m.set_second(5);
       }),
       "08 EA 0F 18 01 30 05"},
      {"GetValueResponse: value (field 1) before result (field 2)",
       Build<GetValueResponse>([](auto& m) {
         // int_value 5 inside the value is written as 0A, the zigzag form (5 maps to 10). The same
         // rule makes -1 come out as 01 in the SetValue vectors below.
         m.mutable_value()->set_int_value(5);
         m.set_result(RESULT_NO_OBJECT);
       }),
       "0A 02 10 0A 10 01"},
      {"SetValueByRelativeSteps step -1 is a ten-byte int32 varint",
       Build<SetValueByRelativeStepsRequest>([](auto& m) { m.set_step(-1); }),
       "10 FF FF FF FF FF FF FF FF FF 01"},
      {"SetValue by id, internal change", Build<SetValueRequest>([](auto& m) {
         m.mutable_object_path()->set_id(42);
         // By the same zigzag rule -1 is written as 10 01 inside the value, while change_type 1
         // lands in field 3 as 18 01.
         m.mutable_value()->set_int_value(-1);
         m.set_change_type(OBJECT_CHANGED_INTERNALLY);
       }),
       "0A 02 08 2A 12 02 10 01 18 01"},
      {"SetValue as a user action carries no change_type", Build<SetValueRequest>([](auto& m) {
         m.mutable_object_path()->set_id(42);
         // null_value 0 is still written as 08 00 because setting a one-of member gives it
         // presence. The user-action change type is the zero enum value, so field 3 disappears.
         m.mutable_value()->set_null_value(0);
         m.set_change_type(OBJECT_CHANGED_BY_USER_ACTION);
       }),
       "0A 02 08 2A 12 02 08 00"},
      {"GetDigestResponse: value_as_text (22) written last", Build<GetDigestResponse>([](auto& m) {
         // Output follows field numbers, not call order. AA 01 is tag 170, field 21
         // length-delimited (full_path), and B2 01 is tag 178, field 22 (value_as_text), so the
         // text set before the path still comes last.
         m.set_object_id(9);
         m.set_value_as_text("On");
         m.set_full_path("|A");
       }),
       "10 09 AA 01 02 7C 41 B2 01 02 4F 6E"},
      {"GetDigestResponse: child and parent ids packed", Build<GetDigestResponse>([](auto& m) {
         // Each repeated number field goes out as one length-delimited run: 4A is field 9 holding
         // 03 04, 7A is field 15 holding 05, and 92 01 is tag 146, field 18, holding 01.
         m.add_child_id(3);
         m.add_child_id(4);
         m.add_database_type(5);
         m.add_parent_id(1);
       }),
       "4A 02 03 04 7A 01 05 92 01 01 01"},
      {"GetModulatedValuesAndSourcesRequest: paths before specifiers",
       Build<GetModulatedValuesAndSourcesRequest>([](auto& m) {
         // Each path is its own field 1 element. The specifier follows as field 2, holding its
         // reference path (field 1) and mod_source 7 (field 2).
         m.add_object_path()->set_id(2);
         m.add_object_path()->set_id(3);
         auto* specifier = m.add_mod_source_specifier();
         specifier->mutable_reference_path()->set_id(4);
         specifier->set_mod_source(7);
       }),
       "0A 02 08 02 0A 02 08 03 12 06 0A 02 08 04 10 07"},
      {"GetModulatedValuesAndSourcesResponse: three packed floats, no field 3",
       Build<GetModulatedValuesAndSourcesResponse>([](auto& m) {
         // Floats pack as four little-endian bytes each, so 12 0C is field 2 with 12 bytes. The
         // 0.0 is still written because an element of a repeated field is never skipped.
         m.add_object_value(1.0f);
         m.add_object_value(0.5f);
         m.add_object_value(0.0f);
       }),
       "12 0C 00 00 80 3F 00 00 00 3F 00 00 00 00"},
      {"CopyFromDatabase reloads the current program", Build<CopyFromDatabaseRequest>([](auto& m) {
         // 300 takes two varint bytes, AC 02 (0x2C with the continuation bit, then 2).
         m.mutable_object_path()->set_id(300);
         m.set_database_row_id(12);
         m.set_change_type(OBJECT_CHANGED_INTERNALLY);
       }),
       "0A 03 08 AC 02 10 0C 18 01"},
      {"GetRowIdsForUuids: uuids as raw bytes", Build<GetRowIdsForUuidsRequest>([](auto& m) {
         // Bytes turns the hex into raw octets, so the 16-byte uuid is written as-is behind its
         // length byte 10.
         m.add_uuid(Bytes("56 75 7A 75 00 00 00 00 00 05 00 00 07 00 00 00"));
       }),
       "0A 10 56 75 7A 75 00 00 00 00 00 05 00 00 07 00 00 00"},
      {"GetStorageSize: the row-id set {5, 6, 7, 10} as range boundaries",
       Build<GetStorageSizeRequest>([](auto& m) {
         // The boundaries alternate between the start and end of half-open ranges. [5, 8) covers
         // 5, 6 and 7, and [10, 11) covers 10, which gives the set in the label.
         for (int64_t boundary : {5, 8, 10, 11}) m.add_row_id(boundary);
       }),
       "0A 04 05 08 0A 0B"},
      {"ExportToBuffer: one row, rating kept",
       Build<ExportToBufferRequest>([](auto& m) { m.add_row_id(17); }), "0A 01 11"},
      {"ImportFileResponse: imported_record (8) between fields 5 and 9",
       Build<ImportFileResponse>([](auto& m) {
         // Field 5 (this count) and field 9 (the object-info count) bracket the record, whose
         // row_id 3 is its own field 2 inside 42 02.
         m.set_num_sound_lists_updated(1);
         m.set_num_object_infos_updated(2);
         m.add_imported_record()->set_row_id(3);
       }),
       "28 01 42 02 10 03 48 02"},
      {"ImportFolderResponse: imported_record (11) between fields 7 and 12",
       Build<ImportFolderResponse>([](auto& m) {
         // skipped_file is field 7 (3A), and the record with already_existed true is field 11 (5A)
         // holding 38 01. The count 4 is field 12 (60), so it comes last although it is set
         // second.
         m.add_skipped_file("x");
         m.set_num_object_infos_updated(4);
         m.add_imported_record()->set_already_existed(true);
       }),
       "3A 01 78 5A 02 38 01 60 04"},
      {"Record with packed references", Build<SoundDatabase::Record>([](auto& m) {
         m.set_id(7);
         m.set_data_type(SoundDatabase::DATA_TYPE_PERFORMANCE);
         // reference_id is field 4, packed as 22 02 05 08 after the two single varints.
         m.add_reference_id(5);
         m.add_reference_id(8);
       }),
       "08 07 10 05 22 02 05 08"},
      {"SearchCondition: write_protected (13) before exclude_additional_type (14)",
       Build<SoundDatabase::SearchCondition>([](auto& m) {
         // exclude_additional_type is set first but still follows the field 13 submessage, because
         // output goes by number.
         m.add_exclude_additional_type("a");
         m.mutable_write_protected()->set_write_protected(true);
       }),
       "6A 02 08 01 72 01 61"},
      {"SoundList entry naming a slot",
       Build<SoundList>([](auto& m) { m.add_item()->set_uuid(Bytes("AB CD")); }),
       "22 04 0A 02 AB CD"},
      {"ClientAddResponse: written 1, 2, 3, 4 although declared 1, 2, 4, 3",
       Build<ClientAddResponse>([](auto& m) {
         // client_id is field 2, synth_is_unavailable field 3 and rejection_reason field 4, so the
         // flag set last is written before the text.
         m.set_client_id(1);
         m.set_rejection_reason("R");
         m.set_synth_is_unavailable(true);
       }),
       "10 01 18 01 22 01 52"},
      {"ClientIdentifyServerResponse: written in number order",
       Build<ClientIdentifyServerResponse>([](auto& m) {
         m.set_api_name("A");
         m.set_api_version(1);
         // The deprecated minor version is set by reflection: its accessor
         // warns, and warnings are errors here.
         m.GetReflection()->SetInt32(&m, m.GetDescriptor()->FindFieldByNumber(5), 7);
         m.set_product_name_code("C");
         m.set_product_name("N");
         m.set_product_version("V");
         m.set_unique_system_id("U");
         m.set_system_architecture("S");
         m.set_product_model_name("M");
       }),
       "12 01 41 1A 01 43 20 01 28 07 32 01 4E 3A 01 56 42 01 55 4A 01 53 52 01 4D"},
      {"ClientAdd with the librarian's name and version", Build<ClientAddRequest>([](auto& m) {
         // The 21-character name gives the length byte 15, and the version follows as field 2.
         m.set_client_name("rerur Sound Librarian");
         m.set_client_version("1.3.0");
       }),
       "0A 15 72 65 72 75 72 20 53 6F 75 6E 64 20 4C 69 62 72 61 72 69 61 6E "
       "12 05 31 2E 33 2E 30"},
      {"NoteOn channel 1, note 60, velocity 100, internal input", Build<NoteOnRequest>([](auto& m) {
         // Note 60 and velocity 100 fit in one varint byte each (3C, 64), and is_internal true is
         // 01 in field 4.
         m.set_channel(1);
         m.set_note(60);
         m.set_velocity(100);
         m.set_is_internal(true);
       }),
       "08 01 10 3C 18 64 20 01"},
      {"NoteOn passes a negative channel unchanged",
       Build<NoteOnRequest>([](auto& m) { m.set_channel(-5); }),
       "08 FB FF FF FF FF FF FF FF FF 01"},
      {"FileNode: written 1, 2, 3, 4 although declared 1, 2, 4, 3",
       Build<GetFileListResponse_FileNode>([](auto& m) {
         // child_node is field 3 and size_bytes field 4, so the nested child (1A 03 0A 01 62)
         // comes before the size although it is added after it.
         m.set_name("a");
         m.set_is_folder(true);
         m.set_size_bytes(3);
         m.add_child_node()->set_name("b");
       }),
       "0A 01 61 10 01 1A 03 0A 01 62 20 03"},
      {"WriteFile at offset 0 without override text", Build<WriteFileRequest>([](auto& m) {
         m.set_file_path("/a");
         // buffer is field 3 (1A). The offset, field 2, stays zero and is therefore absent.
         m.set_buffer("x");
       }),
       "0A 02 2F 61 1A 01 78"},
      {"Undo of the last transaction carries no field 2", Build<UndoRequest>([](auto& m) {
         m.set_undo_manager_id(3);
         // Setting false writes nothing, since a plain bool at its default has no presence. Only
         // 08 03 is left.
         m.set_current_transaction_only(false);
       }),
       "08 03"},
      {"Checkpoint notification with id 0 is an empty member",
       Build<ServerPublishMessage>([](auto& m) {
         m.set_object_id(1);
         // mutable_checkpoint selects the one-of member, so it appears even when empty. C2 25 is
         // tag 4802, field 600 length-delimited, followed by length 00.
         m.mutable_checkpoint();
       }),
       "08 01 C2 25 00"},
      {"object_child_deleted (62) carries NotifyObjectChildRemoved",
       Build<ServerPublishMessage>([](auto& m) {
         m.set_object_id(5);
         // F2 03 is tag 498, field 62 length-delimited, holding start_index (field 1) and
         // num_objects (field 2).
         m.mutable_object_child_deleted()->set_start_index(1);
         m.mutable_object_child_deleted()->set_num_objects(2);
       }),
       "08 05 F2 03 04 08 01 10 02"},
      {"Sound added: record ids as ranges", Build<ServerPublishMessage>([](auto& m) {
         m.set_object_id(1);
         // E2 12 is tag 2402, field 300. Inside it the boundaries 5 and 9 pack into field 1 as 0A
         // 02 05 09.
         for (int64_t boundary : {5, 9})
           m.mutable_sound_library_sound_added()->add_id_range(boundary);
       }),
       "08 01 E2 12 04 0A 02 05 09"},
      {"VirtualPatch: paths under field 11",
       Build<MI::VirtualPatch>([](auto& m) { m.add_modulation_object_path("|A"); }), "5A 02 7C 41"},
      {"VirtualPatch: LFO 1 to program pitch under the modulation wheel",
       Build<MI::VirtualPatch>([](auto& m) {
         // The expected bytes hold five varint fields, numbered 1 to 5 in order. The open-enum
         // test below confirms that source_scope is field 1.
         m.set_source_scope(MI::SOURCE_SCOPE_MODULATOR);
         m.set_source(MI::MODULATOR_SOURCE_LFO1);
         m.set_destination_scope(MI::DESTINATION_SCOPE_PROGRAM);
         m.set_destination(MI::PROGRAM_DESTINATION_PITCH);
         m.set_intensity_modulation_source(MI::INTENSITY_MODULATION_SOURCE_MODULATION_WHEEL);
       }),
       "08 15 10 01 18 65 20 01 28 01"},
      {"Panel state of the initial program: chorus, three-band EQ, iVerb",
       Build<Velorin::PerformancePanelState>([](auto& m) {
         m.add_effect_type(Velorin::CHORUS);
         m.add_effect_type(Velorin::THREE_BAND_EQ);
         m.add_effect_type(Velorin::IVERB);
         // An added repeated message element is written even when empty, hence the trailing 12 00
         // for field 2.
         m.add_virtual_patch();
       }),
       "0A 03 01 10 20 12 00"},
      {"VelorinStorage skips the free numbers 3, 9 and 10",
       Build<Velorin::VelorinStorage>([](auto& m) {
         m.add_color_palette(1);
         // mutable_rx_transport gives the submessage presence, so it is written as field 11 with
         // length zero (5A 00). color_palette packs into field 4.
         m.mutable_rx_transport();
       }),
       "22 01 01 5A 00"},
  };
  return vectors;
}

TEST(ApiWire, ByteExactVectorsBothWays) {
  // Each vector is checked twice. The builder's output must match the hex exactly, and the hex
  // must parse back to an equal message.
  for (const WireVector& v : WireVectors()) {
    SCOPED_TRACE(v.what);
    const std::unique_ptr<Message> built = v.build();
    EXPECT_EQ(Hex(built->SerializeAsString()), v.hex);

    // New() gives an empty message of the same concrete type, so one loop serves every message
    // type in the table.
    std::unique_ptr<Message> parsed(built->New());
    // ASSERT ends the whole test at the first vector that fails to parse, because the checks after
    // it would read a half-filled message.
    ASSERT_TRUE(parsed->ParseFromString(Bytes(v.hex)));
    EXPECT_TRUE(MessageDifferencer::Equals(*parsed, *built));
    // An empty unknown-field set proves that every tag in the hex maps to a declared field. A
    // field moved to another number would leave bytes here.
    EXPECT_TRUE(parsed->GetReflection()->GetUnknownFields(*parsed).empty());
  }
}

TEST(ApiWire, MessagesAtTheirDefaultsAreEmpty) {
  // An immediately invoked lambda fills the list because unique_ptr cannot be copied out of an
  // initializer list.
  const std::vector<std::unique_ptr<Message>> messages = [] {
    std::vector<std::unique_ptr<Message>> list;
    list.push_back(std::make_unique<ClientIdentifyServerRequest>());
    list.push_back(std::make_unique<ServerQuitRequest>());
    list.push_back(std::make_unique<CheckpointRequest>());
    list.push_back(std::make_unique<ClientPingResponse>());
    auto ping = std::make_unique<ClientPingRequest>();
    // Setting client_id to 0 explicitly still serializes to nothing, since the field carries no
    // presence. The same holds for the calibration's min and center set to 0.0 below.
    ping->set_client_id(0);
    list.push_back(std::move(ping));
    list.push_back(std::make_unique<CheckpointResponse>());
    list.push_back(std::make_unique<RawMidiMessageRequest>());
    list.push_back(std::make_unique<SoundList>());
    list.push_back(std::make_unique<SoundDatabase::Record>());
    list.push_back(std::make_unique<GetDigestResponse>());
    list.push_back(std::make_unique<GetModulatedValuesAndSourcesRequest>());
    list.push_back(std::make_unique<GetFileListResponse_FileNode>());
    list.push_back(std::make_unique<WriteFileRequest>());
    list.push_back(std::make_unique<RebuildDatabaseRequest>());
    list.push_back(std::make_unique<PerformSoundConversionTasksRequest>());
    list.push_back(std::make_unique<Velorin::FrontPanelCalibration>());
    auto calibration = std::make_unique<ControllerCalibration>();
    calibration->set_min(0.0f);
    calibration->set_center(0.0f);
    list.push_back(std::move(calibration));
    list.push_back(std::make_unique<MI::VirtualPatch>());
    return list;
  }();
  for (const auto& message : messages) {
    // ByteSizeLong is the exact serialized length, so 0 means every field stays off the wire at
    // its default.
    EXPECT_EQ(message->ByteSizeLong(), 0u) << message->GetTypeName();
    // Parsing zero bytes must succeed, so none of these types may require a field to be present.
    EXPECT_TRUE(message->ParseFromString(std::string())) << message->GetTypeName();
  }
}

// Repeated numbers are written packed but a peer may send them one by one.
TEST(ApiWire, PackedFieldsAlsoReadUnpacked) {
  struct Case {
    BuiltMessage make;
    std::string unpacked;
    std::string packed;
  };
  // In the float case 15 is field 2 with the fixed32 wire type, the element-by-element form of the
  // packed field 12.
  const std::vector<Case> cases = {
      {Empty<SoundDatabase::Record>(), "20 05 20 08", "22 02 05 08"},
      {Empty<GetDigestResponse>(), "48 03 48 04 78 04 78 05 90 01 02",
       "4A 02 03 04 7A 02 04 05 92 01 01 02"},
      {Empty<GetModulatedValuesAndSourcesResponse>(), "15 00 00 80 3F 15 00 00 00 3F",
       "12 08 00 00 80 3F 00 00 00 3F"},
      {Empty<GetCollectionNamesRequest>(), "08 05 08 04", "0A 02 05 04"},
      {Empty<PerformSoundConversionTasksResponse>(), "10 05 10 08", "12 02 05 08"},
      {Empty<UpdateProgramInPerformanceRequest>(), "08 05 08 06", "0A 02 05 06"},
      {Empty<RearrangeChildRequest>(), "10 02 10 00 10 01", "12 03 02 00 01"},
      {Empty<Velorin::PerformancePanelState>(), "08 01 08 10", "0A 02 01 10"},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<Message> message = c.make();
    SCOPED_TRACE(message->GetTypeName());
    // Parsing appends each separate element in the order given, and reserializing gives the packed
    // form. For example, RearrangeChildRequest's 10 02 10 00 10 01 becomes 12 03 02 00 01, keeping
    // the order 2, 0, 1.
    ASSERT_TRUE(message->ParseFromString(Bytes(c.unpacked)));
    EXPECT_EQ(Hex(message->SerializeAsString()), c.packed);
  }
}

TEST(ApiWire, GetValueResponseReadsInEitherFieldOrder) {
  GetValueResponse response;
  // result (field 2) arrives before value (field 1), and the parse accepts fields in any order.
  ASSERT_TRUE(response.ParseFromString(Bytes("10 01 0A 02 10 0A")));
  EXPECT_EQ(response.result(), RESULT_NO_OBJECT);
  EXPECT_EQ(response.value().int_value(), 5);

  GetValueResponse without_value;
  ASSERT_TRUE(without_value.ParseFromString(Bytes("10 07")));
  // Without field 1 the submessage is absent, and value() returns a default instance whose one-of
  // is unset, not a null.
  EXPECT_FALSE(without_value.has_value());
  EXPECT_EQ(without_value.value().value_type_case(), Value::VALUE_TYPE_NOT_SET);
  EXPECT_EQ(without_value.result(), RESULT_GENERIC_FAILURE);
}

// A newer peer may send enum numbers this schema does not name: they are
// kept as numbers and written back unchanged, never mapped to a default.
TEST(ApiWire, OpenEnumsKeepUnknownNumbers) {
  struct Case {
    BuiltMessage make;
    std::string field;
    int number;
    std::string hex;
  };
  const std::vector<Case> cases = {
      {Empty<SoundDatabase::Record>(), "data_type", 20, "10 14"},
      {Empty<CreateViewRequest>(), "read_column", 29, "0A 01 1D"},
      {Empty<SoundDatabase::SortCondition_SortKeyOrder>(), "order", 7, "10 07"},
      {Empty<CopyFromDatabaseRequest>(), "change_type", 2, "18 02"},
      {Empty<GetInstrumentsRequest>(), "data_type", 20, "08 14"},
      {Empty<PerformSoundConversionTasksRequest>(), "type", 3, "08 03"},
      {Empty<MI::VirtualPatch>(), "source_scope", 2, "08 02"},
      {Empty<Velorin::PerformancePanelState>(), "effect_type", 50, "0A 01 32"},
      {Empty<CheckpointResponse>(), "result", 9, "08 09"},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<Message> message = c.make();
    SCOPED_TRACE(message->GetTypeName() + "." + c.field);
    // The parse succeeds on an unnamed number because these enums are open, and the number is
    // stored as it came.
    ASSERT_TRUE(message->ParseFromString(Bytes(c.hex)));
    const FieldDescriptor* field = message->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    const auto* reflection = message->GetReflection();
    // Reflection returns the raw int even for an unnamed value. A repeated enum such as
    // effect_type is read at index 0, its only element.
    const int kept = field->is_repeated() ? reflection->GetRepeatedEnumValue(*message, field, 0)
                                          : reflection->GetEnumValue(*message, field);
    EXPECT_EQ(kept, c.number);
    // A null lookup proves that the number really has no name in the field's enum.
    EXPECT_EQ(field->enum_type()->FindValueByNumber(c.number), nullptr);
    EXPECT_EQ(Hex(message->SerializeAsString()), c.hex);
  }
  // These checks pin the named values just below the chosen numbers. Column accepts 28 but not 29,
  // and DataType accepts 19 but not 20, so 29 and 20 stay unknown.
  EXPECT_TRUE(SoundDatabase::Column_IsValid(28));
  EXPECT_FALSE(SoundDatabase::Column_IsValid(29));
  EXPECT_TRUE(SoundDatabase::DataType_IsValid(19));
  EXPECT_FALSE(SoundDatabase::DataType_IsValid(20));
}

// Fields this schema does not know pass through untouched, written after
// the known ones.
TEST(ApiWire, UnknownFieldsSurvive) {
  struct Case {
    BuiltMessage make;
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {Empty<SoundList>(), "98 06 01 0A 01 78", "0A 01 78 98 06 01"},
      {Empty<SoundListBundle>(), "0A 01 77 F2 07 02 AA BB", "0A 01 77 F2 07 02 AA BB"},
      // A reserved number read from a peer is kept, not reused.
      {Empty<Velorin::VelorinStorage>(), "18 05 22 01 01", "22 01 01 18 05"},
      {Empty<ServerPublishMessage>(), "08 01 82 32 00", "08 01 82 32 00"},
      // The valid values travel in field 5; a list in field 2 is not them.
      {Empty<GetValidValuesResponse>(), "12 02 10 02", "12 02 10 02"},
      {Empty<GetDigestResponse>(), "B8 01 01 10 02", "10 02 B8 01 01"},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<Message> message = c.make();
    SCOPED_TRACE(message->GetTypeName());
    // Unknown fields go into the message's unknown-field set and are reserialized after the known
    // fields. In the first case 98 06 is tag 792, field 99 varint, which moves behind field 1.
    ASSERT_TRUE(message->ParseFromString(Bytes(c.in)));
    EXPECT_FALSE(message->GetReflection()->GetUnknownFields(*message).empty());
    EXPECT_EQ(Hex(message->SerializeAsString()), c.out);

    // CopyFrom carries the unknown-field set along, so a copied message forwards the same bytes.
    std::unique_ptr<Message> copy(message->New());
    copy->CopyFrom(*message);
    EXPECT_EQ(Hex(copy->SerializeAsString()), c.out);
  }
  GetValidValuesResponse values;
  ASSERT_TRUE(values.ParseFromString(Bytes("12 02 10 02")));
  // The field 2 payload is held only as unknown data, so valid_value stays empty.
  EXPECT_EQ(values.valid_value_size(), 0);
}

TEST(ApiWire, OneOfMembersReplaceEachOther) {
  SoundListBundle_Item item;
  // Selecting program clears performance, since both belong to the same one-of.
  item.mutable_performance();
  item.mutable_program();
  EXPECT_FALSE(item.has_performance());
  EXPECT_EQ(item.sound_list_item_case(), SoundListBundle_Item::kProgram);
  item.mutable_performance();
  EXPECT_FALSE(item.has_program());
  item.mutable_info()->set_name("kept");  // outside the one-of
  item.mutable_program();
  // info survives the re-selection because it is not a one-of member.
  EXPECT_EQ(item.info().name(), "kept");

  ReadRecordRequest by_id;
  by_id.set_row_id(4);
  // uuid shares a one-of with row_id, so only 12 01 41 (field 2) is written and row_id reads back
  // as 0.
  by_id.set_uuid("A");
  EXPECT_EQ(Hex(by_id.SerializeAsString()), "12 01 41");
  EXPECT_EQ(by_id.row_id(), 0);

  // On the wire the last member wins.
  ServerPublishMessage notification;
  // C2 25 opens checkpoint (field 600) with inner 08 03. Then 5A 00 selects server_ping at field
  // 11, which replaces it.
  ASSERT_TRUE(notification.ParseFromString(Bytes("08 01 C2 25 02 08 03 5A 00")));
  EXPECT_EQ(notification.server_message_type_case(), ServerPublishMessage::kServerPing);
  EXPECT_FALSE(notification.has_checkpoint());

  SoundListBundle_Item parsed;
  // 52 is field 10 and 5A is field 11, each an empty submessage.
  ASSERT_TRUE(parsed.ParseFromString(Bytes("52 00 5A 00")));  // performance, then program
  EXPECT_EQ(parsed.sound_list_item_case(), SoundListBundle_Item::kProgram);
}

// A string field must hold UTF-8: the whole message is refused. The same
// bytes are fine in a bytes field.
TEST(ApiWire, InvalidUtf8FailsOnlyInStringFields) {
  struct Case {
    BuiltMessage make;
    std::string hex;
    bool parses;
  };
  // Each case puts the single byte FF, which is never valid UTF-8, into one length-delimited
  // field. parses is false where that field is a string and true where it is bytes.
  const std::vector<Case> cases = {
      {Empty<SoundList>(), "0A 01 FF", false},
      {Empty<SoundListBundle>(), "0A 01 FF", false},
      {Empty<GetIDRequest>(), "0A 01 FF", false},
      {Empty<DebugStringResponse>(), "12 01 FF", false},
      {Empty<AddTagRequest>(), "12 01 FF", false},
      {Empty<ClientAddResponse>(), "22 01 FF", false},
      {Empty<NotifySoundLibrarySampleCollectionAdded>(), "12 01 FF", false},
      {Empty<BeginNewTransactionRequest>(), "12 01 FF", false},
      {Empty<MI::VirtualPatch>(), "5A 01 FF", false},
      {Empty<SoundList_Item>(), "0A 01 FF", true},
      {Empty<WriteToBufferResponse>(), "12 01 FF", true},
      {Empty<RawMidiMessageRequest>(), "0A 01 FF", true},
      {Empty<NotifyObjectDatabaseIdChanged>(), "0A 01 FF", true},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<Message> message = c.make();
    // Each case builds a fresh message, so a failed parse leaves nothing behind for the next case.
    EXPECT_EQ(message->ParseFromString(Bytes(c.hex)), c.parses) << message->GetTypeName();
  }
}

}  // namespace
}  // namespace RiraDarazireZirarir
