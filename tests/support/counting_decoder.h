#pragma once
// The decoder every program reads pictures with, counting how it was asked: a full decode, or
// the header of a picture it accepted before. A test can then tell what a read looked at.
#include "packages/stb_picture_decoder.h"

namespace tw::test {

struct CountingDecoder : PictureDecoder {
  StbPictureDecoder stb;
  mutable int decodes = 0;
  mutable int headers = 0;
  std::optional<PictureInfo> decode(ByteSpan bytes) const override {
    ++decodes;
    return stb.decode(bytes);
  }
  std::optional<PictureInfo> infoOfChecked(ByteSpan bytes) const override {
    ++headers;
    return stb.infoOfChecked(bytes);
  }
  int asked() const { return decodes + headers; }
};

}  // namespace tw::test
