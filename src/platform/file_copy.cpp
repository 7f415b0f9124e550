// The copies between files that both systems share: a range of one file into another, through a
// buffer that is allocated once per thread and reused, so moving hundreds of megabytes costs
// one megabyte of memory.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/file_io.h"

namespace tw::fs {

namespace {

constexpr size_t kCopyPiece = size_t(1) << 20;

}  // namespace

std::span<uint8_t> copyPieceBuffer() {
  thread_local std::unique_ptr<uint8_t[]> buffer;
  if (!buffer) buffer = std::make_unique_for_overwrite<uint8_t[]>(kCopyPiece);
  return std::span<uint8_t>(buffer.get(), kCopyPiece);
}

bool copyThroughBuffer(File& source, uint64_t sourceOffset, File& to, uint64_t offset,
                       uint64_t length) {
  const std::span<uint8_t> buffer = copyPieceBuffer();
  for (uint64_t done = 0; done < length;) {
    const size_t n = size_t(std::min<uint64_t>(buffer.size(), length - done));
    const std::span<uint8_t> piece = buffer.first(n);
    if (!source.readAt(sourceOffset + done, piece)) return false;
    if (!to.writeAt(offset + done, piece)) return false;
    done += n;
  }
  return true;
}

bool readThroughBuffer(File& source, uint64_t offset, uint64_t length) {
  const std::span<uint8_t> buffer = copyPieceBuffer();
  for (uint64_t done = 0; done < length;) {
    const size_t n = size_t(std::min<uint64_t>(buffer.size(), length - done));
    if (!source.readAt(offset + done, buffer.first(n))) return false;
    done += n;
  }
  return true;
}

bool copyRange(const FileRange& from, File& to, uint64_t offset) {
  if (from.length == 0) return true;
  auto source = File::open(from.path, File::Mode::Read);
  if (!source) return false;
  const auto size = source->size();
  if (!size || from.offset > *size || from.length > *size - from.offset) return false;
  return to.copyFrom(*source, from.offset, offset, from.length);
}

bool readRange(const FileRange& from, std::span<uint8_t> out) {
  if (out.size() != from.length) return false;
  if (out.empty()) return true;
  auto source = File::open(from.path, File::Mode::Read);
  return source && source->readAt(from.offset, out);
}

bool writeFileAtomicFrom(const Path& path, const FileRange& from) {
  const Path temp = siblingTempPath(path);
  auto file = File::open(temp, File::Mode::CreateNew);
  if (!file) return false;
  bool ok = copyRange(from, *file, 0) && file->flush() && file->close();
  if (ok) {
    keepPermissions(path, temp);
    ok = replaceFile(temp, path);
  }
  if (!ok) {
    file.reset();
    std::error_code ec;
    std::filesystem::remove(temp, ec);  // what is left of the new file; the old one stands
  }
  return ok;
}

namespace {

// What is left of a new file that will not be renamed over its old one.
void discardNewFile(std::optional<File>& file, const Path& temp) {
  file.reset();
  std::error_code ec;
  std::filesystem::remove(temp, ec);
}

}  // namespace

bool writeFilesAtomic(std::span<const FileImage> files) {
  struct NewFile {
    const FileImage* image;
    Path temp;
    std::optional<File> file;
  };
  bool all = true;
  std::vector<NewFile> written;
  written.reserve(files.size());
  for (const FileImage& image : files) {
    NewFile n{&image, siblingTempPath(image.path), std::nullopt};
    n.file = File::open(n.temp, File::Mode::CreateNew);
    if (!n.file || !n.file->writeAt(0, image.data)) {
      discardNewFile(n.file, n.temp);
      all = false;
      continue;
    }
    n.file->startFlush();
    written.push_back(std::move(n));
  }
  // Every new file is flushed before any of them is renamed over its old one: a stop at any
  // point leaves each file whole, old or new.
  for (NewFile& n : written) {
    if (n.file->flush() && n.file->close()) continue;
    discardNewFile(n.file, n.temp);
    all = false;
  }
  std::vector<Path> folders;
  for (NewFile& n : written) {
    if (!n.file) continue;
    keepPermissions(n.image->path, n.temp);
    if (!renameOver(n.temp, n.image->path)) {
      discardNewFile(n.file, n.temp);
      all = false;
      continue;
    }
    const Path folder = n.image->path.parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  for (const Path& folder : folders)
    if (!flushFolder(folder)) all = false;
  return all;
}

}  // namespace tw::fs
