// The copies between files that both systems share: a range of one file into another, through a
// buffer that is allocated once per thread and reused, so moving hundreds of megabytes costs
// one megabyte of memory.
#include <algorithm>
#include <memory>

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

}  // namespace tw::fs
