#include "core/game/content_compare.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tw {

namespace {

// Hands out the source's bytes a window at a time; a range is read through a buffer of its own.
class WindowReader {
 public:
  WindowReader(const ContentSource& source, size_t window) : source_(source) {
    if (!source.range) return;
    file_ = fs::File::open(source.range->path, fs::File::Mode::Read).take();
    buffer_.resize(size_t(std::min<uint64_t>(window, source.range->length)));
  }
  // The next n bytes (n no more than the window), or nullopt when the read failed.
  std::optional<ByteSpan> next(size_t n) {
    const uint64_t at = done_;
    done_ += n;
    if (!source_.range) return source_.bytes.subspan(size_t(at), n);
    if (!file_) return std::nullopt;
    const std::span<uint8_t> into(buffer_.data(), n);
    if (!file_->readAt(source_.range->offset + at, into)) return std::nullopt;
    return ByteSpan(into.data(), into.size());
  }

 private:
  const ContentSource& source_;
  std::optional<fs::File> file_;
  BufferBytes buffer_;
  uint64_t done_ = 0;
};

}  // namespace

ContentSource contentOf(const CBinaryData& data) {
  ContentSource out;
  if (data.fileRange()) {
    out.range = data.fileRange();
    return out;
  }
  // Held in memory already: viewing it reads nothing.
  if (auto view = data.view()) out.bytes = *view;
  return out;
}

std::optional<bool> sameBytes(const ContentSource& a, const ContentSource& b, size_t window) {
  const uint64_t size = a.size();
  if (size != b.size()) return false;
  if (size == 0) return true;
  window = std::max<size_t>(window, 1);
  try {
    WindowReader left(a, window);
    WindowReader right(b, window);
    for (uint64_t done = 0; done < size;) {
      const size_t n = size_t(std::min<uint64_t>(window, size - done));
      const std::optional<ByteSpan> x = left.next(n);
      const std::optional<ByteSpan> y = right.next(n);
      if (!x || !y) return std::nullopt;
      if (std::memcmp(x->data(), y->data(), n) != 0) return false;
      done += n;
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return true;
}

}  // namespace tw
