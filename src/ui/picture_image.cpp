#include "ui/picture_image.h"

#include "packages/stb_picture_decoder.h"

namespace tw {

QImage toQImage(const PictureRef& picture) {
  if (!picture || picture->bytes.empty()) return {};
  auto decoded = StbPictureDecoder().decodePixels(picture->bytes);
  if (!decoded) return {};
  const auto& info = decoded->info;
  // QImage wraps the pixels without owning them; copy() detaches before they go.
  return QImage(decoded->rgba.data(), info.width, info.height, info.width * 4,
                QImage::Format_RGBA8888)
      .copy();
}

}  // namespace tw
