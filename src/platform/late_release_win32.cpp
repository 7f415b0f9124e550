#include "platform/late_release.h"

namespace tw::fs {

// A file held open cannot be replaced here: nothing is held, and the rename gives the space back.
struct LateRelease::Holder {};
LateRelease::LateRelease() = default;
LateRelease::LateRelease(const std::filesystem::path&) {}
LateRelease::LateRelease(LateRelease&& other) noexcept = default;
LateRelease& LateRelease::operator=(LateRelease&& other) noexcept = default;
LateRelease::~LateRelease() = default;
void LateRelease::start() {}

}  // namespace tw::fs
