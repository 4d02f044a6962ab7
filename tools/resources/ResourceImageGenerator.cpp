// Draws every picture the application embeds, at the sizes its layouts use,
// and the application icon for the desktop's icon theme.
//
// Usage: resource_image_generator <Roboto font folder> <output folder>
//
// Writes the PNG pictures under their original file names, the macOS icon
// container "rerur.icns", "hicolor/<n>x<n>/apps/rerur-sound-librarian.png"
// for the theme sizes, and last "images.txt": the original names of the
// embedded pictures, one a line.

#include <cstdint>
#include <functional>
#include <iostream>
#include <vector>

#include "Artwork.h"

namespace {

using Painter = std::function<void(juce::Graphics&, float width, float height)>;

// Holds the output folder and the manifest of embedded pictures. Write adds a name only after its
// PNG is on disk, so the manifest lists only files that were written, in the order they were
// written. WriteManifest must therefore come after every Write.
class Output {
 public:
  explicit Output(juce::File folder) : folder_(std::move(folder)) {}

  // Draws at `scale` times the logical size and writes the PNG; an embedded
  // picture is listed in the manifest.
  bool Write(const juce::String& fileName, int width, int height, float scale,
             const Painter& painter, bool embedded = true) {
    // The image measures width×scale by height×scale pixels, but the painter still receives the
    // logical width and height.
    const juce::Image image = Render(width, height, scale, painter);
    // A failed write returns before the manifest is touched, so a missing file is never listed.
    if (!WritePng(folder_.getChildFile(fileName), image)) return false;
    if (embedded) manifest_.add(fileName);
    return true;
  }

  // The normal picture and its double-resolution partner ("name@2x.png").
  bool WritePair(const juce::String& stem, int width, int height, const Painter& painter) {
    return Write(stem + ".png", width, height, 1.0f, painter) &&
           Write(stem + "@2x.png", width, height, 2.0f, painter);
  }

  // Every name, including the last, ends with a newline; an empty manifest gives a file holding a
  // single newline.
  bool WriteManifest() const {
    return folder_.getChildFile("images.txt")
        .replaceWithText(manifest_.joinIntoString("\n") + "\n");
  }

  static juce::Image Render(int width, int height, float scale, const Painter& painter) {
    // The pixel size is rounded, e.g. 56×34 at scale 2 becomes 112×68; the final true starts the
    // image cleared to transparent.
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(width) * scale),
                      juce::roundToInt(static_cast<float>(height) * scale), true);
    juce::Graphics g(image);
    // This transform is what lets one painter serve both resolutions: it draws in logical units
    // and the context scales them.
    g.addTransform(juce::AffineTransform::scale(scale));
    painter(g, static_cast<float>(width), static_cast<float>(height));
    return image;
  }

  // The PNG is encoded in memory first, so a failed encoding leaves no file behind. The parent
  // folder is created for nested names such as the hicolor paths.
  static bool WritePng(const juce::File& file, const juce::Image& image) {
    juce::MemoryOutputStream bytes;
    if (!juce::PNGImageFormat().writeImageToStream(image, bytes)) return false;
    return file.getParentDirectory().createDirectory() &&
           file.replaceWithData(bytes.getData(), bytes.getDataSize());
  }

  const juce::File& Folder() const { return folder_; }

 private:
  juce::File folder_;
  juce::StringArray manifest_;
};

