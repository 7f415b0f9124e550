#include "packages/stb_picture_decoder.h"

#include <stb/stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace tw {

namespace {

bool startsWith(ByteSpan bytes, std::initializer_list<uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The format from the first bytes: stb would also try formats without a signature (TGA), which
// the program has never accepted.
PictureFormat sniff(ByteSpan bytes) {
  if (startsWith(bytes, {'B', 'M'})) return PictureFormat::Bmp;
  if (startsWith(bytes, {'G', 'I', 'F', '8'})) return PictureFormat::Gif;
  if (startsWith(bytes, {0xFF, 0xD8, 0xFF})) return PictureFormat::Jpeg;
  if (startsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureFormat::Png;
  if (startsWith(bytes, {0, 0, 1, 0}) || startsWith(bytes, {0, 0, 2, 0}))
    return PictureFormat::Icon;
  return PictureFormat::Unknown;
}

uint16_t le16(ByteSpan b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}
uint32_t le32(ByteSpan b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t be32(ByteSpan b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
         uint32_t(b[at + 3]);
}

// stb_image does not check a PNG's chunk checksums, which every PNG reader that the program used
// before did: a damaged PNG must not load as a picture with wrong pixels. Every chunk up to IEND
// lies within the bytes and carries the CRC of its type and data.
bool pngChunksAreWhole(ByteSpan bytes) {
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const uint32_t length = be32(bytes, at);
    if (length > bytes.size() - at - 12) return false;
    const ByteSpan typeAndData = bytes.subspan(at + 4, size_t(length) + 4);
    const uint32_t crc = uint32_t(crc32(0L, typeAndData.data(), uInt(typeAndData.size())));
    if (crc != be32(bytes, at + 8 + length)) return false;
    if (std::equal(typeAndData.begin(), typeAndData.begin() + 4, "IEND")) return true;
    at += size_t(length) + 12;
  }
  return false;
}

// stb_image reads a bitmap whose pixel rows are cut short as if the rest were black; an
// uncompressed bitmap must hold all of its rows.
bool bitmapRowsArePresent(ByteSpan bytes) {
  if (bytes.size() < 14 + 16) return false;
  const uint32_t pixelOffset = le32(bytes, 10);
  if (le32(bytes, 14) < 40 || bytes.size() < 14 + 40) return true;  // old headers: stb checks
  const int64_t width = int32_t(le32(bytes, 18));
  const int64_t height = int32_t(le32(bytes, 22));
  const uint16_t bitCount = le16(bytes, 28);
  const uint32_t compression = le32(bytes, 30);
  if (compression != 0) return true;  // run-length data has no fixed size
  const uint64_t stride = (uint64_t(width < 0 ? -width : width) * bitCount + 31) / 32 * 4;
  const uint64_t rows = uint64_t(height < 0 ? -height : height);
  return uint64_t(pixelOffset) + stride * rows <= bytes.size();
}

// The most pixels a preview may have: a header that claims more is refused before any pixel
// memory is asked for (16384 by 16384, stb's limit for each side, would be a gigabyte).
constexpr int64_t kMaxPreviewPixels = int64_t(4096) * 4096;

std::optional<DecodedPicture> decodeWithStb(ByteSpan bytes, PictureFormat format) {
  if (bytes.size() > size_t(std::numeric_limits<int>::max())) return std::nullopt;
  if (sniff(bytes) == PictureFormat::Png && !pngChunksAreWhole(bytes)) return std::nullopt;
  if (sniff(bytes) == PictureFormat::Bmp && !bitmapRowsArePresent(bytes)) return std::nullopt;
  int width = 0, height = 0, channels = 0;
  // Where the header does not read, the decode below says why; a top-down bitmap gives a
  // negative height here.
  if (stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels) &&
      std::abs(int64_t(width)) * std::abs(int64_t(height)) > kMaxPreviewPixels)
    return std::nullopt;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4),
      stbi_image_free);
  if (!pixels || width <= 0 || height <= 0) return std::nullopt;
  DecodedPicture picture{{format, width, height}, {}};
  picture.rgba.assign(pixels.get(), pixels.get() + size_t(width) * size_t(height) * 4);
  return picture;
}

