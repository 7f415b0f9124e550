#pragma once
// Decodes a package's preview picture from memory. The core keeps the picture's bytes; the host
// (the windows, the command-line program) supplies a decoder. No temporary file is involved.
#include <optional>
#include <string_view>

#include "platform/byte_reader.h"

namespace tw {

enum class PictureFormat { Unknown, Bmp, Gif, Jpeg, Png, Icon, Metafile };

std::string_view pictureFormatName(PictureFormat format);  // "bmp", "gif", "jpeg", ...

struct PictureInfo {
  PictureFormat format = PictureFormat::Unknown;
  int width = 0;
  int height = 0;
  bool operator==(const PictureInfo&) const = default;
};

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // The picture's format and size, or nullopt when the bytes are not a picture it can load.
  virtual std::optional<PictureInfo> decode(ByteSpan bytes) const = 0;
  // The format and size of bytes that decode() already accepted, unchanged since: a decoder that
  // can read them from the picture's header does so without decoding the pixels. The answer is
  // the one decode() gives. What the header does not tell is decoded in full.
  virtual std::optional<PictureInfo> infoOfChecked(ByteSpan bytes) const { return decode(bytes); }
};

}  // namespace tw
