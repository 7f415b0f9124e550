#include "packages/binary_data.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <new>

namespace tw {

namespace detail {

namespace {
constexpr size_t kMapThreshold = size_t(4) << 20;
constexpr size_t kHugePage = size_t(2) << 20;
// Rounds up to whole 2 MiB pages: 5 MiB becomes 6 MiB.
size_t mappedLength(size_t n) {
  return (n + kHugePage - 1) / kHugePage * kHugePage;
}
}  // namespace

void* allocateBuffer(size_t n) {
  if (n < kMapThreshold) return ::operator new(n);
  const size_t length = mappedLength(n);
#ifdef _WIN32
  // Large pages on Windows need a privilege that ordinary users lack: plain committed pages.
  void* p = ::VirtualAlloc(nullptr, length, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!p) throw std::bad_alloc();
#else
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Only advice: where huge pages are off or unavailable the mapping works with small ones.
  ::madvise(p, length, MADV_HUGEPAGE);
#endif
  return p;
}

// n must be the size given to allocateBuffer: it decides again which of the two ways the block was
// obtained and, for munmap, how long the mapping is.
void releaseBuffer(void* p, size_t n) noexcept {
  if (!p) return;
  if (n < kMapThreshold) {
    ::operator delete(p);
    return;
  }
#ifdef _WIN32
  ::VirtualFree(p, 0, MEM_RELEASE);
#else
  ::munmap(p, mappedLength(n));
#endif
}

}  // namespace detail

bool CBinaryData::load() const {
  if (!range_) return true;
  try {
    BufferBytes bytes(static_cast<size_t>(range_->length));
    if (!fs::readRange(*range_, std::span<uint8_t>(bytes.data(), bytes.size()))) return false;
    bytes_ = std::move(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Dropped only once the bytes are in place: after a failed read the range is still there for
  // another try, and view takes the path for its exception from it.
  range_.reset();
  return true;
}

std::optional<ByteSpan> CBinaryData::view() const {
  if (!load()) return std::nullopt;
  return ByteSpan(bytes_.data(), bytes_.size());
}

bool CBinaryData::writeAt(fs::File& file, uint64_t offset) const {
  if (range_) return fs::copyRange(*range_, file, offset).ok();
  return bytes_.empty() || file.writeAt(offset, ByteSpan(bytes_.data(), bytes_.size()));
}

Status CBinaryData::WriteToFile(const fs::Path& path) const {
  const Status written = range_ ? fs::writeFileAtomicFrom(path, *range_)
                                : fs::writeFileAtomic(path, ByteSpan(bytes_.data(), bytes_.size()));
  if (written) return {};
  // Named by the file the caller asked for, with the cause of whichever step failed: the new file
  // written beside it is this layer's own business.
  return Error{"write", path, written.error().code};
}

}  // namespace tw
