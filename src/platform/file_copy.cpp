// The copies between files that both systems share: a range of one file into another, through a
// buffer that is allocated once per thread and reused, so moving hundreds of megabytes costs
// one megabyte of memory.
#include <algorithm>
#include <cerrno>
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

Status copyThroughBuffer(File& source, uint64_t sourceOffset, File& to, uint64_t offset,
                         uint64_t length) {
  const std::span<uint8_t> buffer = copyPieceBuffer();
  for (uint64_t done = 0; done < length;) {
    const size_t n = size_t(std::min<uint64_t>(buffer.size(), length - done));
    const std::span<uint8_t> piece = buffer.first(n);
    if (Status read = source.readAt(sourceOffset + done, piece); !read) return read;
    if (Status written = to.writeAt(offset + done, piece); !written) return written;
    done += n;
  }
  return {};
}

Status readThroughBuffer(File& source, uint64_t offset, uint64_t length) {
  const std::span<uint8_t> buffer = copyPieceBuffer();
  for (uint64_t done = 0; done < length;) {
    const size_t n = size_t(std::min<uint64_t>(buffer.size(), length - done));
    if (Status read = source.readAt(offset + done, buffer.first(n)); !read) return read;
    done += n;
  }
  return {};
}

Status copyRange(const FileRange& from, File& to, uint64_t offset) {
  if (from.length == 0) return {};
  auto source = File::open(from.path, File::Mode::Read);
  if (!source) return source.error();
  const auto size = source->size();
  // A range beyond the file's end: the file is not what its index says (cut short).
  if (!size || from.offset > *size || from.length > *size - from.offset)
    return Error{"read", from.path, 0};
  return to.copyFrom(*source, from.offset, offset, from.length);
}

Status readRange(const FileRange& from, std::span<uint8_t> out) {
  if (out.size() != from.length) return Error{"read", from.path, EINVAL};
  if (out.empty()) return {};
  auto source = File::open(from.path, File::Mode::Read);
  if (!source) return source.error();
  return source->readAt(from.offset, out);
}

}  // namespace tw::fs
