// Ratio and speed of the 10FB codec per kind of file on the corpus that scripts/bench-corpus
// makes from the system, beside the encoder as the last round of parser work found it (same
// process) and beside the JavaScript peer `qfs-compression`, whose figures and output the script's
// first step leaves in the work folder. Every block of ours is decoded and compared; the peer's
// blocks are decoded by our decoder; ours are written out for the peer to decode in the script's
// last step.
//
//   codec_corpus_bench CORPUS_DIR WORK_DIR [--reps N] [--no-baseline] [--kinds a,b] [--levels a,b]
//                      [--piece-cost [--piece-kib K]]
//
// --kinds and --levels (fast, default, max) narrow a run down while tuning one parser.
// CORPUS_DIR `synthetic` takes codec_bench's generated corpus (corpus.cpp) instead.
// --piece-cost prints only what the 4 MiB pieces (or pieces of K KiB) cost: the corpus joined
// into one input, in pieces against one piece.
//
// Compress MB/s counts input bytes, decompress MB/s output bytes, both over the thread's CPU
// time (the machine is shared, so wall time says more about the neighbours than about us); the
// wall figure is printed beside it. Each timing is the median of N runs (default 1).
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "baseline_encode.h"
#include "codec/codec.h"
#include "codec/pieces.h"
#include "corpus.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using tw::codec::Level;

struct File {
  std::string kind;
  std::string path;  // relative to the corpus folder
  Bytes data;
};

std::optional<Bytes> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Timing {
  double cpu = 0;
  double wall = 0;
};

// Median (by CPU time) of reps runs of fn.
Timing timeIt(int reps, const std::function<void()>& fn) {
  std::vector<Timing> runs;
  for (int r = 0; r < reps; ++r) {
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = threadCpuSeconds();
    fn();
    const double c1 = threadCpuSeconds();
    const auto w1 = std::chrono::steady_clock::now();
    runs.push_back({c1 - c0, std::chrono::duration<double>(w1 - w0).count()});
  }
  std::sort(runs.begin(), runs.end(),
            [](const Timing& a, const Timing& b) { return a.cpu < b.cpu; });
  return runs[runs.size() / 2];
}

struct Sum {
  uint64_t in = 0;
  uint64_t out = 0;
  double cpu = 0;
  double wall = 0;
  double dcpu = 0;
  int failures = 0;
  void add(const Sum& s) {
    in += s.in;
    out += s.out;
    cpu += s.cpu;
    wall += s.wall;
    dcpu += s.dcpu;
    failures += s.failures;
  }
};

struct Codec {
  std::string name;
  std::function<Bytes(const Bytes&)> compress;  // empty for the peer (figures come from a file)
  std::string suffix;                           // output written as <file>.<suffix>, or empty
};

std::string ratio(const Sum& s) {
  if (s.in == 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f%s", static_cast<double>(s.out) / static_cast<double>(s.in),
                s.failures ? "!" : "");
  return buf;
}

