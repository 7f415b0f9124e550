// A compressed package whose small stream inflates to hundreds of megabytes: reading it must cost
// a bounded window, not the image. Each read runs in a child process whose address space is
// capped a little above what the test process already uses.
#include <gtest/gtest.h>
#include <zlib.h>

// The cap is a POSIX process's: fork and setrlimit.
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "packages/pkg_reader.h"
#include "platform/byte_reader.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define TW_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_UNDER_ASAN 1
#endif
#endif

namespace tw {
namespace {

using test::TempDir;

constexpr uint64_t kMiB = uint64_t(1) << 20;
// The image: a record, one script entry and one data entry of this many zero bytes.
constexpr uint64_t kZeros = 640 * kMiB;
// What a read may take beyond the test process: far less than the image.
constexpr uint64_t kAllowance = 160 * kMiB;

void appendChunkHeader(Bytes& out, const char* tag, uint64_t length) {
  out.insert(out.end(), tag, tag + 4);
  appendU32le(out, uint32_t(length));
}

void appendText(Bytes& out, std::string_view text) {
  appendU16le(out, uint16_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// The plain image's bytes before the data entry's zeros.
Bytes imageHead(uint64_t zeros) {
  Bytes stnf;
  for (const char* text : {"Zero Bomb", "Nowhere", "", ""}) appendText(stnf, text);
  appendU32le(stnf, 4242);
  appendU32le(stnf, 7);
  Bytes scfl;
  appendText(scfl, "");
  appendText(scfl, "data\\zero.bin");
  appendU32le(scfl, 0);
  appendU32le(scfl, 0);
  Bytes body;
  appendChunkHeader(body, "STNF", stnf.size());
  body.insert(body.end(), stnf.begin(), stnf.end());
  appendChunkHeader(body, "SCRP", 8 + scfl.size());
  appendChunkHeader(body, "SCFL", scfl.size());
  body.insert(body.end(), scfl.begin(), scfl.end());
  appendChunkHeader(body, "DATA", 8 + zeros);
  appendChunkHeader(body, "DAEN", zeros);
  Bytes head;
  appendChunkHeader(head, "STIX", body.size() + zeros);
  head.insert(head.end(), body.begin(), body.end());
  return head;
}

// A "STIC" file whose stream inflates to the image above and trailing zero bytes after its root
// chunk; declaredDelta is added to the image size the envelope declares.
fs::Path writeZeroBomb(const fs::Path& path, uint64_t zeros, int64_t declaredDelta = 0,
                       uint64_t trailing = 0) {
  const Bytes head = imageHead(zeros);
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 1), Z_OK);
  Bytes stream;
  Bytes piece(1 << 20);
  const Bytes empty(4 << 20);
  auto pump = [&](const uint8_t* data, size_t n, int flush) {
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = uInt(n);
    do {
      z.next_out = piece.data();
      z.avail_out = uInt(piece.size());
      deflate(&z, flush);
      stream.insert(stream.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  pump(head.data(), head.size(), Z_NO_FLUSH);
  for (uint64_t left = zeros + trailing; left > 0;) {
    const size_t n = size_t(std::min<uint64_t>(left, empty.size()));
    pump(empty.data(), n, Z_NO_FLUSH);
    left -= n;
  }
  pump(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  Bytes file;
  file.insert(file.end(), {'S', 'T', 'I', 'C'});
  appendU32le(file, uint32_t(stream.size()));
  appendU32le(file, uint32_t(int64_t(head.size() + zeros + trailing) + declaredDelta));
  appendU32le(file, 0);
  file.insert(file.end(), stream.begin(), stream.end());
  EXPECT_TRUE(fs::writeFileAtomic(path, file));
  return path;
}

uint64_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

// Runs work in a child process that may use at most allowance bytes of address space more than
// this one; whether it returned true there.
bool withinAddressSpace(uint64_t allowance, const std::function<bool()>& work) {
  const uint64_t limit = addressSpaceInUse() + allowance;
  const pid_t child = fork();
  if (child == 0) {
    const rlimit cap{rlim_t(limit), rlim_t(limit)};
    setrlimit(RLIMIT_AS, &cap);
    _exit(work() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class EnvelopeBounds : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef TW_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space cap";
#endif
  }
  TempDir dir;
};

TEST_F(EnvelopeBounds, AnImageOfHundredsOfMegabytesIsReadThroughABoundedWindow) {
  const fs::Path bomb = writeZeroBomb(dir.path() / "bomb.sti", kZeros);
  const auto before = fs::readFile(bomb);
  ASSERT_TRUE(before);
  ASSERT_LT(before->size(), 4 * kMiB);
  EXPECT_TRUE(withinAddressSpace(kAllowance, [&] {
    CPkgReader reader;
    reader.writeBackPlain = false;
    return reader.Load(bomb, PackageRead::Metadata) && reader.StadiumEntry->Name == "Zero Bomb" &&
           reader.StadiumEntry->Script.size() == 1;
  })) << "the record of a package is read without holding its image";
  EXPECT_TRUE(withinAddressSpace(kAllowance, [&] {
    CPkgReader reader;
    reader.writeBackPlain = false;
    const PackageCheck check = reader.loadWhole(bomb);
    return check.ok() && check.dataEntries == 1;
  })) << "the whole check of a package inflates its data area piece by piece";
  EXPECT_EQ(fs::readFile(bomb), before) << "a package only looked at stays compressed";
}

// An envelope that declares less than its stream gives is refused as soon as the stream passes
// what it declared; one whose root chunk claims more than the declared image, at the root's
// header. Neither costs the image.
TEST_F(EnvelopeBounds, DeclaredSizesThatLieAreRefusedWithinTheWindow) {
  struct Case {
    const char* what;
    int64_t declaredDelta;
    uint64_t trailing;
    PackageFault fault;
  };
  const Case cases[] = {
      {"the stream gives more than declared", -1, 64 * kMiB, PackageFault::Envelope},
      {"the root chunk claims more than declared", -int64_t(kZeros / 2), 0,
       PackageFault::Structure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::Path bomb =
        writeZeroBomb(dir.path() / "lying.sti", kZeros, c.declaredDelta, c.trailing);
    EXPECT_TRUE(withinAddressSpace(kAllowance, [&] {
      CPkgReader reader;
      reader.writeBackPlain = false;
      return reader.loadWhole(bomb).fault == c.fault && !reader.Load(bomb, PackageRead::Metadata);
    }));
  }
}

}  // namespace
}  // namespace tw

#endif  // _WIN32
