#pragma once
// The modules compiled into the program (resource type "CA"). The byte arrays are generated at
// build time from the files in resources/ (see casm_embed.cmake).
#include <cstddef>

namespace tw::resources {

extern const unsigned char kFathashCa[];
extern const std::size_t kFathashCaSize;

}  // namespace tw::resources