// Returns nullptr when the font file cannot be read; main treats any null face as fatal.
juce::Typeface::Ptr LoadFace(const juce::File& folder, const char* fileName) {
  juce::MemoryBlock data;
  if (!folder.getChildFile(fileName).loadFileAsData(data)) return nullptr;
  return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

// Renders at scale 1 with the logical size equal to the pixel size; the painter ignores the width
// and height it is given and passes `pixels`, so PaintAppIcon can pick its drawing by final edge
// length.
juce::MemoryBlock IconPng(const artwork::Faces& faces, int pixels) {
  const juce::Image image =
      Output::Render(pixels, pixels, 1.0f, [&](juce::Graphics& g, float, float) {
        artwork::PaintAppIcon(g, faces, static_cast<float>(pixels));
      });
  juce::MemoryOutputStream bytes;
  juce::PNGImageFormat().writeImageToStream(image, bytes);
  return bytes.getMemoryBlock();
}

void AppendBigEndian32(juce::MemoryOutputStream& out, uint32_t value) {
  // Writes most significant byte first, with shifts 24, 16, 8 and 0; e.g. 0x00001234 gives 00 00
  // 12 34.
  for (int shift = 24; shift >= 0; shift -= 8) out.writeByte(static_cast<char>(value >> shift));
}

// The macOS icon container: "icns", the total length, then one PNG entry
// per size, each a four-letter type, its length and the PNG.
bool WriteIcns(const juce::File& file, const artwork::Faces& faces) {
  struct Entry {
    const char* type;
    int pixels;
  };
  // Some sizes appear under two type codes, and each entry renders and stores its own copy of the
  // PNG.
  const Entry entries[] = {{"icp4", 16},  {"icp5", 32},  {"ic11", 32},  {"ic12", 64},
                           {"ic07", 128}, {"ic13", 256}, {"ic08", 256}, {"ic14", 512},
                           {"ic09", 512}, {"ic10", 1024}};
  juce::MemoryOutputStream body;
  for (const Entry& entry : entries) {
    const juce::MemoryBlock png = IconPng(faces, entry.pixels);
    body.write(entry.type, 4);
    // An entry's length counts its 8-byte header (type plus length) as well as the PNG, so a
    // 1000-byte PNG is recorded as 1008.
    AppendBigEndian32(body, static_cast<uint32_t>(png.getSize() + 8));
    body.write(png.getData(), png.getSize());
  }
  juce::MemoryOutputStream whole;
  whole.write("icns", 4);
  // The total likewise includes the 8-byte file header, so it equals the whole file's size.
  AppendBigEndian32(whole, static_cast<uint32_t>(body.getDataSize() + 8));
  whole.write(body.getData(), body.getDataSize());
  return file.replaceWithData(whole.getData(), whole.getDataSize());
}

// Once ok turns false, every later && skips its write, so the first failure stops all output and
// the manifest is never written.
bool WriteAll(Output& out, const artwork::Faces& faces) {
  using namespace artwork;
  bool ok = true;
  // Indexed by bank 0 to 3, giving stems such as "bank_A_off" through "bank_D_select".
  const char* letters[] = {"A", "B", "C", "D"};
  const std::pair<const char*, BankState> bankStates[] = {
      {"off", BankState::off}, {"on", BankState::on}, {"select", BankState::select}};
  // Structured bindings are captured by init-capture: clang 14, which builds
  // the sanitized trees, cannot capture them by name.
  for (int bank = 0; bank < 4; ++bank)
    for (const auto& [state, value] : bankStates)
      ok = ok && out.WritePair(juce::String("bank_") + letters[bank] + "_" + state, 56, 34,
                               [bank, value = value](juce::Graphics& g, float w, float h) {
                                 PaintBankPad(g, bank, value, w, h);
                               });

  // The returned painter holds `faces` by reference and `text` by pointer; both stay valid because
  // WritePair renders at once.
  const auto caption = [&faces](const char* text) {
    return
        [&faces, text](juce::Graphics& g, float w, float h) { PaintCaption(g, faces, text, w, h); };
  };
  ok = ok && out.WritePair("bankselect", 242, 13, caption("BANK SELECT"));
  ok = ok && out.WritePair("favorites", 490, 13, caption("FAVORITES"));
  ok = ok && out.WritePair("header_favorites", 72, 13, caption("FAVORITES"));
  ok = ok && out.WritePair("header_global", 72, 13, caption("GLOBAL"));
  ok = ok && out.WritePair("header_programs", 148, 13, caption("PROGRAMS"));

  const auto icon = [&faces](int pixels) {
    return [&faces, pixels](juce::Graphics& g, float, float) {
      PaintAppIcon(g, faces, static_cast<float>(pixels));
    };
  };
  ok = ok && out.Write("icon_16x16.png", 16, 16, 1.0f, icon(16));
  // Although named as a 32×32 @2x picture, it is drawn directly at 64 pixels with scale 1, so
  // PaintAppIcon chooses its drawing for 64 pixels.
  ok = ok && out.Write("icon_32x32@2x.png", 64, 64, 1.0f, icon(64));
  ok = ok && out.Write("icon_1024x1024.png", 1024, 1024, 1.0f, icon(1024));

  // The inspector button is drawn 15 x 12; the picture has twice that so it
  // stays sharp on a double-resolution display.
  ok = ok &&
       out.Write("InspectorButton.png", 30, 24, 1.0f,
                 [](juce::Graphics& g, float w, float h) { PaintInspectorButton(g, false, w, h); });
  ok = ok &&
       out.Write("InspectorButtonBright.png", 30, 24, 1.0f,
                 [](juce::Graphics& g, float w, float h) { PaintInspectorButton(g, true, w, h); });
  ok = ok &&
       out.Write("VuzuLogo-large.png", 512, 128, 1.0f,
                 [&faces](juce::Graphics& g, float w, float h) { PaintMakerLogo(g, faces, w, h); });
  ok = ok &&
       out.Write("VuzuLogo-small.png", 128, 32, 1.0f,
                 [&faces](juce::Graphics& g, float w, float h) { PaintMakerLogo(g, faces, w, h); });
  // The icns file bypasses Output::Write, so it never enters the manifest.
  ok = ok && WriteIcns(out.Folder().getChildFile("rerur.icns"), faces);
  ok = ok && out.WritePair("rerur_about", 1200, 800, [&faces](juce::Graphics& g, float w, float h) {
    PaintAbout(g, faces, w, h);
  });
  ok = ok && out.WritePair("rerur_logo", 100, 48, [&faces](juce::Graphics& g, float w, float h) {
    PaintProductLogo(g, faces, w, h);
  });
  // PaintSearchMagnifier already has the Painter signature, so it is passed without a wrapping
  // lambda.
  ok = ok && out.Write("SearchMagnifier.png", 32, 32, 1.0f, PaintSearchMagnifier);
  const std::pair<const char*, SwitchState> switches[] = {
      {"sw_S_mouseOver", SwitchState::mouseOver},
      {"sw_S_off", SwitchState::off},
      {"sw_s_on", SwitchState::on}};
  for (const auto& [stem, state] : switches)
    ok = ok && out.WritePair(stem, 72, 20, [state = state](juce::Graphics& g, float w, float h) {
      PaintSwitch(g, state, w, h);
    });
  ok = ok && out.Write("XButton.png", 32, 32, 1.0f, PaintCloseButton);

  // The theme icons are passed embedded = false, keeping them out of images.txt; WritePng creates
  // each size's folder.
  for (const int pixels : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const juce::String size = juce::String(pixels) + "x" + juce::String(pixels);
    ok = ok && out.Write("hicolor/" + size + "/apps/rerur-sound-librarian.png", pixels, pixels,
                         1.0f, icon(pixels), false);
  }
  // The manifest is written only when every earlier write succeeded.
  return ok && out.WriteManifest();
}

}  // namespace

