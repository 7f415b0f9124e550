#pragma once
// CBinaryData: the complete contents of one file in memory. Every piece of file data that moves
// through the program travels in one (package data entries, the game's files saved into a
// backup, what a script entry writes into the game). Buffers are shared by reference
// (std::shared_ptr<CBinaryData>); the bytes inside are owned by the buffer and handed in and
// out as copies.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/file_io.h"
#include "platform/messenger.h"

namespace tw {

class CBinaryData {
 public:
  CBinaryData() = default;
  explicit CBinaryData(Bytes bytes) : bytes_(std::move(bytes)) {}

  // Replaces the contents with a copy of bytes.
  void SetData(ByteSpan bytes) { bytes_.assign(bytes.begin(), bytes.end()); }
  // Takes the bytes over without a copy (for the reader and tests).
  void SetData(Bytes&& bytes) { bytes_ = std::move(bytes); }
  // A copy of the contents.
  Bytes GetData() const { return bytes_; }
  Bytes GetCopy() const { return bytes_; }
  // Number of bytes held.
  int32_t Size() const { return static_cast<int32_t>(bytes_.size()); }
  // A view of the contents without a copy; valid until the buffer changes.
  ByteSpan View() const { return bytes_; }

  // Replaces the contents with the whole file. A file of zero bytes gives an empty buffer. On
  // failure (missing, unreadable, larger than 2 GiB - 1) shows "ERR_READFILE" with the path and
  // keeps the previous contents. Returns whether the read succeeded; callers may ignore it.
  bool ReadFromFile(const fs::Path& path, const Messenger& messenger);
  // Replaces the file with exactly the buffer's bytes: written beside it and renamed over, so a
  // failure never leaves a half-written file. On failure shows "ERR_WRITEFILE" with the path.
  bool WriteToFile(const fs::Path& path, const Messenger& messenger) const;

 private:
  Bytes bytes_;
};

using BinaryDataRef = std::shared_ptr<CBinaryData>;
// An ordered collection of shared buffers: a record's data entries, a backup's saved contents.
using DataCollection = std::vector<BinaryDataRef>;
using DataCollectionRef = std::shared_ptr<DataCollection>;

}  // namespace tw
