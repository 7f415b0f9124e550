#pragma once
// CBinaryData: the complete contents of one file. Every piece of file data that moves through
// the program travels in one (package data entries, the game's files saved into a backup, what a
// script entry writes into the game). Buffers are shared by reference
// (std::shared_ptr<CBinaryData>); the bytes inside are owned by the buffer and handed in and
// out as copies, or filled in place by a reader through allocate.
//
// A buffer may instead stand for a range of a file that stays on the disk (setFileRange): an
// installation moves large content from file to file that way (File::copyFrom) and holds in
// memory only what must be compressed or decompressed. Such a buffer is read into memory the
// first time its bytes are asked for (view, GetData).
#include <cstddef>
#include <cstdint>
#include <ios>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/error.h"
#include "platform/file_io.h"

namespace tw {

namespace detail {
// Memory for whole-file buffers, which a reader overwrites at once: large blocks are mapped
// directly and marked for huge pages (a 200 MB file then costs a hundred page faults instead of
// fifty thousand), and new bytes are left uninitialised instead of zero-filled first.
void* allocateBuffer(size_t n);
void releaseBuffer(void* p, size_t n) noexcept;
}  // namespace detail

template <typename T>
struct BufferAllocator {
  using value_type = T;
  BufferAllocator() = default;
  template <typename U>
  BufferAllocator(const BufferAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(detail::allocateBuffer(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { detail::releaseBuffer(p, n * sizeof(T)); }
  // Default-initialises (leaves bytes as they are) where a plain vector would zero them.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const BufferAllocator<U>&) const noexcept {
    return true;
  }
};

using BufferBytes = std::vector<uint8_t, BufferAllocator<uint8_t>>;

class CBinaryData {
 public:
  CBinaryData() = default;
  explicit CBinaryData(const Bytes& bytes) : bytes_(bytes.begin(), bytes.end()) {}

  // Replaces the contents with a copy of bytes.
  void SetData(ByteSpan bytes) {
    range_.reset();
    bytes_.assign(bytes.begin(), bytes.end());
  }
  // Takes the bytes over (for tests and callers that hold a vector).
  void SetData(Bytes&& bytes) {
    range_.reset();
    bytes_.assign(bytes.begin(), bytes.end());
  }
  // Replaces the contents with the bytes of range, left on the disk until they are used. The
  // file must not change while the buffer is in use.
  void setFileRange(fs::FileRange range) {
    BufferBytes().swap(bytes_);
    range_ = std::move(range);
  }
  // The range the contents still lie in, when they have not been read into memory.
  const std::optional<fs::FileRange>& fileRange() const { return range_; }
  // Reads a range's bytes into memory (nothing to do for bytes already held). False when the
  // read failed; the buffer then still stands for its range.
  bool load() const;
  // Replaces the contents with n bytes of unspecified value and returns them to be filled in
  // place (a reader's target: no zero-fill, no copy afterwards). Throws std::bad_alloc.
  std::span<uint8_t> allocate(size_t n) {
    range_.reset();
    BufferBytes fresh;
    fresh.resize(n);
    bytes_.swap(fresh);
    return std::span<uint8_t>(bytes_.data(), bytes_.size());
  }
  // A copy of the contents, for callers that hold them in memory (tests, the sandbox). Throws
  // std::ios_base::failure when a range cannot be read: the program itself asks view.
  Bytes GetData() const {
    const std::optional<ByteSpan> contents = view();
    if (!contents) throw std::ios_base::failure("cannot read " + range_->path.string());
    return Bytes(contents->begin(), contents->end());
  }
  Bytes GetCopy() const { return GetData(); }
  // Number of bytes held (or standing in a range).
  int32_t size() const { return static_cast<int32_t>(range_ ? range_->length : bytes_.size()); }
  // A view of the contents without a copy; valid until the buffer changes. A range is read into
  // memory first: nullopt when that failed (the buffer then still stands for its range).
  std::optional<ByteSpan> view() const;

  // Writes the contents into file at offset; a range is copied from file to file.
  bool writeAt(fs::File& file, uint64_t offset) const;

  // Replaces the file with exactly the buffer's bytes: written beside it and renamed over, so a
  // failure never leaves a half-written file.
  Status WriteToFile(const fs::Path& path) const;

 private:
  // Mutable: reading a range's bytes in changes where they are kept, not what they are.
  mutable BufferBytes bytes_;
  mutable std::optional<fs::FileRange> range_;
};

using BinaryDataRef = std::shared_ptr<CBinaryData>;
// An ordered collection of shared buffers: a record's data entries, a backup's saved contents.
using DataCollection = std::vector<BinaryDataRef>;
using DataCollectionRef = std::shared_ptr<DataCollection>;

}  // namespace tw
