/*
 * Implements the librarian's file readers and writers on top of the data-file container. Library,
 * favorites and global settings files share one shape: a header of version kListFileVersion
 * without a catalogue record, followed by a single length-delimited payload. Programs go through
 * the program image code, which has its own header type. Each public function runs inside Guarded,
 * so an exception becomes a ProductError, and the helpers report failures through Fail. Readers
 * parse into a local message and swap it into the caller's target only after the parse succeeds.
 */
#include "products/LibraryFiles.h"

#include <type_traits>

#include "products/BundleDiagnosis.h"
#include "products/MessageTextCheck.h"
#include "products/ProductCodes.h"
#include "products/ProgramImage.h"
#include "products/RecordWriter.h"
#include "storage/DataFileContainer.h"

namespace Rivaze::Velorin {

namespace rdz = RiraDarazireZirarir;

namespace {

// A file of one payload record behind a header without catalogue record.
template <class Message>
bool ReadSingleRecordFile(const std::string& path, const char* type, Message& target,
                          const std::string& what, ProductError* error) {
  CodedStreamInput input;
  if (!input.OpenFile(path, 0)) return Fail(error, {"cannot open " + path, {}, {}});
  rdz::FileInfo header;
  // The type and version must match what WriteSingleRecordFile writes for the same type.
  if (!CheckContainerFileInfo(input, header, type, kListFileVersion, false)) {
    return Fail(error, {path + " is not a " + std::string(type) + " file", {}, {}});
  }
  // Parsing into a fresh message keeps `target` untouched when the record is damaged.
  Message read;
  if (!input.ReadLengthDelimited(read)) {
    // A library bundle gets a diagnosis from DiagnoseBundleRecordInFile instead of the generic
    // parse message; it bypasses Fail, so the null check on `error` is done here.
    if constexpr (std::is_same_v<Message, rdz::SoundListBundle>) {
      if (error != nullptr) *error = DiagnoseBundleRecordInFile(path, type, 0, what);
      return false;
    }
    return Fail(error, {what + " does not parse", {}, {}});
  }
  target.Swap(&read);
  return true;
}

// Refuses a payload whose text its reader would reject.
bool WriteSingleRecordFile(const std::string& path, const char* type,
                           const google::protobuf::Message& payload, const std::string& what,
                           ProductError* error) {
  std::string record;
  // A failed serialization is reported as invalid text; FindInvalidText locates the field, giving
  // "?" when it finds none.
  if (!SerializeReadable(payload, record)) {
    const std::string bad = FindInvalidText(payload).value_or("?");
    // A bundle is described by InvalidBundleText, which receives the whole bundle, so the message
    // can say more than the field path.
    if (const auto* bundle = dynamic_cast<const rdz::SoundListBundle*>(&payload)) {
      return Fail(error, InvalidBundleText(*bundle, bad, what));
    }
    return Fail(error, {what + ": text " + bad + " is not valid UTF-8", {}, {}});
  }
  // The single record written here is the single record ReadSingleRecordFile reads back.
  if (!WriteRecordsFile(path, type, kListFileVersion, false, {&record})) {
    return Fail(error, {"cannot write " + path, {}, {}});
  }
  return true;
}

// A program image behind the program file's header, or, with `buffersToo`,
// behind a transfer buffer's.
bool ReadProgramFileOfType(const std::string& path, bool buffersToo, rdz::Performance& performance,
                           rdz::ObjectInfo& info, ProductError* error) {
  return Guarded(error, [&] {
    std::string type;
    // The payload type is read first so that each refusal below can say what the file actually is.
    if (!ReadContainerPayloadType(path, &type)) {
      return Fail(error, {path + " is not a program file", {}, {}});
    }
    // A transfer buffer saved to disk carries the payload type "Performance"; only
    // ReadProgramFile, which passes true, accepts it.
    if (type == kProgramPayloadType && !buffersToo) {
      return Fail(error, {path + " is a program transfer buffer, not a program file", {}, {}});
    }
    if (type != kProgramFileType && type != kProgramPayloadType) {
      return Fail(error, {path + " is not a program file", {}, {}});
    }
    // A new stream starts at the file's beginning, and the type just found is passed on, so
    // ReadProgramImage checks the header against what the probe saw.
    CodedStreamInput input;
    if (!input.OpenFile(path, 0)) return Fail(error, {"cannot open " + path, {}, {}});
    return ReadProgramImage(input, type.c_str(), performance, info, error);
  });
}

}  // namespace

// Accepts both the program file type and saved transfer buffers.
bool ReadProgramFile(const std::string& path, rdz::Performance& performance, rdz::ObjectInfo& info,
                     ProductError* error) {
  return ReadProgramFileOfType(path, true, performance, info, error);
}

bool ReadProgramFileOnly(const std::string& path, rdz::Performance& performance,
                         rdz::ObjectInfo& info, ProductError* error) {
  return ReadProgramFileOfType(path, false, performance, info, error);
}

bool WriteProgramFile(const std::string& path, const rdz::Performance& performance,
                      const rdz::ObjectInfo& info, ProductError* error) {
  return Guarded(error, [&] {
    // Programs are written under kProgramFileType, so ReadProgramFileOnly accepts everything this
    // writes.
    return WriteProgramImageFile(path, kProgramFileType, performance, info, error);
  });
}

bool ReadLibraryFile(const std::string& path, rdz::SoundListBundle& bundle, ProductError* error) {
  return Guarded(error, [&] {
    // The label ends up in the error text, for example "the library record does not parse".
    return ReadSingleRecordFile(path, kLibraryFileType, bundle, "the library record", error);
  });
}

bool WriteLibraryFile(const std::string& path, const rdz::SoundListBundle& bundle,
                      ProductError* error) {
  return Guarded(error, [&] {
    // The label names the payload in error text such as "the library: text name is not valid
    // UTF-8".
    return WriteSingleRecordFile(path, kLibraryFileType, bundle, "the library", error);
  });
}

bool ReadFavoritesFile(const std::string& path, rdz::SoundList& favorites, ProductError* error) {
  return Guarded(error, [&] {
    return ReadSingleRecordFile(path, kFavoritesFileType, favorites, "the favorites record", error);
  });
}

bool WriteFavoritesFile(const std::string& path, const rdz::SoundList& favorites,
                        ProductError* error) {
  return Guarded(error, [&] {
    return WriteSingleRecordFile(path, kFavoritesFileType, favorites, "the favorites", error);
  });
}

bool ReadGlobalSettingsFile(const std::string& path, rdz::Velorin::VelorinGlobalSettings& settings,
                            ProductError* error) {
  return Guarded(error, [&] {
    return ReadSingleRecordFile(path, kGlobalSettingsFileType, settings,
                                "the global settings record", error);
  });
}

bool WriteGlobalSettingsFile(const std::string& path,
                             const rdz::Velorin::VelorinGlobalSettings& settings,
                             ProductError* error) {
  return Guarded(error, [&] {
    return WriteSingleRecordFile(path, kGlobalSettingsFileType, settings, "the global settings",
                                 error);
  });
}

}  // namespace Rivaze::Velorin
