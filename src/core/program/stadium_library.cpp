/*
 * Looks packages up by walking Stadiums in order, skipping null entries, so the first match wins
 * when two packages share an identity.
 */
#include "core/program/stadium_library.h"

#include "packages/stadium_entry.h"

namespace tw {

std::shared_ptr<CStadiumEntry> StadiumLibrary::find(int32_t d1, int32_t d2) const {
  for (const auto& e : Stadiums)
    if (e && e->UniqueD1 == d1 && e->UniqueD2 == d2) return e;
  return nullptr;
}

std::shared_ptr<CStadiumEntry> StadiumLibrary::basePackage() const {
  for (const auto& e : Stadiums)
    if (e && e->UniqueD1 == 0) return e;
  return nullptr;
}

}  // namespace tw