// An icon's bitmap is a BITMAPINFOHEADER, a palette, the colour rows and a 1-bit transparency
// mask, both bottom-up, with the height counting both. Given a file header and the colour
// height, stb reads the colours; the mask then clears the alpha of transparent pixels.
std::optional<DecodedPicture> decodeIconBitmap(ByteSpan dib) {
  if (dib.size() < 40) return std::nullopt;
  const uint32_t headerSize = le32(dib, 0);
  const int32_t width = int32_t(le32(dib, 4));
  const int32_t doubledHeight = int32_t(le32(dib, 8));
  const uint16_t bitCount = le16(dib, 14);
  const uint32_t colorsUsed = le32(dib, 32);
  if (headerSize < 40 || headerSize > dib.size() || width <= 0 || width > 256 ||
      doubledHeight <= 0 || doubledHeight > 512 || doubledHeight % 2 != 0)
    return std::nullopt;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
    return std::nullopt;
  const int32_t height = doubledHeight / 2;
  const uint64_t paletteCount = colorsUsed != 0 ? colorsUsed : (bitCount <= 8 ? 1u << bitCount : 0);
  if (paletteCount > 256) return std::nullopt;
  const uint64_t colorOffset = headerSize + paletteCount * 4;
  const uint64_t colorStride = (uint64_t(width) * bitCount + 31) / 32 * 4;
  const uint64_t maskOffset = colorOffset + colorStride * uint64_t(height);
  const uint64_t maskStride = (uint64_t(width) + 31) / 32 * 4;
  if (maskOffset > dib.size()) return std::nullopt;
  const bool hasMask = maskOffset + maskStride * uint64_t(height) <= dib.size();

  std::vector<uint8_t> file(14 + size_t(maskOffset));
  file[0] = 'B';
  file[1] = 'M';
  put32(file, 2, uint32_t(file.size()));
  put32(file, 10, uint32_t(14 + colorOffset));
  std::memcpy(file.data() + 14, dib.data(), size_t(maskOffset));
  put32(file, 14 + 8, uint32_t(height));
  auto picture = decodeWithStb(file, PictureFormat::Icon);
  if (!picture) return std::nullopt;
  // A 32-bit image carries its own alpha; older ones take it from the mask.
  if (bitCount != 32 && hasMask) {
    for (int32_t y = 0; y < height; ++y) {
      const size_t row = size_t(maskOffset + maskStride * uint64_t(height - 1 - y));
      for (int32_t x = 0; x < width; ++x) {
        const bool transparent = (dib[row + size_t(x) / 8] >> (7 - x % 8)) & 1;
        if (transparent) picture->rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] = 0;
      }
    }
  }
  return picture;
}

// An icon file is a directory of images; the first one is shown, as the windows always did.
// Its bytes, when the directory's first entry lies within the file.
std::optional<ByteSpan> firstIconImage(ByteSpan bytes) {
  if (bytes.size() < 6 + 16 || le16(bytes, 4) == 0) return std::nullopt;
  const uint32_t size = le32(bytes, 6 + 8);
  const uint32_t offset = le32(bytes, 6 + 12);
  if (offset > bytes.size() || size > bytes.size() - offset || size == 0) return std::nullopt;
  return bytes.subspan(offset, size);
}

std::optional<DecodedPicture> decodeIcon(ByteSpan bytes) {
  const std::optional<ByteSpan> first = firstIconImage(bytes);
  if (!first) return std::nullopt;
  const ByteSpan image = *first;
  std::optional<DecodedPicture> picture;
  if (sniff(image) == PictureFormat::Png) {
    picture = decodeWithStb(image, PictureFormat::Icon);
  } else {
    picture = decodeIconBitmap(image);
  }
  if (picture) picture->info.format = PictureFormat::Icon;
  return picture;
}

std::optional<PictureInfo> sized(PictureFormat format, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() ||
      height > std::numeric_limits<int>::max())
    return std::nullopt;
  return PictureInfo{format, int(width), int(height)};
}

