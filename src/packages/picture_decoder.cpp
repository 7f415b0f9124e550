/*
 * Turns a picture format into a fixed name; the views refer to string literals, so they stay valid
 * for the whole run.
 */
#include "packages/picture_decoder.h"

namespace tw {

std::string_view pictureFormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::Bmp:
      return "bmp";
    case PictureFormat::Gif:
      return "gif";
    case PictureFormat::Jpeg:
      return "jpeg";
    case PictureFormat::Png:
      return "png";
    case PictureFormat::Icon:
      return "icon";
    case PictureFormat::Metafile:
      return "metafile";
    // Shares the final return with any value outside the enumeration.
    case PictureFormat::Unknown:
      break;
  }
  return "unknown";
}

}  // namespace tw
