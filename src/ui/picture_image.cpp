#include "ui/picture_image.h"

#include "packages/stb_picture_decoder.h"

namespace tw {

QImage toQImage(const PictureRef& picture) {
  // A library record's pictures are read from the package file now, when they are drawn.
  const Bytes bytes = pictureBytes(picture);
  if (bytes.empty()) return {};
  auto decoded = StbPictureDecoder().decodePixels(bytes);
  if (!decoded) return {};
  const auto& info = decoded->info;
  // QImage wraps the pixels without owning them; copy() detaches before they go.
  return QImage(decoded->rgba.data(), info.width, info.height, qsizetype(info.width) * 4,
                QImage::Format_RGBA8888)
      .copy();
}

}  // namespace tw
