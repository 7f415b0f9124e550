#pragma once
// EnvelopeInflater: the plain image inside a package's "STIC" envelope, inflated in pieces as a
// reader asks for them. Nothing is inflated beyond the image size the envelope declares, and no
// more than one piece of the compressed stream and one of the image is held at a time, however
// large the image claims to be: a small file that inflates to gigabytes costs the reader only
// the pieces it walks through, and a stream that would run past its declared size is refused as
// soon as it does.
//
// A stream that ends before the declared size leaves the rest of the image as zero bytes, as
// the one-call inflation of the format always did.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/file_io.h"

namespace tw {

class EnvelopeInflater {
 public:
  // The envelope at the start of file (fileSize bytes long): nullopt when its sizes cannot be
  // true (negative, a stream longer than the file, an image larger than zlib can make of it).
  static std::optional<EnvelopeInflater> open(fs::File& file, uint64_t fileSize);

  EnvelopeInflater(EnvelopeInflater&&) noexcept;
  EnvelopeInflater& operator=(EnvelopeInflater&&) noexcept;
  ~EnvelopeInflater();

  // The image size the envelope declares.
  uint64_t plainSize() const { return plainSize_; }
  // How many bytes of the image were inflated so far.
  uint64_t produced() const { return produced_; }

  // Fills out with the next out.size() bytes of the image. False when they would pass the
  // declared size, the stream is damaged, or the file cannot be read.
  bool next(std::span<uint8_t> out);
  // Inflates and drops the next length bytes, as next does.
  bool skip(uint64_t length);
  // Inflates what is left of the image and checks that the stream ends within it: false when
  // it would give more than the declared size or is damaged.
  bool finish();

  // Every byte inflated from now on is also written to copy at its place in the image (the plain
  // form written beside the package). A failed write only ends the copying (copyFailed).
  void copyTo(fs::File* copy) { copy_ = copy; }
  bool copyFailed() const { return copyFailed_; }
  // Whether a read of the package file failed.
  bool readFailed() const { return readFailed_; }
  // Whether the stream turned out damaged: it stops early, does not inflate, or runs past the
  // declared size.
  bool damaged() const { return damaged_; }

 private:
  struct Stream;
  EnvelopeInflater(fs::File& file, uint64_t compressedSize, uint64_t plainSize);
  bool feed();
  bool damage();  // notes a damaged stream (unless a read failed); false

  fs::File* file_;
  uint64_t compressedSize_ = 0;
  uint64_t plainSize_ = 0;
  uint64_t consumed_ = 0;  // compressed bytes handed to zlib
  uint64_t produced_ = 0;
  bool ended_ = false;  // the stream has ended: the rest of the image is zero bytes
  bool readFailed_ = false;
  bool damaged_ = false;
  fs::File* copy_ = nullptr;
  bool copyFailed_ = false;
  std::unique_ptr<Stream> stream_;
};

}  // namespace tw
