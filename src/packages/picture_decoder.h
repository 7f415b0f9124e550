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
};

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // The picture's format and size, or nullopt when the bytes are not a picture it can load.
  virtual std::optional<PictureInfo> decode(ByteSpan bytes) const = 0;
};

}  // namespace tw
