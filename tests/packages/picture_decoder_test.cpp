// The picture decoder every program uses: which pictures load, with which format and size, and
// that anything else (wrong format, damaged data) is refused rather than half-decoded.
#include <gtest/gtest.h>

#include "package_fixtures.h"
#include "packages/stb_picture_decoder.h"

// stb's writer makes the JPEG fixture: the test needs a real one, and there is no JPEG in the
// package fixtures. Its functions stay private to this file.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#ifndef __clang__  // a warning of gcc only; clang refuses to silence what it does not know
#pragma GCC diagnostic ignored "-Wuseless-cast"
#endif
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace tw {
namespace {

void put16(Bytes& out, uint16_t v) {
  appendU16le(out, v);
}
void put32(Bytes& out, uint32_t v) {
  appendU32le(out, v);
}

// The smallest GIF: one white pixel.
Bytes makeGif() {
  return {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0,   0,
          0,   0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 1,    0,    0x3B};
}

Bytes iconHeader(uint8_t width, uint8_t height, uint16_t bitCount, uint32_t size) {
  Bytes out{0, 0, 1, 0, 1, 0, width, height, 0, 0};
  put16(out, 1);
  put16(out, bitCount);
  put32(out, size);
  put32(out, 22);  // the image follows the directory
  return out;
}

// An icon whose image is a 2 x 2 24-bit bitmap with a transparency mask that clears the
// bottom-left pixel.
Bytes makeBitmapIcon() {
  Bytes dib;
  put32(dib, 40);
  put32(dib, 2);
  put32(dib, 4);  // colour rows and mask rows
  put16(dib, 1);
  put16(dib, 24);
  for (int i = 0; i < 6; ++i) put32(dib, 0);
  for (int row = 0; row < 2; ++row) {  // bottom-up, 8 bytes per row
    for (int i = 0; i < 6; ++i) dib.push_back(uint8_t(0x40 + row * 0x40));
    dib.push_back(0);
    dib.push_back(0);
  }
  const uint8_t mask[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};  // bottom row first
  dib.insert(dib.end(), mask, mask + 8);
  Bytes out = iconHeader(2, 2, 24, uint32_t(dib.size()));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

Bytes makePngIcon() {
  Bytes png = test::makePng(16, 16);
  Bytes out = iconHeader(16, 16, 32, uint32_t(png.size()));
  out.insert(out.end(), png.begin(), png.end());
  return out;
}

// A baseline JPEG of width x height grey pixels, made by stb's writer.
Bytes makeJpeg(int width, int height) {
  const std::vector<uint8_t> pixels(size_t(width) * size_t(height), 0x80);
  Bytes out;
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<Bytes*>(context);
    const auto* from = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
  };
  EXPECT_TRUE(stbi_write_jpg_to_func(append, &out, width, height, 1, pixels.data(), 90));
  return out;
}

// The same bitmap stored top row first (a negative height).
Bytes makeTopDownBmp(int width, int height) {
  Bytes out = test::makeBmp(width, height);
  const uint32_t negative = uint32_t(-height);
  for (int i = 0; i < 4; ++i) out[22 + size_t(i)] = uint8_t(negative >> (8 * i));
  return out;
}

// A bitmap with the old 12-byte core header (16-bit sizes), 3 x 2 pixels of 24 bits.
Bytes makeCoreHeaderBmp() {
  Bytes out{'B', 'M'};
  put32(out, 14 + 12 + 2 * 12);
  put32(out, 0);
  put32(out, 14 + 12);
  put32(out, 12);
  put16(out, 3);
  put16(out, 2);
  put16(out, 1);
  put16(out, 24);
  for (int i = 0; i < 2 * 12; ++i) out.push_back(uint8_t(i * 9));
  return out;
}

struct Loads {
  const char* what;
  Bytes bytes;
  PictureFormat format;
  int width, height;
};

// One picture of every kind the decoder accepts.
std::vector<Loads> acceptedPictures() {
  return {
      {"bmp", test::makeBmp(4, 3), PictureFormat::Bmp, 4, 3},
      {"bmp stored top row first", makeTopDownBmp(5, 2), PictureFormat::Bmp, 5, 2},
      {"bmp with the old core header", makeCoreHeaderBmp(), PictureFormat::Bmp, 3, 2},
      {"png", test::makePng(16, 9), PictureFormat::Png, 16, 9},
      {"gif", makeGif(), PictureFormat::Gif, 1, 1},
      {"jpeg", makeJpeg(24, 10), PictureFormat::Jpeg, 24, 10},
      {"icon holding a bitmap", makeBitmapIcon(), PictureFormat::Icon, 2, 2},
      {"icon holding a png", makePngIcon(), PictureFormat::Icon, 16, 16},
  };
}

TEST(StbPictureDecoder, LoadsEveryFormatTheProgramAccepts) {
  StbPictureDecoder decoder;
  for (const Loads& c : acceptedPictures()) {
    SCOPED_TRACE(c.what);
    auto info = decoder.decode(c.bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, c.format);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
    auto pixels = decoder.decodePixels(c.bytes);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->rgba.size(), size_t(c.width) * size_t(c.height) * 4);
  }
}

// A picture accepted before (its package read whole with it decoded, unchanged since) has its
// format and size read from its header: the same answer as a full decode, for every format.
TEST(StbPictureDecoder, TheHeaderOfAnAcceptedPictureGivesWhatTheFullDecodeGives) {
  StbPictureDecoder decoder;
  for (const Loads& c : acceptedPictures()) {
    SCOPED_TRACE(c.what);
    const auto decoded = decoder.decode(c.bytes);
    const auto fromHeader = decoder.infoOfChecked(c.bytes);
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(fromHeader);
    EXPECT_EQ(fromHeader->format, decoded->format);
    EXPECT_EQ(fromHeader->width, decoded->width);
    EXPECT_EQ(fromHeader->height, decoded->height);
  }
}

TEST(StbPictureDecoder, IconMaskMakesPixelsTransparent) {
  auto pixels = StbPictureDecoder().decodePixels(makeBitmapIcon());
  ASSERT_TRUE(pixels);
  auto alpha = [&](int x, int y) { return pixels->rgba[size_t(y * 2 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 1), 0);  // bottom left, set in the mask
  EXPECT_EQ(alpha(1, 1), 255);
  EXPECT_EQ(alpha(0, 0), 255);
  EXPECT_EQ(pixels->rgba[0], 0x80);  // top row: the second row of the bottom-up data
}

TEST(StbPictureDecoder, RefusesWhatIsNotACompletePicture) {
  Bytes png = test::makePng(16, 9);
  Bytes truncatedPng(png.begin(), png.begin() + long(png.size() / 2));
  Bytes damagedPng = png;
  damagedPng[png.size() - 20] ^= 0xFF;  // inside the compressed pixels
  Bytes icon = makePngIcon();
  Bytes iconPastItsEnd = icon;
  iconPastItsEnd[18] = 0xF0;  // the image's offset points far beyond the file
  const Bytes bmp = test::makeBmp(4, 3);
  Bytes truncatedBmp(bmp.begin(), bmp.begin() + 60);
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"truncated png", truncatedPng},
      {"png with damaged pixels", damagedPng},
      {"truncated bmp", truncatedBmp},
      {"icon pointing past its end", iconPastItsEnd},
      {"placeable metafile", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
      {"targa, which has no signature",
       {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3}},
  };
  StbPictureDecoder decoder;
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(decoder.decode(bytes));
    EXPECT_FALSE(decoder.decodePixels(bytes));
  }
}

}  // namespace
}  // namespace tw
