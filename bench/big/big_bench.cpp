// BIG archive benchmarks. Each measures an archive operation next to a baseline measured in the
// same run, and reports the ratio. Files live in the system temporary folder and are deleted.
//   OpenBig_20000Entries      vs reading the same file whole
//   Replace100x1MB_In500MB    vs the system copying the same 100 MB (both flushed to disk)
//   CloseWholeCompressed100MB vs compressing the same 100 MB image in memory
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "archives/big.h"
#include "archives/big_builder.h"
#include "codec/codec.h"
#include "platform/file_io.h"

namespace tw {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The process id keeps two runs started at the same time from sharing files. Within one run the
// same name gives the same path.
stdfs::path benchPath(const std::string& name) {
  return stdfs::temp_directory_path() / ("tw-bigbench-" + std::to_string(::getpid()) + "-" + name);
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Deterministic filler: the same n, seed and mode give the same bytes. The phrase has 25
// characters, so % 25 never reaches its terminating null. Its position moves on one letter every
// three bytes, plus a jitter of 0 to 15 from the top four bits of x. The other mode takes bits 16
// to 23 of x as noise.
Bytes content(size_t n, uint32_t seed, bool compressible) {
  Bytes b(n);
  // Wraps modulo 2^32 by design. Neighbouring seeds start far apart, and seed 0 still starts at 1.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = compressible ? uint8_t("stadium grass seats roof "[(i / 3 + (x >> 28)) % 25])
                        : uint8_t(x >> 16);
  }
  if (n >= 2) b[0] = 'D';
  return b;
}

// A plain archive of count entries of entrySize bytes, written without holding it in memory.
void writeLargeArchive(const stdfs::path& path, size_t count, size_t entrySize) {
  std::vector<std::string> names;
  // Starts after the 16 header bytes: the magic and three 32-bit fields. Each entry adds offset,
  // size, name and a null; part_0 has a 35-character name, so it takes 8 + 35 + 1 = 44 bytes.
  uint64_t indexEnd = 16;
  for (size_t i = 0; i < count; ++i) {
    names.push_back("data\\sceneassets\\stadium\\part_" + std::to_string(i) + ".rx2");
    indexEnd += 8 + names.back().size() + 1;
  }
  const uint64_t first = alignBigOffset(int64_t(indexEnd));
  const uint64_t stride = alignBigOffset(int64_t(entrySize));
  // The last entry gets no padding, hence count - 1 strides plus one bare size. count must be at
  // least 1, and the total must fit the 32-bit header field; 500 entries of 1 MiB do.
  const uint64_t total = first + stride * (count - 1) + entrySize;
  Bytes head = {'B', 'I', 'G', 'F'};
  appendU32be(head, uint32_t(total));
  appendU32be(head, uint32_t(count));
  appendU32be(head, uint32_t(indexEnd));
  for (size_t i = 0; i < count; ++i) {
    appendU32be(head, uint32_t(first + stride * i));
    appendU32be(head, uint32_t(entrySize));
    head.insert(head.end(), names[i].begin(), names[i].end());
    head.push_back(0);
  }
  auto file = fs::File::open(path, fs::File::Mode::Create);
  (void)file->writeAt(0, head);
  // One buffer serves all entries, so memory use is the index plus a single entry, whatever the
  // count.
  const Bytes data = content(entrySize, 1, false);
  for (size_t i = 0; i < count; ++i) (void)file->writeAt(first + stride * i, data);
  (void)file->flush();
}

// Entries of 64 bytes against roughly 48 bytes of index each make the index a large part of the
// file. The name looked up is the last one written.
void BM_OpenBig_20000Entries(benchmark::State& state) {
  const auto path = benchPath("open.big");
  writeLargeArchive(path, 20000, 64);
  double openTime = 0, readTime = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      // Declared in an inner scope so that its destructor also runs before t1 and counts towards
      // the open time.
      CBig big;
      if (!big.OpenBig(path)) state.SkipWithError("open failed");
      benchmark::DoNotOptimize(big.EntryByName("data\\sceneassets\\stadium\\part_19999.rx2"));
      if (!big.CloseBig()) state.SkipWithError("close failed");
    }
    auto t1 = Clock::now();
    auto whole = fs::readFile(path);
    benchmark::DoNotOptimize(whole->data());
    auto t2 = Clock::now();
    openTime += seconds(t1 - t0);
    readTime += seconds(t2 - t1);
  }
  state.counters["open_ms"] = 1000 * openTime / double(state.iterations());
  state.counters["read_whole_ms"] = 1000 * readTime / double(state.iterations());
  // A ratio of the sums, so the iteration count cancels out and longer rounds weigh more.
  state.counters["ratio"] = openTime / readTime;
  stdfs::remove(path);
}