// The size in the header of a picture that decoded whole before, as stb's loader takes it from
// there; nullopt when the header does not read.
std::optional<PictureInfo> headerInfo(ByteSpan bytes, PictureFormat format) {
  switch (format) {
    case PictureFormat::Bmp: {
      // The old core header holds 16-bit sizes; the others 32-bit ones, a negative height
      // meaning rows stored top first.
      if (bytes.size() < 14 + 16) return std::nullopt;
      if (le32(bytes, 14) == 12) return sized(format, le16(bytes, 18), le16(bytes, 20));
      const int64_t height = int32_t(le32(bytes, 22));
      return sized(format, int32_t(le32(bytes, 18)), height < 0 ? -height : height);
    }
    case PictureFormat::Png:  // the first chunk is IHDR
      if (bytes.size() < 24 || !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR"))
        return std::nullopt;
      return sized(format, be32(bytes, 16), be32(bytes, 20));
    case PictureFormat::Gif:  // the logical screen, which stb gives as the picture's size
      if (bytes.size() < 10) return std::nullopt;
      return sized(format, le16(bytes, 6), le16(bytes, 8));
    case PictureFormat::Jpeg: {  // the frame header, after any number of other segments
      if (bytes.size() > size_t(std::numeric_limits<int>::max())) return std::nullopt;
      int width = 0, height = 0, channels = 0;
      if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels))
        return std::nullopt;
      return sized(format, width, height);
    }
    case PictureFormat::Icon:
    case PictureFormat::Metafile:
    case PictureFormat::Unknown:
      break;
  }
  return std::nullopt;
}

// An icon's size from its directory and first image, as decodeIcon finds them: a PNG's header,
// or a bitmap's width and half its height (the colour rows; the mask rows make the other half).
std::optional<PictureInfo> iconHeaderInfo(ByteSpan bytes) {
  const std::optional<ByteSpan> first = firstIconImage(bytes);
  if (!first) return std::nullopt;
  const ByteSpan image = *first;
  if (sniff(image) == PictureFormat::Png) {
    auto info = headerInfo(image, PictureFormat::Png);
    if (info) info->format = PictureFormat::Icon;
    return info;
  }
  if (image.size() < 40) return std::nullopt;
  const int32_t width = int32_t(le32(image, 4));
  const int32_t doubledHeight = int32_t(le32(image, 8));
  if (width <= 0 || width > 256 || doubledHeight <= 0 || doubledHeight > 512 ||
      doubledHeight % 2 != 0)
    return std::nullopt;
  return PictureInfo{PictureFormat::Icon, width, doubledHeight / 2};
}

}  // namespace

std::optional<DecodedPicture> StbPictureDecoder::decodePixels(ByteSpan bytes) const {
  const PictureFormat format = sniff(bytes);
  switch (format) {
    case PictureFormat::Bmp:
    case PictureFormat::Gif:
    case PictureFormat::Jpeg:
    case PictureFormat::Png:
      return decodeWithStb(bytes, format);
    case PictureFormat::Icon:
      return decodeIcon(bytes);
    case PictureFormat::Metafile:
    case PictureFormat::Unknown:
      break;
  }
  return std::nullopt;
}

std::optional<PictureInfo> StbPictureDecoder::decode(ByteSpan bytes) const {
  // Decoded completely, so that a picture with a sound header and a broken body is rejected.
  auto picture = decodePixels(bytes);
  if (!picture) return std::nullopt;
  return picture->info;
}

std::optional<PictureInfo> StbPictureDecoder::infoOfChecked(ByteSpan bytes) const {
  // The pixels were decoded and checked when the bytes were accepted; only the format and size
  // are asked for now, and a preview's pixels cost far more to decode than its header to read.
  const PictureFormat format = sniff(bytes);
  std::optional<PictureInfo> info;
  switch (format) {
    case PictureFormat::Bmp:
    case PictureFormat::Gif:
    case PictureFormat::Jpeg:
    case PictureFormat::Png:
      info = headerInfo(bytes, format);
      break;
    case PictureFormat::Icon:
      info = iconHeaderInfo(bytes);
      break;
    case PictureFormat::Metafile:
    case PictureFormat::Unknown:
      break;
  }
  return info ? info : decode(bytes);
}

}  // namespace tw
