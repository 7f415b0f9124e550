#include <new>

#include "packages/stadium_entry.h"
#include "platform/file_io.h"

namespace tw {

Bytes pictureBytes(const PictureRef& picture) {
  if (!picture) return {};
  if (!picture->inFile) return picture->bytes;
  const PictureInFile& at = *picture->inFile;
  try {
    auto file = fs::File::open(at.file, fs::File::Mode::Read);
    if (!file) return {};
    // The stamp of the open file, so the bytes read are those of the version it names even when
    // the name is given to another file meanwhile.
    const auto stamp = fs::fileStamp(*file);
    if (!stamp || *stamp != at.stamp) return {};
    const auto size = file->size();
    if (!size || at.offset > *size || at.size > *size - at.offset) return {};
    Bytes bytes(static_cast<size_t>(at.size));
    if (!bytes.empty() && !file->readAt(at.offset, bytes)) return {};
    return bytes;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace tw
