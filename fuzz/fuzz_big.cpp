// OpenBig, GetData and SetData on any archive. Layout of an input: flags (bit 0: compress the
// image as a whole here, so the working-copy path is reached; bit 1: open read-only), the number
// of operations, per operation a kind, an entry number and a length, then the archive image.
// Whatever SetData reports written must read back, before and after the archive is closed.
#include <filesystem>
#include <map>
#include <system_error>

#include "archives/big.h"
#include "codec/codec.h"
#include "fuzz_support.h"

using namespace tw;
namespace sfs = std::filesystem;

namespace {

std::vector<sfs::path> folderFiles(const sfs::path& dir) {
  std::vector<sfs::path> files;
  std::error_code ec;
  for (const auto& e : sfs::directory_iterator(dir, ec)) files.push_back(e.path().filename());
  return files;
}

}  // namespace

TW_FUZZ_TARGET(big) {
  fuzz::Input in(data, size);
  const uint8_t flags = in.u8();
  const bool compressWhole = flags & 1;
  const auto access = (flags & 2) ? CBig::Access::ReadOnly : CBig::Access::ReadWrite;
  struct Op {
    uint8_t kind;
    uint16_t entry;
    uint16_t length;
  };
  std::vector<Op> ops(in.u8() % 17);
  for (auto& op : ops) op = {in.u8(), in.u16(), in.u16()};
  Bytes image = in.restBytes();
  if (compressWhole) image = codec::compress(image, codec::Level::Fast);

  const sfs::path dir = fuzz::scratchDir() / "big";
  std::error_code ec;
  sfs::remove_all(dir, ec);
  sfs::create_directories(dir);
  const sfs::path path = fuzz::writeScratch("big/archive.big", image);

  std::map<std::string, Bytes> written;
  {
    CBig big;
    if (!big.OpenBig(path, access)) {
      TW_FUZZ_CHECK(fuzz::readScratch(path) == image);
      TW_FUZZ_CHECK(folderFiles(dir).size() == 1);
      return 0;
    }
    const auto& entries = big.entries();
    for (const Op& op : ops) {
      std::string name =
          entries.empty() ? std::string("none") : entries[op.entry % entries.size()].Name;
      if (op.entry == 0xFFFF) name += "?";  // a name the archive does not hold
      switch (op.kind % 4) {
        case 0: {
          auto got = big.GetData(name);
          if (big.EntryByName(name) < 0) TW_FUZZ_CHECK(got && got->empty());
          break;
        }
        case 1: {
          Bytes content = fuzz::patternBytes(op.length % 3000, op.kind);
          if (op.kind & 0x80) content.resize(content.size() / 2);  // compressible half
          auto result = big.SetData(name, content);
          if (big.EntryByName(name) < 0) TW_FUZZ_CHECK(result == BigSetResult::NoSuchEntry);
          if (access == CBig::Access::ReadOnly) TW_FUZZ_CHECK(result != BigSetResult::Written);
          if (result == BigSetResult::Written)
            written[name] = std::move(content);
          else
            written.erase(name);
          break;
        }
        case 2:
          if (!entries.empty()) big.readEntry(int32_t(op.entry % entries.size()));
          break;
        default:
          if (!entries.empty()) big.isCompressed(int32_t(op.entry % entries.size()));
          break;
      }
      for (const auto& [n, content] : written) {
        auto got = big.GetData(n);
        TW_FUZZ_CHECK(got && *got == content);
      }
    }
    TW_FUZZ_CHECK(big.CloseBig());
  }
  // Only the archive remains: no working copy, no temporary file.
  TW_FUZZ_CHECK(folderFiles(dir).size() == 1);
  if (access == CBig::Access::ReadOnly) TW_FUZZ_CHECK(fuzz::readScratch(path) == image);

  CBig reopened;
  TW_FUZZ_CHECK(reopened.OpenBig(path, CBig::Access::ReadOnly));
  for (const auto& [n, content] : written) {
    auto got = reopened.GetData(n);
    TW_FUZZ_CHECK(got && *got == content);
  }
  return 0;
}
