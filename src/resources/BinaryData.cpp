/*
 * Serves the resources compiled into the program by name, through two parallel tables of resource
 * names and original file names. On first use a lookup table is built once in list order. Each
 * entry takes the name's hash and the bytes of the embedded file of that name. The initial program
 * is the one exception: its bytes come from the product library's built-in image. getNamedResource
 * compares hashes first and confirms a match with a full string compare.
 * getNamedResourceOriginalFilename goes by string compare alone and returns the entry at the same
 * index in the second table.
 */
#include "resources/BinaryData.h"

#include <array>
#include <cstring>
#include <string_view>

#include "products/InitialPrograms.h"
#include "resources/EmbeddedFiles.h"

namespace BinaryData {

// Index i here matches index i in originalFilenames, and the lookup table is built in this order,
// so both lists must change together and keep namedResourceListSize entries.
const char* const namedResourceList[namedResourceListSize] = {"bank_A_off_png",
                                                              "bank_A_off2x_png",
                                                              "bank_A_on_png",
                                                              "bank_A_on2x_png",
                                                              "bank_A_select_png",
                                                              "bank_A_select2x_png",
                                                              "bank_B_off_png",
                                                              "bank_B_off2x_png",
                                                              "bank_B_on_png",
                                                              "bank_B_on2x_png",
                                                              "bank_B_select_png",
                                                              "bank_B_select2x_png",
                                                              "bank_C_off_png",
                                                              "bank_C_off2x_png",
                                                              "bank_C_on_png",
                                                              "bank_C_on2x_png",
                                                              "bank_C_select_png",
                                                              "bank_C_select2x_png",
                                                              "bank_D_off_png",
                                                              "bank_D_off2x_png",
                                                              "bank_D_on_png",
                                                              "bank_D_on2x_png",
                                                              "bank_D_select_png",
                                                              "bank_D_select2x_png",
                                                              "bankselect_png",
                                                              "bankselect2x_png",
                                                              "favorites_png",
                                                              "favorites2x_png",
                                                              "header_favorites_png",
                                                              "header_favorites2x_png",
                                                              "header_global_png",
                                                              "header_global2x_png",
                                                              "header_programs_png",
                                                              "header_programs2x_png",
                                                              "icon_16x16_png",
                                                              "icon_32x322x_png",
                                                              "icon_1024x1024_png",
                                                              "InspectorButton_png",
                                                              "InspectorButtonBright_png",
                                                              "VuzuLogolarge_png",
                                                              "VuzuLogosmall_png",
                                                              "rerur_icns",
                                                              "rerur_about_png",
                                                              "rerur_about2x_png",
                                                              "rerur_logo_png",
                                                              "rerur_logo2x_png",
                                                              "SearchMagnifier_png",
                                                              "sw_S_mouseOver_png",
                                                              "sw_S_mouseOver2x_png",
                                                              "sw_S_off_png",
                                                              "sw_S_off2x_png",
                                                              "sw_s_on_png",
                                                              "sw_s_on2x_png",
                                                              "XButton_png",
                                                              "jaJP_txt",
                                                              "INIT_vlrprogram",
                                                              "NotoSansJPRegular_ttf",
                                                              "RobotoRegular_ttf"};

// Each entry is the file name for the resource name at the same index in namedResourceList.
const char* const originalFilenames[namedResourceListSize] = {"bank_A_off.png",
                                                              "bank_A_off@2x.png",
                                                              "bank_A_on.png",
                                                              "bank_A_on@2x.png",
                                                              "bank_A_select.png",
                                                              "bank_A_select@2x.png",
                                                              "bank_B_off.png",
                                                              "bank_B_off@2x.png",
                                                              "bank_B_on.png",
                                                              "bank_B_on@2x.png",
                                                              "bank_B_select.png",
                                                              "bank_B_select@2x.png",
                                                              "bank_C_off.png",
                                                              "bank_C_off@2x.png",
                                                              "bank_C_on.png",
                                                              "bank_C_on@2x.png",
                                                              "bank_C_select.png",
                                                              "bank_C_select@2x.png",
                                                              "bank_D_off.png",
                                                              "bank_D_off@2x.png",
                                                              "bank_D_on.png",
                                                              "bank_D_on@2x.png",
                                                              "bank_D_select.png",
                                                              "bank_D_select@2x.png",
                                                              "bankselect.png",
                                                              "bankselect@2x.png",
                                                              "favorites.png",
                                                              "favorites@2x.png",
                                                              "header_favorites.png",
                                                              "header_favorites@2x.png",
                                                              "header_global.png",
                                                              "header_global@2x.png",
                                                              "header_programs.png",
                                                              "header_programs@2x.png",
                                                              "icon_16x16.png",
                                                              "icon_32x32@2x.png",
                                                              "icon_1024x1024.png",
                                                              "InspectorButton.png",
                                                              "InspectorButtonBright.png",
                                                              "VuzuLogo-large.png",
                                                              "VuzuLogo-small.png",
                                                              "rerur.icns",
                                                              "rerur_about.png",
                                                              "rerur_about@2x.png",
                                                              "rerur_logo.png",
                                                              "rerur_logo@2x.png",
                                                              "SearchMagnifier.png",
                                                              "sw_S_mouseOver.png",
                                                              "sw_S_mouseOver@2x.png",
                                                              "sw_S_off.png",
                                                              "sw_S_off@2x.png",
                                                              "sw_s_on.png",
                                                              "sw_s_on@2x.png",
                                                              "XButton.png",
                                                              "ja-JP.txt",
                                                              "INIT.vlrprogram",
                                                              "NotoSansJP-Regular.ttf",
                                                              "Roboto-Regular.ttf"};

uint32_t HashResourceName(const char* name) {
  uint32_t hash = 0;
  for (const char* c = name; *c != 0; ++c)
    hash = hash * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
  return hash;
}

namespace {

// One entry of the lookup table; data stays null and size 0 when no bytes were found for the name.
struct Resource {
  uint32_t hash = 0;
  const char* data = nullptr;
  int size = 0;
};

// The table in list order, built once: the embedded files by name, the
// initial program from the product library's own built-in image.
const std::array<Resource, namedResourceListSize>& Resources() {
  // The table is built in a lambda on the first call, and the language makes concurrent first
  // calls wait for that one initialization.
  static const std::array<Resource, namedResourceListSize> table = [] {
    std::array<Resource, namedResourceListSize> resources{};
    for (int i = 0; i < namedResourceListSize; ++i) {
      Resource& resource = resources[static_cast<size_t>(i)];
      resource.hash = HashResourceName(namedResourceList[i]);
      // The initial program is never searched among the embedded files; it always points at the
      // product library's image.
      if (std::string_view(namedResourceList[i]) == "INIT_vlrprogram") {
        const std::string_view image = Rivaze::Velorin::InitProgramImage();
        resource.data = image.data();
        resource.size = static_cast<int>(image.size());
        continue;
      }
      // Every embedded file is compared, with no early stop; a listed name that matches no
      // embedded file keeps a null pointer and size 0.
      for (std::size_t f = 0; f < Embedded::kFileCount; ++f) {
        if (std::strcmp(Embedded::kFiles[f].name, namedResourceList[i]) == 0) {
          // The table keeps pointers into the embedded data and copies no bytes.
          resource.data = reinterpret_cast<const char*>(Embedded::kFiles[f].data);
          resource.size = static_cast<int>(Embedded::kFiles[f].size);
        }
      }
    }
    return resources;
  }();
  return table;
}

}  // namespace

const char* getNamedResource(const char* resourceNameUTF8, int& dataSizeInBytes) {
  // The size is cleared first, so every return that finds nothing reports 0.
  dataSizeInBytes = 0;
  if (resourceNameUTF8 == nullptr || *resourceNameUTF8 == 0) return nullptr;
  // The hash is worked out once per lookup and compared against each entry's stored hash before
  // any string is compared.
  const uint32_t hash = HashResourceName(resourceNameUTF8);
  const auto& resources = Resources();
  for (int i = 0; i < namedResourceListSize; ++i) {
    const Resource& resource = resources[static_cast<size_t>(i)];
    // A name that only shares the hash is not the resource.
    if (resource.hash == hash && std::strcmp(namedResourceList[i], resourceNameUTF8) == 0) {
      // A listed name with no bytes returns null with size 0, just like an unknown name.
      dataSizeInBytes = resource.data != nullptr ? resource.size : 0;
      return resource.data;
    }
  }
  return nullptr;
}

const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8) {
  // An empty name finds nothing, since no listed name is empty.
  if (resourceNameUTF8 == nullptr) return nullptr;
  for (int i = 0; i < namedResourceListSize; ++i)
    if (std::strcmp(namedResourceList[i], resourceNameUTF8) == 0) return originalFilenames[i];
  return nullptr;
}

}  // namespace BinaryData
