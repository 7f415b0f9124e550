#pragma once
// The picture decoder of every program (the windows, the command-line program, the tests):
// stb_image from memory, without a toolkit. BMP, GIF (its first frame), JPEG and PNG, and icon
// files (.ico, .cur) whose first image is a PNG or a device-independent bitmap. Anything else,
// and any picture whose data does not decode completely, is rejected.
#include <cstdint>
#include <optional>
#include <vector>

#include "packages/picture_decoder.h"

namespace tw {

// A decoded picture: width * height pixels of 4 bytes (red, green, blue, alpha), top row first.
struct DecodedPicture {
  PictureInfo info;
  std::vector<uint8_t> rgba;
};

class StbPictureDecoder : public PictureDecoder {
 public:
  std::optional<PictureInfo> decode(ByteSpan bytes) const override;
  // From the header alone (stb's, or the icon directory's and its first image's); in full where
  // the header does not read.
  std::optional<PictureInfo> infoOfChecked(ByteSpan bytes) const override;
  // The pixels, for a window to draw what was checked.
  std::optional<DecodedPicture> decodePixels(ByteSpan bytes) const;
};

}  // namespace tw