std::string rate(uint64_t bytes, double seconds) {
  if (seconds <= 0 || bytes == 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e6 / seconds);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: codec_corpus_bench CORPUS_DIR WORK_DIR [--reps N] [--no-baseline]\n";
    return 2;
  }
  // Keep freed blocks in the heap: otherwise every large output buffer is a fresh mapping
  // whose page faults land on whichever codec happens to run first.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const fs::path corpusDir = argv[1];
  const fs::path workDir = argv[2];
  int reps = 1;
  bool baseline = true;
  bool pieceCost = false;
  size_t pieceSize = tw::codec::kPieceSize;
  std::string kindFilter;
  std::string levelFilter;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--reps" && i + 1 < argc)
      reps = std::max(1, std::atoi(argv[++i]));
    else if (a == "--no-baseline")
      baseline = false;
    else if (a == "--piece-cost")
      pieceCost = true;
    else if (a == "--piece-kib" && i + 1 < argc)
      pieceSize = size_t(std::max(1, std::atoi(argv[++i]))) << 10;
    else if (a == "--kinds" && i + 1 < argc)
      kindFilter = "," + std::string(argv[++i]) + ",";
    else if (a == "--levels" && i + 1 < argc)
      levelFilter = "," + std::string(argv[++i]) + ",";
  }
  auto wanted = [](const std::string& filter, const std::string& name) {
    return filter.empty() || filter.find("," + name + ",") != std::string::npos;
  };

  std::vector<File> files;
  if (corpusDir == "synthetic") {
    for (const tw::bench::CorpusFile& f : tw::bench::corpus()) {
      if (wanted(kindFilter, f.name)) files.push_back({f.name, "synthetic/" + f.name, f.data});
    }
  } else {
    std::ifstream manifest(corpusDir / "manifest.tsv");
    if (!manifest) {
      std::cerr << "no manifest.tsv in " << corpusDir << " (run scripts/bench-corpus)\n";
      return 1;
    }
    std::string line;
    while (std::getline(manifest, line)) {
      const std::string rel = line.substr(0, line.find('\t'));
      if (!wanted(kindFilter, rel.substr(0, rel.find('/')))) continue;
      auto data = readFile(corpusDir / rel);
      if (!data) {
        std::cerr << "cannot read " << rel << "\n";
        return 1;
      }
      files.push_back({rel.substr(0, rel.find('/')), rel, std::move(*data)});
    }
  }

  std::vector<Codec> codecs;
  for (auto [level, name] :
       {std::pair{Level::Fast, "fast"}, {Level::Default, "default"}, {Level::Max, "max"}}) {
    if (!wanted(levelFilter, name)) continue;
    codecs.push_back(
        {name, [level](const Bytes& b) { return tw::codec::compress(b, level); }, name});
  }
  if (baseline) {
    for (auto [level, name] : {std::pair{Level::Fast, "old-fast"},
                               {Level::Default, "old-default"},
                               {Level::Max, "old-max"}}) {
      if (!wanted(levelFilter, std::string(name).substr(4))) continue;
      codecs.push_back(
          {name, [level](const Bytes& b) { return tw::codec::baseline::compress(b, level); }, ""});
    }
  }

  // The peer's own figures, from the script's first step: path, packed size, compress and
  // decompress seconds, its own round trip.
  std::map<std::string, Sum> peer;
  {
    std::ifstream in(workDir / "peer.tsv");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream row(line);
      std::string path;
      Sum s;
      int ok = 0;
      if (row >> path >> s.in >> s.out >> s.cpu >> s.dcpu >> ok) {
        s.wall = 0;
        s.failures = ok ? 0 : 1;
        peer[path] = s;
      }
    }
  }

  if (pieceCost) {
    // What cutting into pieces costs: the files joined into one input, compressed in pieces
    // and as one piece (no copy crosses a piece's start, so only those starts differ).
    Bytes joined;
    for (const File& f : files) joined.insert(joined.end(), f.data.begin(), f.data.end());
    const size_t pieces = (joined.size() + pieceSize - 1) / pieceSize;
    std::printf("## pieces: %zu bytes in %zu pieces of %zu against one piece\n", joined.size(),
                pieces, pieceSize);
    for (auto [level, name] :
         {std::pair{Level::Fast, "fast"}, {Level::Default, "default"}, {Level::Max, "max"}}) {
      if (!wanted(levelFilter, name)) continue;
      const unsigned threads = tw::codec::machineThreads(8);
      const size_t cut = tw::codec::compressInPieces(joined, level, threads, pieceSize).size();
      const size_t whole = tw::codec::compressInPieces(joined, level, 1, joined.size()).size();
      std::printf("%-8s pieces %zu  one piece %zu  cost %+.3f %%\n", name, cut, whole,
                  100.0 * (static_cast<double>(cut) / static_cast<double>(whole) - 1));
    }
    return 0;
  }

  // results[codec][kind]
  std::map<std::string, std::map<std::string, Sum>> results;
  std::map<std::string, Sum> peerOnly;  // the peer's files, ours on the same files
  int peerDecoded = 0;
  int peerDecodeFailed = 0;
  for (const File& f : files) {
    for (const Codec& c : codecs) {
      Bytes packed;
      const Timing t = timeIt(reps, [&] { packed = c.compress(f.data); });
      std::optional<Bytes> plain;
      // At least three decodes: the first one also pays for faulting in fresh output pages.
      const Timing d = timeIt(std::max(reps, 3), [&] { plain = tw::codec::decompress(packed); });
      Sum s{f.data.size(), packed.size(), t.cpu, t.wall, d.cpu, 0};
      if (!plain || *plain != f.data) {
        s.failures = 1;
        std::cerr << "ROUND TRIP FAILED: " << c.name << " " << f.path << "\n";
      }
      results[c.name][f.kind].add(s);
      results[c.name]["all"].add(s);
      results[c.name][f.path].add(s);
      if (peer.count(f.path)) peerOnly[c.name].add(s);
      if (!c.suffix.empty() && !writeFile(workDir / (f.path + "." + c.suffix + ".10fb"), packed)) {
        std::cerr << "cannot write output for " << f.path << "\n";
        return 1;
      }
    }
    if (auto it = peer.find(f.path); it != peer.end()) {
      results["qfs-compression"][f.kind].add(it->second);
      results["qfs-compression"][f.path].add(it->second);
      results["qfs-compression"]["all"].add(it->second);
      peerOnly["qfs-compression"].add(it->second);
      const auto block = readFile(workDir / (f.path + ".qfs"));
      const auto plain = block ? tw::codec::decompress(*block) : std::nullopt;
      if (plain && *plain == f.data)
        ++peerDecoded;
      else {
        ++peerDecodeFailed;
        std::cerr << "OUR DECODER FAILED ON THE PEER'S BLOCK: " << f.path << "\n";
      }
    }
    std::cerr << "done " << f.path << "\n";
  }

  std::vector<std::string> kinds;
  for (const File& f : files) {
    if (std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end()) kinds.push_back(f.kind);
  }
  kinds.push_back("all");
  std::vector<std::string> names;
  for (const Codec& c : codecs) names.push_back(c.name);
  if (!peer.empty()) names.push_back("qfs-compression");

  std::printf("\n## ratio (compressed / original) per kind; ! marks a failed round trip\n");
  std::printf("%-12s %11s", "kind", "bytes");
  for (const auto& n : names) std::printf(" %15s", n.c_str());
  std::printf("\n");
  for (const auto& k : kinds) {
    std::printf("%-12s %11llu", k.c_str(),
                static_cast<unsigned long long>(results[names[0]][k].in));
    for (const auto& n : names) std::printf(" %15s", ratio(results[n][k]).c_str());
    std::printf("\n");
  }
  if (!peer.empty()) {
    std::printf("%-12s %11llu", "peer's files",
                static_cast<unsigned long long>(peerOnly[names[0]].in));
    for (const auto& n : names) std::printf(" %15s", ratio(peerOnly[n]).c_str());
    std::printf("\n");
  }
  std::printf("\n## ratio per file\n");
  for (const File& f : files) {
    std::printf("%-34s %11zu", f.path.substr(0, 34).c_str(), f.data.size());
    for (const auto& n : names) std::printf(" %15s", ratio(results[n][f.path]).c_str());
    std::printf("\n");
  }
  std::printf(
      "\n## speed over the whole corpus (peer: its files only, CPU time of node, no wall "
      "figure)\n");
  std::printf("%-16s %12s %12s %14s\n", "codec", "comp MB/s", "(wall MB/s)", "decomp MB/s");
  for (const auto& n : names) {
    const Sum& s = n == "qfs-compression" ? peerOnly[n] : results[n]["all"];
    std::printf("%-16s %12s %12s %14s\n", n.c_str(), rate(s.in, s.cpu).c_str(),
                rate(s.in, s.wall).c_str(), rate(s.in, s.dcpu).c_str());
  }
  if (!peer.empty()) {
    std::printf("\nour decoder on the peer's blocks: %d decoded equal, %d failed\n", peerDecoded,
                peerDecodeFailed);
  }
  int failures = peerDecodeFailed;
  for (const auto& n : names) failures += results[n]["all"].failures;
  return failures == 0 ? 0 : 1;
}