void BM_Replace100x1MB_In500MB(benchmark::State& state) {
  const size_t mb = 1024 * 1024;
  const auto path = benchPath("replace.big");
  const auto source = benchPath("copy-src.bin");
  const auto target = benchPath("copy-dst.bin");
  const auto target2 = benchPath("copy-dst2.bin");
  writeLargeArchive(path, 500, mb);
  {
    auto src = fs::File::open(source, fs::File::Mode::Create);
    const Bytes chunk = content(mb, 3, false);
    for (size_t i = 0; i < 100; ++i) (void)src->writeAt(i * mb, chunk);
    (void)src->flush();
  }
  const Bytes replacement = content(mb, 2, false);
  double replaceTime = 0, copyTime = 0, copy200Time = 0, closeTime = 0;
  size_t round = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto tSet = t0;
    {
      CBig big;
      if (!big.OpenBig(path)) state.SkipWithError("open failed");
      for (size_t i = 0; i < 100; ++i) {
        // Every fifth entry, shifted by one each round: round 0 takes 0, 5, ... 495, round 1 takes
        // 1, 6, ... 496. Each round touches 100 distinct entries, and none is replaced twice
        // before round 5.
        const std::string name =
            "data\\sceneassets\\stadium\\part_" + std::to_string((i * 5 + round) % 500) + ".rx2";
        if (big.SetData(name, replacement) != BigSetResult::Written) state.SkipWithError("set");
      }
      // Splits the replacement time: before this point the open and the SetData calls, after it
      // the close and the destructor.
      tSet = Clock::now();
      if (!big.CloseBig()) state.SkipWithError("close failed");
    }
    auto t1 = Clock::now();
    closeTime += seconds(t1 - tSet);
    // copy_file does not wait for the disk, so the target is reopened and flushed before t2 is
    // taken.
    stdfs::copy_file(source, target, stdfs::copy_options::overwrite_existing);
    {
      auto dst = fs::File::open(target, fs::File::Mode::ReadWrite);
      (void)dst->flush();
    }
    auto t2 = Clock::now();
    // The replacement writes 200 MB (the new data, and zeros over the entries' old places):
    // the system copying 200 MB, for scale.
    for (const auto& to : {target, target2}) {
      stdfs::copy_file(source, to, stdfs::copy_options::overwrite_existing);
      auto dst = fs::File::open(to, fs::File::Mode::ReadWrite);
      (void)dst->flush();
    }
    auto t3 = Clock::now();
    replaceTime += seconds(t1 - t0);
    copyTime += seconds(t2 - t1);
    copy200Time += seconds(t3 - t2);
    ++round;
  }
  state.counters["replace_ms"] = 1000 * replaceTime / double(state.iterations());
  state.counters["of_which_close_ms"] = 1000 * closeTime / double(state.iterations());
  state.counters["os_copy_ms"] = 1000 * copyTime / double(state.iterations());
  state.counters["ratio"] = replaceTime / copyTime;
  state.counters["ratio_to_200MB_copy"] = replaceTime / copy200Time;
  stdfs::remove(path);
  stdfs::remove(source);
  stdfs::remove(target);
  stdfs::remove(target2);
}

void BM_CloseWholeCompressed100MB(benchmark::State& state) {
  const auto path = benchPath("whole.big");
  std::vector<BigSourceEntry> entries;
  // Every fourth entry is noise, the other 750 are compressible. Using the index as seed varies
  // the content between entries.
  for (size_t i = 0; i < 1000; ++i)
    entries.push_back({"data\\fe\\art_" + std::to_string(i) + ".fsh",
                       content(100 * 1024, uint32_t(i), i % 4 != 0), false});
  const Bytes image = buildBigImage(entries);
  const Bytes packed = codec::compress(image);
  double closeTime = 0, compressTime = 0;
  for (auto _ : state) {
    // The close rewrites the file, so each iteration first puts the original packed image back,
    // untimed.
    state.PauseTiming();
    (void)fs::writeFileAtomic(path, packed);
    CBig big;
    if (!big.OpenBig(path)) state.SkipWithError("open failed");
    // Set before t0, so only the close is measured. The new data has the old entry's size, which
    // keeps the comparison with compressing the unchanged image fair.
    big.SetData("data\\fe\\art_7.fsh", content(100 * 1024, 99, true));
    state.ResumeTiming();
    auto t0 = Clock::now();
    if (!big.CloseBig()) state.SkipWithError("close failed");
    auto t1 = Clock::now();
    Bytes again = codec::compress(image);
    // Keeps the compression from being dropped as unused. The destructor of big runs after t2,
    // outside both sums.
    benchmark::DoNotOptimize(again.data());
    auto t2 = Clock::now();
    closeTime += seconds(t1 - t0);
    compressTime += seconds(t2 - t1);
  }
  state.counters["image_MB"] = double(image.size()) / (1024 * 1024);
  state.counters["close_ms"] = 1000 * closeTime / double(state.iterations());
  state.counters["compress_only_ms"] = 1000 * compressTime / double(state.iterations());
  state.counters["ratio"] = closeTime / compressTime;
  stdfs::remove(path);
}

// Fixed counts stop the library from calling a benchmark repeatedly to find a count, which would
// repeat the costly setup.
BENCHMARK(BM_OpenBig_20000Entries)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replace100x1MB_In500MB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseWholeCompressed100MB)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
