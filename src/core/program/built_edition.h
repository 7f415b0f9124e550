#pragma once
// The edition a window program is built for: its target defines TW_EDITION_TCM or
// TW_EDITION_FIFA. Include this only from a program's own sources, never from a library, so
// that each program sees exactly its own definition.
#include "core/program/edition.h"

namespace tw {

#if defined(TW_EDITION_TCM) && defined(TW_EDITION_FIFA)
#error "define only one of TW_EDITION_TCM and TW_EDITION_FIFA"
#elif defined(TW_EDITION_TCM)
inline constexpr const EditionProfile& BuiltEdition = kTcmEdition;
#elif defined(TW_EDITION_FIFA)
inline constexpr const EditionProfile& BuiltEdition = kFifaEdition;
#else
#error "a window program must define TW_EDITION_TCM or TW_EDITION_FIFA"
#endif

}  // namespace tw
