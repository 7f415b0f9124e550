// Ratio and speed of the 10FB codec per level on a generated corpus, with memcpy and zlib
// level 6 measured in the same run as baselines. Argument 0..4 is one file, 5 the whole corpus.
// Compress MB/s counts input bytes; decompress MB/s counts output bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <stdexcept>

#include "codec/codec.h"
#include "corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tw::bench::corpus;
using tw::codec::Level;

// Must equal the number of corpus files. If a sixth file were added without raising this, its
// index 5 would still select the whole corpus.
constexpr int kAll = 5;

// The pointers stay valid for the whole run, because corpus() returns a vector that is built once
// and kept.
std::vector<const tw::bench::CorpusFile*> filesFor(int arg) {
  std::vector<const tw::bench::CorpusFile*> files;
  for (size_t i = 0; i < corpus().size(); ++i) {
    if (arg == kAll || static_cast<size_t>(arg) == i) files.push_back(&corpus()[i]);
  }
  return files;
}

void label(benchmark::State& state, int arg) {
  state.SetLabel(arg == kAll ? "all" : corpus()[static_cast<size_t>(arg)].name);
}

// The sizes are for one pass over the files, so the rate multiplies by the iterations and kIsRate
// divides by the measured time. For example, 12,000,000 bytes in 10 iterations over 2 seconds give
// 60 MB/s. original must not be zero.
void report(benchmark::State& state, size_t processed, size_t original, size_t packed) {
  state.counters["MB/s"] = benchmark::Counter(
      static_cast<double>(processed) / 1e6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(original);
}

// compressBound gives the worst case for this length, so compress2 cannot run out of room. It
// overwrites len with the size used, and out is cut to that.
Bytes zlibCompress(const Bytes& in) {
  uLongf len = compressBound(static_cast<uLong>(in.size()));
  Bytes out(len);
  if (compress2(out.data(), &len, in.data(), static_cast<uLong>(in.size()), 6) != Z_OK) {
    throw std::runtime_error("zlib compress failed");
  }
  out.resize(len);
  return out;
}

// Packs a file on the first request and keeps the result, so the decompression benchmarks can do
// their packing before the timed loop. A negative level means zlib. Inserting into a std::map does
// not move its values, so references handed out earlier stay valid.
const Bytes& packed(int level, size_t file) {
  static std::map<std::pair<int, size_t>, Bytes> cache;
  auto key = std::make_pair(level, file);
  auto it = cache.find(key);
  if (it == cache.end()) {
    const Bytes& in = corpus()[file].data;
    it = cache
             .emplace(key, level < 0 ? zlibCompress(in)
                                     : tw::codec::compress(in, static_cast<Level>(level)))
             .first;
  }
  return it->second;
}

void BM_Memcpy(benchmark::State& state) {
  const int arg = static_cast<int>(state.range(0));
  const auto files = filesFor(arg);
  size_t total = 0;
  for (auto* f : files) total += f->data.size();
  Bytes dst(total);
  for (auto _ : state) {
    size_t at = 0;
    for (auto* f : files) {
      std::memcpy(dst.data() + at, f->data.data(), f->data.size());
      at += f->data.size();
    }
    // Nothing reads dst, so without these two barriers the compiler could drop the copies.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  label(state, arg);
  report(state, total, total, total);
}

void BM_ZlibCompress(benchmark::State& state) {
  const int arg = static_cast<int>(state.range(0));
  // Both are set back to zero in each iteration, so after the loop they hold the bytes of one
  // pass, as report expects.
  size_t in = 0, out = 0;
  for (auto _ : state) {
    in = out = 0;
    for (auto* f : filesFor(arg)) {
      const Bytes z = zlibCompress(f->data);
      in += f->data.size();
      out += z.size();
    }
  }
  label(state, arg);
  report(state, in, in, out);
}

void BM_ZlibDecompress(benchmark::State& state) {
  const int arg = static_cast<int>(state.range(0));
  size_t in = 0, out = 0;
  // A zlib stream does not carry its plain length, so the original size is kept beside each block.
  std::vector<std::pair<const Bytes*, size_t>> work;
  for (size_t i = 0; i < corpus().size(); ++i) {
    if (arg == kAll || static_cast<size_t>(arg) == i)
      work.emplace_back(&packed(-1, i), corpus()[i].data.size());
  }
  for (auto _ : state) {
    in = out = 0;
    for (auto& [z, size] : work) {
      Bytes plain(size);
      // Goes in as the room in plain and comes back as the number of bytes written.
      uLongf len = static_cast<uLongf>(size);
      if (uncompress(plain.data(), &len, z->data(), static_cast<uLong>(z->size())) != Z_OK) {
        state.SkipWithError("zlib uncompress failed");
      }
      in += z->size();
      out += len;
    }
  }
  label(state, arg);
  report(state, out, out, in);
}

void BM_Compress(benchmark::State& state) {
  const Level level = static_cast<Level>(state.range(0));
  const int arg = static_cast<int>(state.range(1));
  size_t in = 0, out = 0;
  for (auto _ : state) {
    in = out = 0;
    for (auto* f : filesFor(arg)) {
      const Bytes z = tw::codec::compress(f->data, level);
      in += f->data.size();
      out += z.size();
    }
  }
  label(state, arg);
  report(state, in, in, out);
}

void BM_Decompress(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const int arg = static_cast<int>(state.range(1));
  std::vector<const Bytes*> work;
  for (size_t i = 0; i < corpus().size(); ++i) {
    // Taking the pointer here also makes packed() do the compression now, outside the timing.
    if (arg == kAll || static_cast<size_t>(arg) == i) work.push_back(&packed(level, i));
  }
  size_t in = 0, out = 0;
  for (auto _ : state) {
    in = out = 0;
    for (const Bytes* z : work) {
      auto plain = tw::codec::decompress(*z);
      if (!plain) {
        state.SkipWithError("decompress failed");
        // Leaves only this pass; SkipWithError makes the outer loop stop at its next check.
        break;
      }
      in += z->size();
      out += plain->size();
      benchmark::DoNotOptimize(plain->data());
    }
  }
  // Check the round trip once, outside the timing.
  for (size_t i = 0; i < corpus().size(); ++i) {
    if (arg != kAll && static_cast<size_t>(arg) != i) continue;
    // A failed decode is an empty optional, which compares unequal to the data, so this catches
    // both a refused block and wrong bytes.
    if (tw::codec::decompress(packed(level, i)) != corpus()[i].data)
      state.SkipWithError("round trip differs");
  }
  label(state, arg);
  report(state, out, out, in);
}

void fileArgs(benchmark::internal::Benchmark* b) {
  for (int f = 0; f <= kAll; ++f) b->Arg(f);
}
// Registers 18 runs: three levels, each with the five single files and the whole corpus.
void levelFileArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"level", "file"});
  for (int l = 0; l < 3; ++l) {
    for (int f = 0; f <= kAll; ++f) b->Args({l, f});
  }
}

BENCHMARK(BM_Memcpy)->Apply(fileArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress)->Apply(fileArgs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZlibDecompress)->Apply(fileArgs)->Unit(benchmark::kMillisecond);
// One iteration means one compression of the chosen files. The benchmarks without a fixed count
// are repeated until the library has enough time measured.
BENCHMARK(BM_Compress)->Apply(levelFileArgs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Decompress)->Apply(levelFileArgs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
