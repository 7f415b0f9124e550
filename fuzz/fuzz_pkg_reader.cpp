// The package reader in both modes on both forms. The first byte chooses: bit 0 data mode,
// bit 1 wrap the rest in the "STIC" envelope here (so the chunk walker is reached behind a real
// zlib stream), bit 2 let a compressed package be written back plain, bit 3 check pictures with a
// decoder that accepts only bitmaps. The rest is the package (or, without bit 1, the whole file).
#include <cstring>

#include "fuzz_support.h"
#include "packages/pkg_reader.h"
#include "packages/pkg_writer.h"

using namespace tw;

namespace {

class BitmapOnlyDecoder : public PictureDecoder {
 public:
  std::optional<PictureInfo> decode(ByteSpan bytes) const override {
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    return PictureInfo{PictureFormat::Bmp, int(bytes.size() % 97), 1};
  }
};

}  // namespace

TW_FUZZ_TARGET(pkg_reader) {
  fuzz::Input in(data, size);
  const uint8_t flags = in.u8();
  const bool dataMode = flags & 1, envelope = flags & 2, writeBack = flags & 4,
             withDecoder = flags & 8;
  Bytes file = in.restBytes();
  if (envelope) {
    auto wrapped = compressPackageImage(file);
    if (!wrapped) return 0;
    file = std::move(*wrapped);
  }
  auto path = fuzz::writeScratch("package.sti", file);

  static const BitmapOnlyDecoder decoder;
  // The whole read agrees with the two modes: it passes only when both do (and the file names a
  // stadium), and counts the data entries the data mode loads.
  {
    CPkgReader whole(withDecoder ? &decoder : nullptr), meta(withDecoder ? &decoder : nullptr),
        payload;
    whole.writeBackPlain = meta.writeBackPlain = payload.writeBackPlain = false;
    const PackageCheck check = whole.loadWhole(path);
    const bool metaOk = meta.Load(path, PackageRead::Metadata),
               dataOk = payload.Load(path, PackageRead::Data);
    if (check.ok()) {
      TW_FUZZ_CHECK(metaOk && dataOk);
      TW_FUZZ_CHECK(check.dataEntries == payload.StadiumEntry->data->size());
    } else if (metaOk && dataOk) {
      TW_FUZZ_CHECK(check.fault == PackageFault::NoRecord);
    }
    TW_FUZZ_CHECK(fuzz::readScratch(path) == file);
  }
  int pumps = 0;
  CPkgReader reader(withDecoder ? &decoder : nullptr, [&pumps] { ++pumps; });
  reader.writeBackPlain = writeBack;
  const bool loaded = reader.Load(path, dataMode ? PackageRead::Data : PackageRead::Metadata);
  TW_FUZZ_CHECK(loaded == (reader.StadiumEntry != nullptr));
  const bool compressedFile = file.size() >= 4 && std::memcmp(file.data(), "STIC", 4) == 0;
  const Bytes after = fuzz::readScratch(path);
  if (!loaded || !compressedFile || !writeBack) {
    TW_FUZZ_CHECK(after == file);  // a failed or plain load never changes the file
  } else if (envelope) {
    TW_FUZZ_CHECK(after == in.restBytes());  // written back as the plain image it wraps
  }
  if (!loaded) return 0;
  const CStadiumEntry& record = *reader.StadiumEntry;
  if (dataMode) {
    TW_FUZZ_CHECK(record.Script.empty() && record.Name.empty() && !record.Picture);
  } else {
    TW_FUZZ_CHECK(record.data && record.data->empty());
  }
  // What was read is written again and reads back the same.
  auto rewritten = writePackage(record, false);
  TW_FUZZ_CHECK(rewritten.has_value());
  CPkgReader again;
  again.writeBackPlain = false;
  TW_FUZZ_CHECK(again.Load(fuzz::writeScratch("again.sti", *rewritten),
                           dataMode ? PackageRead::Data : PackageRead::Metadata));
  const CStadiumEntry& copy = *again.StadiumEntry;
  TW_FUZZ_CHECK(copy.Name == record.Name && copy.Location == record.Location &&
                copy.Copyright == record.Copyright && copy.Replaces == record.Replaces &&
                copy.UniqueD1 == record.UniqueD1 && copy.UniqueD2 == record.UniqueD2 &&
                copy.ReqVersion == record.ReqVersion && copy.HasExtended == record.HasExtended &&
                copy.Capacity == record.Capacity && copy.yearbuilt == record.yearbuilt &&
                copy.HomeTeamId == record.HomeTeamId);
  TW_FUZZ_CHECK(!copy.Picture == !record.Picture && !copy.PictureBig == !record.PictureBig);
  if (copy.Picture) TW_FUZZ_CHECK(copy.Picture->bytes == record.Picture->bytes);
  if (copy.PictureBig) TW_FUZZ_CHECK(copy.PictureBig->bytes == record.PictureBig->bytes);
  TW_FUZZ_CHECK(copy.Script.size() == record.Script.size());
  for (size_t i = 0; i < copy.Script.size(); ++i)
    TW_FUZZ_CHECK(copy.Script[i]->sameFields(*record.Script[i]));
  TW_FUZZ_CHECK(copy.data->size() == record.data->size());
  for (size_t i = 0; i < copy.data->size(); ++i)
    TW_FUZZ_CHECK((*copy.data)[i]->GetData() == (*record.data)[i]->GetData());
  return 0;
}
