// A library of 200 packages of 20 MB of data each, against the floor of reading only the first
// 64 KiB of each file:
// - BM_LibraryScan is the scan as the program does it (ScanLibrary: the folder listed, every
//   package read whole, data area included, unless an earlier start found it whole; with or
//   without its pictures decoded);
// - BM_MetadataLoad is the record load alone (CPkgReader::Load in the metadata mode), the part of
//   the scan that does not depend on the size of the data area.
// The data area is a hole in a sparse file, so the benchmark costs little disk. The 4 GB of a
// whole-read scan need not stay in the page cache: the kernel then fills the hole's pages with
// zeros again, where a real library would be read from the disk, which is slower.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/library/checked_packages.h"
#include "core/library/library.h"
#include "core/program/app.h"
#include "packages/pkg_reader.h"
#include "packages/pkg_writer.h"
#include "packages/stb_picture_decoder.h"
#include "platform/file_io.h"
#include "platform/settings_store.h"
#include "support/recording_host.h"

namespace {

constexpr int kPackages = 200;
constexpr uint32_t kDataSize = 20u << 20;
constexpr size_t kPrefix = 64 << 10;

std::filesystem::path g_folder;
std::vector<std::filesystem::path> g_files;

tw::Bytes bmp(int width, int height) {
  const uint32_t row = uint32_t((width * 3 + 3) & ~3);
  const uint32_t pixels = row * uint32_t(height);
  tw::Bytes out{'B', 'M'};
  tw::appendU32le(out, 54 + pixels);
  tw::appendU32le(out, 0);
  tw::appendU32le(out, 54);
  tw::appendU32le(out, 40);
  tw::appendU32le(out, uint32_t(width));
  tw::appendU32le(out, uint32_t(height));
  tw::appendU16le(out, 1);
  tw::appendU16le(out, 24);
  for (int i = 0; i < 6; ++i) tw::appendU32le(out, 0);
  out.resize(out.size() + pixels, 0x40);
  return out;
}

// STIX { VERS, STNF, STNE, PICT { PI40, PI80 }, DATA { DAEN (20 MB) }, SCRP { 20 x SCFL } }
bool writePackage(const std::filesystem::path& path, int number) {
  tw::ChunkWriter head;
  head.beginChunk("VERS");
  head.int32(32);
  head.endChunk();
  head.beginChunk("STNF");
  head.string("Stadium " + std::to_string(number));
  head.string("Somewhere");
  head.string("(c) 2004");
  head.string("alpicd");
  head.int32(1000 + number);
  head.int32(number);
  head.endChunk();
  head.beginChunk("STNE");
  head.int32(40000);
  head.int32(1990);
  head.int32(number);
  head.endChunk();
  head.beginChunk("PICT");
  head.beginChunk("PI40");
  head.raw(bmp(40, 30));
  head.endChunk();
  head.beginChunk("PI80");
  head.raw(bmp(160, 120));
  head.endChunk();
  head.endChunk();
  tw::ChunkWriter tail;
  tail.beginChunk("SCRP");
  for (int i = 0; i < 20; ++i) {
    tail.beginChunk("SCFL");
    tail.string("data\\sceneassets\\stadium.big");
    tail.string("stad_" + std::to_string(i) + ".rx2");
    tail.int32(0);
    tail.int32(0);
    tail.endChunk();
  }
  tail.endChunk();
  if (!head.ok() || !tail.ok()) return false;

  tw::Bytes prefix{'S', 'T', 'I', 'X', 0, 0, 0, 0};
  prefix.insert(prefix.end(), head.bytes().begin(), head.bytes().end());
  prefix.insert(prefix.end(), {'D', 'A', 'T', 'A'});
  tw::appendU32le(prefix, kDataSize + 8);
  prefix.insert(prefix.end(), {'D', 'A', 'E', 'N'});
  tw::appendU32le(prefix, kDataSize);
  uint64_t tailAt = prefix.size() + kDataSize;
  tw::storeU32le(prefix.data() + 4, uint32_t(tailAt + tail.bytes().size() - 8));

  auto file = tw::fs::File::open(path, tw::fs::File::Mode::Create);
  return file && file->writeAt(0, prefix) && file->writeAt(tailAt, tail.bytes()) && file->close();
}

void BM_MetadataLoad(benchmark::State& state) {
  tw::StbPictureDecoder decoder;
  tw::CPkgReader reader(state.range(0) ? &decoder : nullptr);
  for (auto _ : state) {
    for (const auto& f : g_files) {
      if (!reader.Load(f, tw::PackageRead::Metadata)) state.SkipWithError("load failed");
      benchmark::DoNotOptimize(reader.StadiumEntry);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPackages);
}
BENCHMARK(BM_MetadataLoad)
    ->ArgName("decode_pictures")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The scan of the library folder that every start of the program runs (no game: nothing is
// installed afterwards), each time by a new program state as at a start (made inside the timing;
// freed outside it, as a program frees its records when it ends). first_scan:1 is the first
// start after the packages came (no list of packages read whole: every data area is read);
// first_scan:0 every later start (the list from an earlier start: records only).
void BM_LibraryScan(benchmark::State& state) {
  const bool firstScan = state.range(0) != 0;
  const bool pictures = state.range(1) != 0;
  const auto appPath = g_folder / "app";
  tw::StbPictureDecoder decoder;
  struct Started {
    tw::test::RecordingHost host;
    std::unique_ptr<tw::App> app;
  };
  auto scanOnce = [&](benchmark::State* timed) {
    auto started = std::make_unique<Started>();
    started->app = std::make_unique<tw::App>(
        started->host, tw::kFifaEdition,
        std::make_unique<tw::IniSettingsStore>(g_folder / "settings.ini"));
    tw::App& app = *started->app;
    app.paths.AppPath = appPath;
    tw::ScanLibrary(app, pictures ? &decoder : nullptr);
    if (timed && (app.library.Stadiums.size() != g_files.size() || !started->host.messages.empty()))
      timed->SkipWithError("packages left out, or a message shown");
    return started;
  };
  std::error_code ec;
  std::filesystem::remove(tw::checkedPackagesFile(appPath), ec);
  if (!firstScan) scanOnce(nullptr);
  for (auto _ : state) {
    if (firstScan) {
      state.PauseTiming();
      std::filesystem::remove(tw::checkedPackagesFile(appPath), ec);
      state.ResumeTiming();
    }
    auto started = scanOnce(&state);
    // A start keeps the records it read; they are freed when the program ends, not at its start.
    state.PauseTiming();
    started.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPackages);
}
BENCHMARK(BM_LibraryScan)
    ->ArgNames({"first_scan", "decode_pictures"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ReadFirst64KiB(benchmark::State& state) {
  tw::Bytes buffer(kPrefix);
  for (auto _ : state) {
    for (const auto& f : g_files) {
      auto file = tw::fs::File::open(f, tw::fs::File::Mode::Read);
      if (!file || !file->readAt(0, buffer)) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kPackages);
}
BENCHMARK(BM_ReadFirst64KiB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_folder =
      std::filesystem::temp_directory_path() / ("tw-bench-packages-" + std::to_string(::getpid()));
  const std::filesystem::path library = g_folder / "app" / "packages";
  std::filesystem::create_directories(library);
  bool made = true;
  for (int i = 0; i < kPackages && made; ++i) {
    g_files.push_back(library / ("stadium" + std::to_string(i) + ".sti"));
    made = writePackage(g_files.back(), i);
  }
  // Every file read once before anything is timed: each benchmark then meets a warm page cache,
  // whatever the order in which they run.
  for (const auto& f : g_files) {
    auto file = tw::fs::File::open(f, tw::fs::File::Mode::Read);
    auto size = file ? file->size() : std::nullopt;
    made = made && size && file->readThrough(0, *size);
  }
  if (made) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
  return made ? 0 : 1;
}
