#pragma once
// The picture decoder of the window programs and the command-line program: QImage from memory.
#include "packages/picture_decoder.h"

namespace tw {

class QtPictureDecoder : public PictureDecoder {
 public:
  std::optional<PictureInfo> decode(ByteSpan bytes) const override;
};

}  // namespace tw
