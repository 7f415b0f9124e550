/*
 * Decodes a picture held in memory with Qt's image reader and reports its format and pixel size;
 * the pixels themselves are discarded.
 */
#include "ui/qt_picture_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace tw {

namespace {

PictureFormat formatFromQt(const QByteArray& name) {
  if (name == "bmp") return PictureFormat::Bmp;
  if (name == "gif") return PictureFormat::Gif;
  if (name == "jpeg" || name == "jpg") return PictureFormat::Jpeg;
  if (name == "png") return PictureFormat::Png;
  if (name == "ico" || name == "cur") return PictureFormat::Icon;
  return PictureFormat::Unknown;
}

}  // namespace

std::optional<PictureInfo> QtPictureDecoder::decode(ByteSpan bytes) const {
  if (bytes.empty()) return std::nullopt;
  // fromRawData does not copy: bytes must stay valid while buffer and reader use them, which here
  // is until the return.
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The format is asked for before read() moves the device on.
  QByteArray format = reader.format();
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return PictureInfo{formatFromQt(format), image.width(), image.height()};
}

}  // namespace tw
