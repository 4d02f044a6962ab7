#pragma once

#include <string_view>

namespace Rivaze::Velorin {

// The two built-in program images, in transfer-buffer form (payload
// "Performance", version 2, with ObjectInfo), made at build time by
// tools/initial-programs.

// The blank program "INIT" of slot 3: a new library is 500 copies of it.
std::string_view InitProgramImage();

// The template every imported DX7 voice starts from.
std::string_view Dx7TemplateImage();

}  // namespace Rivaze::Velorin
