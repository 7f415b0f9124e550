// Malformed packages: each one makes Load return false, changes nothing on disk, leaves no
// temporary file, keeps the previous record and allocates nothing near what its lengths claim.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "package_fixtures.h"
#include "packages/pkg_reader.h"
#include "packages/pkg_writer.h"
#include "packages/stb_picture_decoder.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

// The largest single allocation while tracking is on, to show that a lying length is refused
// before anything of that size is allocated.
namespace {
// Switched on just around the load being measured, so allocations by the test itself do not count.
// Atomic because operator new can be called from several threads.
std::atomic<bool> g_tracking{false};
std::atomic<size_t> g_largest{0};
std::atomic<size_t> g_failAbove{0};  // 0: never fail
}  // namespace

// GCC pairs the replaced operators below with the library's own when it inlines a delete (it does
// with mingw) and then sees malloc'd memory given to free through "operator delete": they are
// one pair here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the global operator for the whole test program, so with both switches off it must act
// as a plain malloc. Nothing in it may allocate through new, or it would call itself.
void* operator new(size_t size) {
  if (g_tracking.load(std::memory_order_relaxed)) {
    size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange puts the current maximum into seen, so the loop ends as soon as another
    // thread has stored a size at least as large.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
  }
  size_t failAbove = g_failAbove.load(std::memory_order_relaxed);
  if (failAbove != 0 && size > failAbove) throw std::bad_alloc();
  // malloc(0) may return null, which would be taken for a lack of memory, so a request for 0 bytes
  // asks for 1.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
// The sized form has to be replaced as well, so that memory from malloc goes back through free
// whichever form is called.
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace tw {
namespace {

using test::TempDir;

// Each mode reads only its own chunks, so a defect inside a chunk of the other mode's is not
// seen by it.
enum class Fails { Both, MetadataOnly, DataOnly };

struct Case {
  std::string name;
  Bytes bytes;
  Fails fails = Fails::Both;
};

// Takes the bytes by value, so the caller's good image stays whole for the next case. The offset
// must leave four bytes in the buffer.
Bytes withU32(Bytes b, size_t offset, uint32_t value) {
  storeU32le(b.data() + offset, value);
  return b;
}

Bytes withU16(Bytes b, size_t offset, uint16_t value) {
  storeU16le(b.data() + offset, value);
  return b;
}

// Builds the 16-byte header (tag, stream length, plain length, zero) in front of the stream. The
// plain length is taken as given, so a case can make it lie.
Bytes envelope(ByteSpan stream, uint32_t declaredPlain) {
  Bytes out{'S', 'T', 'I', 'C'};
  appendU32le(out, uint32_t(stream.size()));
  appendU32le(out, declaredPlain);
  appendU32le(out, 0);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

std::vector<Case> malformedCases() {
  CStadiumEntry record = test::sampleRecord();
  Bytes good = *writePackage(record, false);
  Bytes packed = *compressPackageImage(good);
  std::vector<test::ChunkInfo> chunks;
  EXPECT_TRUE(test::collectChunks(good, 0, good.size(), chunks));
  auto find = [&](const std::string& tag) {
    for (const auto& c : chunks)
      if (c.tag == tag) return c;
    // Records the failure and hands back some chunk, so that building the list can go on.
    ADD_FAILURE() << tag;
    return chunks[0];
  };

  std::vector<Case> cases;
  cases.push_back({"empty file", {}});
  cases.push_back({"shorter than a header", {'S', 'T', 'I', 'X', 0}});
  cases.push_back({"unknown form", withU32(Bytes{'S', 'T', 'I', 'Y', 0, 0, 0, 0}, 4, 0)});
  for (const auto& c : chunks) {
    // A cut at offset 0 would repeat the "empty file" case.
    if (c.header > 0)
      cases.push_back(
          {"truncated before " + c.tag, Bytes(good.begin(), good.begin() + long(c.header))});
    // Five bytes keep the four-byte tag and the first byte of the length.
    cases.push_back({"truncated inside the header of " + c.tag,
                     Bytes(good.begin(), good.begin() + long(c.header + 5))});
  }
  auto daen = find("DAEN");
  cases.push_back({"truncated inside a data entry",
                   Bytes(good.begin(), good.begin() + long(daen.header + 100))});
  cases.push_back({"negative root length", withU32(good, 4, 0xFFFFFFFF)});
  // As a signed number this is -8. Added to the 8 bytes of tag and length it makes 0, so a walk
  // that believed it would stay on the same chunk.
  cases.push_back({"negative STNF length", withU32(good, find("STNF").header + 4, 0xFFFFFFF8)});
  cases.push_back(
      {"negative DAEN length", withU32(good, daen.header + 4, 0x80000000), Fails::DataOnly});
  cases.push_back({"root length beyond the file", withU32(good, 4, 0x7FFFFFFF)});
  // Close to the largest signed 32-bit value, so adding an offset to it before comparing could
  // overflow.
  cases.push_back({"DAEN length beyond its parent", withU32(good, daen.header + 4, 0x7FFFFFF0),
                   Fails::DataOnly});
  cases.push_back({"PI80 length beyond its parent",
                   withU32(good, find("PI80").header + 4, 0x10000000), Fails::MetadataOnly});
  auto stnf = find("STNF");
  cases.push_back(
      {"string count past the chunk", withU16(good, stnf.header + 8, 30000), Fails::MetadataOnly});
  // 0xFFF0 is -16 as a signed 16-bit count and 65520 as an unsigned one.
  cases.push_back(
      {"negative string count", withU16(good, stnf.header + 8, 0xFFF0), Fails::MetadataOnly});
  cases.push_back({"script string count past the chunk",
                   withU16(good, find("SCFS").header + 8, 0x7FFF), Fails::MetadataOnly});
  cases.push_back({"VERS shorter than its field", withU32(good, find("VERS").header + 4, 2)});
  cases.push_back({"STNE shorter than its fields", withU32(good, find("STNE").header + 4, 8)});

  ByteSpan stream(packed.data() + 16, packed.size() - 16);
  cases.push_back({"envelope with absurd plain size", envelope(stream, 0x7FFFFFFF)});
  // Deflate cannot expand data by more than about 1032 to 1, so a factor of 1033 can be refused
  // before the plain buffer is allocated.
  cases.push_back(
      {"envelope with plain size over 1032 x L", envelope(stream, uint32_t(stream.size() * 1033))});
  // The stream unpacks to one byte more than the header declares.
  cases.push_back(
      {"envelope with too small plain size", envelope(stream, uint32_t(good.size() - 1))});
  cases.push_back({"envelope with negative plain size", envelope(stream, 0xFFFFFFFF)});
  cases.push_back(
      {"envelope longer than the file", withU32(packed, 4, uint32_t(stream.size() + 1))});
  cases.push_back({"envelope with negative length", withU32(packed, 4, 0xFFFFFFFF)});
  // Twelve bytes end just before the last header field.
  cases.push_back({"envelope header only", Bytes(packed.begin(), packed.begin() + 12)});
  Bytes damaged = packed;
  // The damage starts 24 bytes into the stream, behind the header, so the lengths still agree and
  // the fault has to be found while unpacking.
  for (size_t i = 40; i < 60 && i < damaged.size(); ++i) damaged[i] ^= 0x5A;
  cases.push_back({"damaged zlib stream", damaged});
  cases.push_back({"envelope inside an envelope", *compressPackageImage(packed)});
  // The envelope itself is sound, so the tree checks must also run on the unpacked image.
  cases.push_back(
      {"envelope holding a broken tree", *compressPackageImage(withU32(good, 4, 0x7FFFFFFF))});

  CStadiumEntry badPicture = test::sampleRecord();
  auto notImage = std::make_shared<StadiumPicture>();
  notImage->bytes = Bytes{'h', 'e', 'l', 'l', 'o'};
  badPicture.Picture = notImage;
  cases.push_back(
      {"picture that is not an image", *writePackage(badPicture, false), Fails::MetadataOnly});
  cases.push_back({"compressed, picture that is not an image", *writePackage(badPicture, true),
                   Fails::MetadataOnly});
  return cases;
}

std::vector<std::string> namesIn(const fs::Path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    out.push_back(e.path().filename().string());
  return out;
}

TEST(MalformedPackages, EachFailsAndChangesNothing) {
  StbPictureDecoder decoder;
  TempDir dir;
  ASSERT_TRUE(savePackage(dir / "good.sti", test::sampleRecord(), false));

  for (const Case& c : malformedCases()) {
    SCOPED_TRACE(c.name);
    auto path = dir / "bad.sti";
    ASSERT_TRUE(fs::writeFileAtomic(path, c.bytes));
    // The reader first loads a good package, so there is a record that a failed load could lose.
    CPkgReader reader(&decoder);
    ASSERT_TRUE(reader.Load(dir / "good.sti", PackageRead::Metadata));
    auto previous = reader.StadiumEntry;

    for (bool dataMode : {false, true}) {
      SCOPED_TRACE(dataMode ? "data mode" : "metadata mode");
      // With DataOnly the inner comparison is true, so it equals dataMode in data mode; with
      // MetadataOnly it is false and matches metadata mode.
      bool fails = c.fails == Fails::Both || (c.fails == Fails::DataOnly) == dataMode;
      if (!fails) continue;  // (a compressed file loaded successfully would be rewritten plain)
      // The maximum is reset before tracking starts, so one mode's result does not carry over into
      // the next.
      g_largest = 0;
      g_tracking = true;
      bool loaded = reader.Load(path, dataMode ? PackageRead::Data : PackageRead::Metadata);
      g_tracking = false;
      EXPECT_FALSE(loaded);
      EXPECT_EQ(reader.StadiumEntry, previous);
      // The limit is 1 MiB, far below claims such as 0x7FFFFFFF.
      EXPECT_LT(g_largest.load(), 1u << 20) << "largest allocation";
    }
    EXPECT_EQ(fs::readFile(path), c.bytes);
    auto names = namesIn(dir.path());
    // Directory order is not specified, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bad.sti", "good.sti"}));
  }
}

TEST(MalformedPackages, AllocationFailureIsAFalseResult) {
  TempDir dir;
  for (bool compressed : {false, true}) {
    auto path = dir / (compressed ? "c.sti" : "p.sti");
    ASSERT_TRUE(savePackage(path, test::sampleRecord(), compressed));
    auto before = fs::readFile(path);
    CPkgReader reader;
    g_failAbove = 4000;  // the 5000-byte data entry (and the plain image) cannot be allocated
    bool loaded = reader.Load(path, PackageRead::Data);
    // Lifted straight after the load, because the checks below allocate too and readFile would hit
    // the same limit.
    g_failAbove = 0;
    EXPECT_FALSE(loaded);
    // This reader had no record before, so a failed load must leave it without one.
    EXPECT_FALSE(reader.StadiumEntry);
    EXPECT_EQ(fs::readFile(path), before);
  }
}

}  // namespace
}  // namespace tw
