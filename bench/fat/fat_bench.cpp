// SetFileSize on a large index: 10,000 calls on 50,000 records, each name hashed by the
// FATHASH.CA module on the program's engine, our interpreter. Baselines in the same run: the same
// calls with the module on Unicorn (where it is built: the engine the interpreter replaced), the
// same lookups with the hash computed natively (what any engine costs), and with a scan of all
// records per call (what the key-to-first-record map saves).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "archives/fat.h"
#ifdef TW_BENCH_WITH_UNICORN
#include "archives/x86_unicorn_engine.h"
#endif
#include "platform/file_io.h"
#include "support/fathash_reference.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

constexpr int kRecords = 50'000;
constexpr int kCalls = 10'000;

std::string recordName(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "data\\sceneassets\\stadium\\stad_%05d.rx2", i);
  return name;
}

std::unique_ptr<tw::CCAsm> fathashOn(tw::X86EngineFactory engine) {
  auto module = std::make_unique<tw::CCAsm>(engine);
  if (!module->LoadFromRes("FATHASH.CA")) std::abort();
  return module;
}

struct Index {
  explicit Index(tw::X86EngineFactory engine) : fat(fathashOn(engine)) {
    auto hasher = tw::loadFatHashModule();
    std::vector<std::pair<std::string, uint32_t>> files;
    for (int i = 0; i < kRecords; ++i) files.emplace_back(recordName(i), uint32_t(i));
    image = *tw::buildFatImage(files, *hasher);
    (void)tw::fs::writeFileAtomic(dir / "fifa.fat", image);
    (void)fat.LoadFile(dir / "fifa.fat");
    for (int i = 0; i < kCalls; ++i) names.push_back(recordName((i * 7919) % kRecords));
  }
  tw::test::TempDir dir;
  tw::CFat fat;
  tw::Bytes image;
  std::vector<std::string> names;
};

Index& index() {
  static Index idx(tw::makeX86Interpreter);
  return idx;
}

void setFileSizes(benchmark::State& state, Index& idx) {
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i)
      benchmark::DoNotOptimize(idx.fat.SetFileSize(idx.names[size_t(i)], uint64_t(i)));
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_SetFileSize_10kCalls_50kRecords(benchmark::State& state) {
  setFileSizes(state, index());
}
BENCHMARK(BM_SetFileSize_10kCalls_50kRecords)->Unit(benchmark::kMillisecond);

#ifdef TW_BENCH_WITH_UNICORN
// Baseline: the same calls with the module on Unicorn.
void BM_Baseline_Unicorn_SetFileSize_10kCalls_50kRecords(benchmark::State& state) {
  static Index idx(tw::makeX86Unicorn);
  setFileSizes(state, idx);
}
BENCHMARK(BM_Baseline_Unicorn_SetFileSize_10kCalls_50kRecords)->Unit(benchmark::kMillisecond);
#endif

// Baseline: native hash, same first-record map.
void BM_Baseline_NativeHashMap(benchmark::State& state) {
  auto& idx = index();
  std::unordered_map<uint32_t, uint32_t> first;
  auto layout = *tw::parseFatLayout(idx.image).layout;
  tw::Bytes records(idx.image.begin() + layout.recordsOffset, idx.image.end());
  for (uint32_t r = 0; r < layout.recordCount; ++r)
    first.try_emplace(tw::loadU32le(records.data() + r * 20), r);
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      auto it = first.find(tw::test::referenceFathash(idx.names[size_t(i)]));
      if (it != first.end()) tw::storeU32le(records.data() + it->second * 20 + 12, uint32_t(i) * 2);
    }
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_Baseline_NativeHashMap)->Unit(benchmark::kMillisecond);

// Baseline: native hash, scanning the records from the first for every call.
void BM_Baseline_NativeHashScan(benchmark::State& state) {
  auto& idx = index();
  auto layout = *tw::parseFatLayout(idx.image).layout;
  tw::Bytes records(idx.image.begin() + layout.recordsOffset, idx.image.end());
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      uint32_t key = tw::test::referenceFathash(idx.names[size_t(i)]);
      for (uint32_t r = 0; r < layout.recordCount; ++r) {
        if (tw::loadU32le(records.data() + r * 20) == key) {
          tw::storeU32le(records.data() + r * 20 + 12, uint32_t(i) * 2);
          break;
        }
      }
    }
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_Baseline_NativeHashScan)->Unit(benchmark::kMillisecond);

// One hash of a typical name, per engine.
void hashOneName(benchmark::State& state, tw::X86EngineFactory engine) {
  auto hasher = fathashOn(engine);
  std::string name = recordName(12345);
  for (auto _ : state) benchmark::DoNotOptimize(tw::fatHash(*hasher, name));
  state.SetItemsProcessed(state.iterations());
}
void BM_FatHash_OneCall(benchmark::State& state) {
  hashOneName(state, tw::makeX86Interpreter);
}
BENCHMARK(BM_FatHash_OneCall);
#ifdef TW_BENCH_WITH_UNICORN
void BM_Baseline_Unicorn_FatHash_OneCall(benchmark::State& state) {
  hashOneName(state, tw::makeX86Unicorn);
}
BENCHMARK(BM_Baseline_Unicorn_FatHash_OneCall);
#endif

}  // namespace

BENCHMARK_MAIN();
