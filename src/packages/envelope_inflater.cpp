#include "packages/envelope_inflater.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/byte_reader.h"

namespace tw {

namespace {

constexpr uint64_t kEnvelopeSize = 16;
// zlib cannot expand a stream by more than about 1032:1, so a declared plain size beyond that
// is a lie and is refused before anything is inflated.
constexpr uint64_t kMaxZlibRatio = 1032;
// The piece of the compressed stream read at a time, and the piece skip inflates into.
constexpr size_t kInputPiece = 64 << 10;
constexpr size_t kSkipPiece = 256 << 10;
// What one call of inflate is given to fill (zlib counts in 32 bits).
constexpr size_t kMaxInflateCall = size_t(1) << 30;

}  // namespace

struct EnvelopeInflater::Stream {
  z_stream z{};
  std::vector<uint8_t> input = std::vector<uint8_t>(kInputPiece);
  bool started = false;
  ~Stream() {
    if (started) inflateEnd(&z);
  }
};

std::optional<EnvelopeInflater> EnvelopeInflater::open(fs::File& file, uint64_t fileSize) {
  uint8_t head[kEnvelopeSize];
  if (fileSize < kEnvelopeSize || !file.readAt(0, head)) return std::nullopt;
  const int32_t compressedSize = static_cast<int32_t>(loadU32le(head + 4));
  const int32_t plainSize = static_cast<int32_t>(loadU32le(head + 8));
  if (compressedSize < 0 || plainSize < 0) return std::nullopt;
  if (uint64_t(compressedSize) > fileSize - kEnvelopeSize) return std::nullopt;
  if (uint64_t(plainSize) > kMaxZlibRatio * uint64_t(compressedSize)) return std::nullopt;
  EnvelopeInflater inflater(file, uint64_t(compressedSize), uint64_t(plainSize));
  if (inflateInit(&inflater.stream_->z) != Z_OK) return std::nullopt;
  inflater.stream_->started = true;
  return inflater;
}

EnvelopeInflater::EnvelopeInflater(fs::File& file, uint64_t compressedSize, uint64_t plainSize)
    : file_(&file),
      compressedSize_(compressedSize),
      plainSize_(plainSize),
      stream_(std::make_unique<Stream>()) {}

EnvelopeInflater::EnvelopeInflater(EnvelopeInflater&&) noexcept = default;
EnvelopeInflater& EnvelopeInflater::operator=(EnvelopeInflater&&) noexcept = default;
EnvelopeInflater::~EnvelopeInflater() = default;

bool EnvelopeInflater::feed() {
  if (consumed_ >= compressedSize_) return false;
  const size_t n = size_t(std::min<uint64_t>(kInputPiece, compressedSize_ - consumed_));
  std::span<uint8_t> piece(stream_->input.data(), n);
  if (!file_->readAt(kEnvelopeSize + consumed_, piece)) {
    readFailed_ = true;
    return false;
  }
  consumed_ += n;
  stream_->z.next_in = piece.data();
  stream_->z.avail_in = uInt(n);
  return true;
}

bool EnvelopeInflater::damage() {
  if (!readFailed_) damaged_ = true;
  return false;
}

bool EnvelopeInflater::next(std::span<uint8_t> out) {
  if (out.size() > plainSize_ - produced_) return false;
  z_stream& z = stream_->z;
  size_t done = 0;
  while (done < out.size() && !ended_) {
    if (z.avail_in == 0 && !feed()) return damage();  // the stream stops before its end
    const size_t ask = std::min(out.size() - done, kMaxInflateCall);
    z.next_out = out.data() + done;
    z.avail_out = uInt(ask);
    const int result = inflate(&z, Z_NO_FLUSH);
    done += ask - z.avail_out;
    if (result == Z_STREAM_END) {
      ended_ = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      return damage();
    }
  }
  if (done < out.size()) std::memset(out.data() + done, 0, out.size() - done);
  if (copy_ && !copyFailed_ && !out.empty() && !copy_->writeAt(produced_, out)) copyFailed_ = true;
  produced_ += out.size();
  return true;
}

bool EnvelopeInflater::skip(uint64_t length) {
  std::vector<uint8_t> piece(size_t(std::min<uint64_t>(kSkipPiece, length)));
  while (length > 0) {
    const size_t n = size_t(std::min<uint64_t>(piece.size(), length));
    if (!next(std::span<uint8_t>(piece.data(), n))) return false;
    length -= n;
  }
  return true;
}

bool EnvelopeInflater::finish() {
  if (!skip(plainSize_ - produced_)) return false;
  // The image is complete; the stream must end here without a byte more.
  z_stream& z = stream_->z;
  while (!ended_) {
    if (z.avail_in == 0 && !feed()) return damage();
    uint8_t beyond = 0;
    z.next_out = &beyond;
    z.avail_out = 1;
    const int result = inflate(&z, Z_NO_FLUSH);
    if (z.avail_out == 0) return damage();  // more than the envelope declares
    if (result == Z_STREAM_END) {
      ended_ = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      return damage();
    }
  }
  return true;
}

}  // namespace tw
