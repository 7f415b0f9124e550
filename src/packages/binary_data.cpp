#include "packages/binary_data.h"

#include <limits>
#include <new>

namespace tw {

namespace {

bool readWhole(const fs::Path& path, Bytes& out) {
  auto file = fs::File::open(path, fs::File::Mode::Read);
  if (!file) return false;
  auto size = file->size();
  if (!size || *size > uint64_t(std::numeric_limits<int32_t>::max())) return false;
  try {
    Bytes bytes(static_cast<size_t>(*size));
    if (!bytes.empty() && !file->readAt(0, bytes)) return false;
    out = std::move(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

bool CBinaryData::ReadFromFile(const fs::Path& path, const Messenger& messenger) {
  if (readWhole(path, bytes_)) return true;
  messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_READFILE", {path.string()});
  return false;
}

bool CBinaryData::WriteToFile(const fs::Path& path, const Messenger& messenger) const {
  if (fs::writeFileAtomic(path, bytes_)) return true;
  messenger.show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE", {path.string()});
  return false;
}

}  // namespace tw