int main(int argc, char** argv) {
  // Returns 2 for a wrong argument count and 1 for any load or write failure.
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " <Roboto font folder> <output folder>\n";
    return 2;
  }
  // Both arguments are resolved against the current working directory.
  const juce::File fonts(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
  const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));
  int result = 0;
  {
    // The inner scope releases the typefaces and the Output before the JUCE singletons are deleted
    // below.
    artwork::Faces faces{LoadFace(fonts, "Roboto-Light.ttf"), LoadFace(fonts, "Roboto-Regular.ttf"),
                         LoadFace(fonts, "Roboto-Medium.ttf"), LoadFace(fonts, "Roboto-Bold.ttf")};
    if (faces.light == nullptr || faces.regular == nullptr || faces.medium == nullptr ||
        faces.bold == nullptr) {
      std::cerr << "cannot load the Roboto faces from " << argv[1] << "\n";
      result = 1;
    } else if (!folder.createDirectory()) {
      std::cerr << "cannot make " << argv[2] << "\n";
      result = 1;
    } else {
      Output out(folder);
      if (!WriteAll(out, faces)) {
        std::cerr << "cannot write the pictures into " << argv[2] << "\n";
        result = 1;
      }
    }
  }
  // Runs after every typeface reference has gone out of scope.
  juce::DeletedAtShutdown::deleteAll();
  return result;
}
