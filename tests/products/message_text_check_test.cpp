/*
 * Tests that the writers' UTF-8 check agrees with the protobuf parser on the same serialized
 * record. Each case edits a fresh two-item library, serializes it, and then asks three things:
 * whether the parser accepts the bytes, whether IsReadableRecord accepts them, and where
 * FindInvalidText points in the message tree. A case counts as readable only when the parser, the
 * byte check and the tree search all agree. The last test builds a schema at runtime so that tags
 * need several varint bytes, and checks that nested text behind such tags is still found.
 */
#include "products/MessageTextCheck.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "ProgramFixtures.h"
#include "VoiceModels/Velorin/VelorinModel.pb.h"

namespace Rivaze::Velorin {
namespace {

namespace rdz = RiraDarazireZirarir;

// The writers' check must agree with the parser: what it passes parses, what
// it refuses does not.
TEST(MessageTextCheck, AgreesWithTheParser) {
  // One scenario: an edit applied to the bundle, whether the resulting record should parse, and
  // the dotted path with bracketed repeated indices that FindInvalidText should return (empty when
  // nothing is found).
  struct Case {
    const char* what;
    std::function<void(rdz::SoundListBundle&)> edit;
    bool readable;
    std::string path;  // where FindInvalidText points
  };
  const std::string bad = testing::kInvalidUtf8;
  // Shortcut to item 1's performance, which most deep edits reach through; the edits use index 1,
  // so SmallLibrary(2) must supply at least two items.
  auto performance = [](rdz::SoundListBundle& b) {
    return b.mutable_item(1)->mutable_performance();
  };
  const Case cases[] = {
      {"untouched", [](auto&) {}, true, ""},
      {"catalogue name", [&](auto& b) { b.mutable_item(1)->mutable_info()->set_name(bad); }, false,
       "item[1].info.name"},
      {"repeated tag", [&](auto& b) { b.mutable_item(0)->mutable_info()->add_tag(bad); }, false,
       "item[0].info.tag[0]"},
      {"deep in a modulation",
       [&](auto& b) {
         performance(b)->mutable_tempo()->mutable_modulation_list()->add_modulation()->set_notes(
             bad);
       },
       false, "item[1].performance.tempo.modulation_list.modulation[0].notes"},
      {"value text",
       [&](auto& b) {
         performance(b)
             ->mutable_tempo()
             ->mutable_modulation_list()
             ->add_modulation()
             ->mutable_intensity()
             ->set_string_value(bad);
       },
       false, "item[1].performance.tempo.modulation_list.modulation[0].intensity.string_value"},
      {"favorites name", [&](auto& b) { b.mutable_sound_list()->set_name(bad); }, false,
       "sound_list.name"},
      // Bytes are not text: voice model data and panel state pass as they are.
      {"bytes field",
       [&](auto& b) {
         performance(b)
             ->mutable_track(0)
             ->mutable_instrument_track()
             ->mutable_program()
             ->mutable_patch(0)
             ->set_data(bad);
       },
       true, ""},
      // The parser keeps unknown fields as they are, text or not.
      {"unknown field",
       [&](auto& b) {
         performance(b)
             ->GetReflection()
             ->MutableUnknownFields(performance(b))
             ->AddLengthDelimited(999, bad);
       },
       true, ""},
  };
  // Each case starts from a new two-item library, so edits from earlier cases never pile up.
  for (const auto& c : cases) {
    rdz::SoundListBundle bundle = testing::SmallLibrary(2);
    c.edit(bundle);
    std::string record;
    // The partial serializer is used so the bytes are produced even though they hold text the
    // parser will refuse.
    ASSERT_TRUE(bundle.SerializePartialToString(&record));
    rdz::SoundListBundle parsed;
    EXPECT_EQ(parsed.ParseFromString(record), c.readable) << c.what;
    EXPECT_EQ(IsReadableRecord(record, rdz::SoundListBundle::descriptor()), c.readable) << c.what;
    // value_or("") maps "nothing found" onto the empty path that readable cases expect.
    EXPECT_EQ(FindInvalidText(bundle).value_or(""), c.path) << c.what;
  }
}

TEST(MessageTextCheck, MalformedBytesAreLeftToTheParser) {
  // The check only judges text; bytes that do not parse at all pass it and
  // are refused by the parser. Nothing here may read out of bounds.
  for (const std::string& bytes :
       {std::string("\x0A\xFF\xFF\xFF\xFF\x0F", 6), std::string("\x1A\x05\x0A", 3),
        std::string("\x0B", 1), std::string("\x80", 1)}) {
    // Each of these byte strings is malformed as a protobuf record, yet the check still returns
    // true, so it can only refuse text and never structure.
    EXPECT_TRUE(IsReadableRecord(bytes, rdz::SoundListBundle::descriptor()));
  }
}

// Text behind a very large field number is checked like any other, also one
// level down.
TEST(MessageTextCheck, LargeFieldNumbersAreChecked) {
  namespace pb = google::protobuf;
  // Builds Inner { string text = 300000 } and Outer { Inner child = 70000 } as proto3, so that the
  // string field is UTF-8-checked by the parser.
  pb::FileDescriptorProto file;
  file.set_name("large_numbers.proto");
  file.set_syntax("proto3");
  auto* inner = file.add_message_type();
  inner->set_name("Inner");
  auto* text = inner->add_field();
  text->set_name("text");
  // Tag 300000 << 3 = 2400000 lies above 2^21, so its varint takes four bytes.
  text->set_number(300000);
  text->set_type(pb::FieldDescriptorProto::TYPE_STRING);
  text->set_label(pb::FieldDescriptorProto::LABEL_OPTIONAL);
  auto* outer = file.add_message_type();
  outer->set_name("Outer");
  auto* child = outer->add_field();
  child->set_name("child");
  // Tag 70000 << 3 = 560000 lies between 2^14 and 2^21, so its varint takes three bytes.
  child->set_number(70000);
  child->set_type(pb::FieldDescriptorProto::TYPE_MESSAGE);
  child->set_type_name(".Inner");
  child->set_label(pb::FieldDescriptorProto::LABEL_OPTIONAL);
  pb::DescriptorPool pool;
  ASSERT_NE(pool.BuildFile(file), nullptr);
  const pb::Descriptor* outer_type = pool.FindMessageTypeByName("Outer");
  pb::DynamicMessageFactory factory(&pool);

  // The same record is built once with valid text and once with invalid text; the check must flip
  // with it.
  for (const bool valid : {true, false}) {
    std::unique_ptr<pb::Message> message(factory.GetPrototype(outer_type)->New());
    pb::Message* inner_message =
        message->GetReflection()->MutableMessage(message.get(), outer_type->field(0), &factory);
    inner_message->GetReflection()->SetString(inner_message,
                                              inner_message->GetDescriptor()->field(0),
                                              valid ? "fine" : testing::kInvalidUtf8);
    std::string record;
    ASSERT_TRUE(message->SerializePartialToString(&record));
    EXPECT_EQ(IsReadableRecord(record, outer_type), valid);
    EXPECT_EQ(FindInvalidText(*message).has_value(), !valid);
  }
}

}  // namespace
}  // namespace Rivaze::Velorin
