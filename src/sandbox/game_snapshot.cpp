// Snapshots of a game folder and their comparison.
#include "sandbox/game_snapshot.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "archives/big.h"
#include "archives/fat.h"
#include "codec/codec.h"
#include "platform/file_io.h"

namespace tw {

namespace {

namespace stdfs = std::filesystem;

// A quick look at the first bytes: either the BIGF signature or a codec header. Passing is no
// proof of an archive, since snapshotArchive still needs OpenBig to accept the file.
bool looksLikeArchive(const Bytes& bytes) {
  if (bytes.size() >= 4 && bytes[0] == 'B' && bytes[1] == 'I' && bytes[2] == 'G' && bytes[3] == 'F')
    return true;
  return codec::hasHeader(bytes);
}

// Layout problems of an archive image: entries outside the data area, overlapping entries,
// non-zero bytes that no entry holds.
void checkLayout(ArchiveSnapshot& archive, ByteSpan image, int64_t headerLength) {
  // Offsets are measured in this image, so for an archive compressed as a whole the caller must
  // pass the decompressed bytes.
  const auto size = static_cast<int64_t>(image.size());
  // A stored byte range, end exclusive. The name points into archive.entries, so entries must not
  // be added or removed while the spans are in use.
  struct Span {
    int64_t begin, end;
    const std::string* name;
  };
  std::vector<Span> spans;
  for (const auto& e : archive.entries) {
    // An entry that stores nothing occupies no bytes, so its offset is not judged.
    if (e.storedLength <= 0) continue;
    // An entry out of bounds is reported and gets no span. This keeps the scans below inside the
    // image, and any non-zero bytes it points at count as unowned.
    if (e.offset < headerLength || e.offset + e.storedLength > size) {
      archive.problems.push_back("entry " + e.name + " lies outside the data area (offset " +
                                 std::to_string(e.offset) + ", " + std::to_string(e.storedLength) +
                                 " bytes)");
      continue;
    }
    spans.push_back({e.offset, e.offset + e.storedLength, &e.name});
  }
  // With the spans ordered by their start, one pass finds both overlaps and gaps.
  std::sort(spans.begin(), spans.end(),
            [](const Span& x, const Span& y) { return x.begin < y.begin; });
  // Everything before this position is accounted for. The header counts as covered, and a negative
  // length is raised to 0 so that the scan cannot start before the image.
  int64_t covered = std::max<int64_t>(headerLength, 0);
  const Span* previous = nullptr;
  for (const auto& s : spans) {
    // previous is the span reaching furthest so far, not the last one seen. With spans 100-200,
    // 120-130 and 150-160, the third is compared with the first and its overlap is still found.
    if (previous && s.begin < previous->end)
      archive.problems.push_back("entries " + *previous->name + " and " + *s.name + " overlap");
    // Zero padding between entries is allowed. With a header of 64 bytes and entries at 64-100 and
    // 128-160, bytes 100 to 127 are scanned; a non-zero byte at 110 is reported and ends the scan
    // of that gap.
    for (int64_t i = covered; i < s.begin; ++i) {
      if (image[static_cast<size_t>(i)] != 0) {
        archive.problems.push_back("non-zero byte at " + std::to_string(i) +
                                   " outside every entry");
        break;
      }
    }
    // A span nested in an earlier one ends sooner, so the maximum keeps covered from moving back.
    covered = std::max(covered, s.end);
    if (!previous || s.end > previous->end) previous = &s;
  }
  // The same test for the tail, from the furthest end to the end of the image.
  for (int64_t i = covered; i < size; ++i) {
    if (image[static_cast<size_t>(i)] != 0) {
      archive.problems.push_back("non-zero byte at " + std::to_string(i) + " after the last entry");
      break;
    }
  }
}

// Reads the entries through CBig from the path, while the bytes already in memory serve the
// signature test and the layout check. Returns nullopt for a file that is not a BIG archive;
// snapshotGame then keeps it as a plain file.
std::optional<ArchiveSnapshot> snapshotArchive(const stdfs::path& path, const Bytes& bytes) {
  if (!looksLikeArchive(bytes)) return std::nullopt;
  CBig big;
  if (!big.OpenBig(path, CBig::Access::ReadOnly)) return std::nullopt;
  ArchiveSnapshot archive;
  archive.wholeCompressed = big.WholeCompressed();
  const auto& entries = big.entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    SnapshotEntry e;
    e.name = entries[i].Name;
    e.offset = entries[i].dataOffset;
    e.storedLength = entries[i].dataLength;
    const auto position = static_cast<int32_t>(i);
    auto compressed = big.isCompressed(position);
    // When the state cannot be told, the entry counts as not compressed.
    e.compressed = compressed.value_or(false);
    // An entry that cannot be read stays in the list with empty content, so the entries after it
    // keep their index for diffArchives.
    auto content = big.readEntry(position);
    if (!content)
      archive.problems.push_back("entry " + e.name + " cannot be read");
    else
      e.content = std::move(*content);
    archive.entries.push_back(std::move(e));
  }
  // The file's own bytes are a compressed stream in which the entry offsets mean nothing, so the
  // layout is checked on the decompressed image.
  if (archive.wholeCompressed) {
    auto image = codec::decompress(bytes);
    if (image)
      checkLayout(archive, *image, big.HeaderLength());
    else
      archive.problems.push_back("the compressed archive cannot be decompressed");
  } else {
    checkLayout(archive, bytes, big.HeaderLength());
  }
  (void)big.CloseBig();  // opened read-only: closing writes nothing
  return archive;
}

// When one side is the beginning of the other, the position is the shorter length: 1200 bytes
// against the same 1200 plus 100 more gives "1200 vs 1300 bytes, first difference at 1200".
std::string describeDifference(const Bytes& expected, const Bytes& actual) {
  size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return std::to_string(expected.size()) + " vs " + std::to_string(actual.size()) +
         " bytes, first difference at " + std::to_string(i);
}

// Pairs the entries by index, not by name, so a changed order is a difference. Offsets and stored
// lengths are left out, because a replaced entry may move.
void diffArchives(const std::string& key, const ArchiveSnapshot& expected,
                  const ArchiveSnapshot& actual, std::vector<std::string>& out) {
  if (expected.wholeCompressed != actual.wholeCompressed)
    out.push_back(key + ": " + (expected.wholeCompressed ? "should" : "should not") +
                  " be compressed as a whole");
  if (expected.entries.size() != actual.entries.size())
    out.push_back(key + ": " + std::to_string(expected.entries.size()) + " entries expected, " +
                  std::to_string(actual.entries.size()) + " found");
  // Entries beyond the shorter list are reported through the count line above and not by name.
  const size_t n = std::min(expected.entries.size(), actual.entries.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& e = expected.entries[i];
    const auto& a = actual.entries[i];
    if (e.name != a.name) {
      out.push_back(key + ": entry " + std::to_string(i) + " is " + a.name + ", expected " +
                    e.name);
      // Two different entries share this index, so comparing their flags and contents would only
      // add noise.
      continue;
    }
    if (e.compressed != a.compressed)
      out.push_back(key + ": entry " + e.name + (e.compressed ? " should" : " should not") +
                    " be compressed");
    if (e.content != a.content)
      out.push_back(key + ": entry " + e.name + " content differs (" +
                    describeDifference(e.content, a.content) + ")");
  }
}

// Works on the path text alone, without looking at the disk. The key has '/' separators and keeps
// the letter case of the path.
std::string relativeKey(const stdfs::path& dir, const stdfs::path& path) {
  return path.lexically_relative(dir).generic_string();
}

}  // namespace

// Holds the whole game folder in memory. A file that cannot be read or a listing that breaks off
// throws, so a partial snapshot is not returned.
GameSnapshot snapshotGame(const std::filesystem::path& gameDir) {
  GameSnapshot snapshot;
  std::error_code ec;
  // An error while stepping ends the loop through ec, and the test after the loop turns it into an
  // exception.
  for (auto it = stdfs::recursive_directory_iterator(gameDir, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory()) snapshot.folders.insert(relativeKey(gameDir, it->path()));
    if (!it->is_regular_file()) continue;
    const std::string key = relativeKey(gameDir, it->path());
    auto bytes = fs::readFile(it->path());
    if (!bytes) throw std::runtime_error("cannot read " + it->path().string());
    // Must run before the bytes are moved into files below. An archive ends up in both maps under
    // the same key.
    if (auto archive = snapshotArchive(it->path(), *bytes))
      snapshot.archives.emplace(key, std::move(*archive));
    snapshot.files.emplace(key, std::move(*bytes));
  }
  if (ec) throw std::runtime_error("cannot list " + gameDir.string());
  return snapshot;
}

// Goes through the expected files first, then unexpected files, layout problems and folders. Both
// snapshots must use the same key form, since keys are compared exactly, letter case included.
std::vector<std::string> diffSnapshots(const GameSnapshot& expected, const GameSnapshot& actual,
                                       const SnapshotDiffOptions& options) {
  std::vector<std::string> out;
  // Matches whole keys, so ignoring a folder's path does not ignore the files below it.
  auto ignored = [&options](const std::string& key) {
    return std::find(options.ignore.begin(), options.ignore.end(), key) != options.ignore.end();
  };
  for (const auto& [key, bytes] : expected.files) {
    if (ignored(key)) continue;
    auto found = actual.files.find(key);
    if (found == actual.files.end()) {
      out.push_back("missing file " + key);
      continue;
    }
    auto ea = expected.archives.find(key);
    auto aa = actual.archives.find(key);
    // An archive on either side is enough: a file that changed its nature gets that one line,
    // without a byte difference on top unless compareArchiveBytes is set.
    const bool isArchive = ea != expected.archives.end() || aa != actual.archives.end();
    if (ea != expected.archives.end() && aa == actual.archives.end()) {
      out.push_back(key + ": no longer a BIG archive");
    } else if (ea == expected.archives.end() && aa != actual.archives.end()) {
      out.push_back(key + ": became a BIG archive");
    } else if (isArchive) {
      // Both iterators are valid here, because the two branches above took the cases with an
      // archive on one side only.
      diffArchives(key, ea->second, aa->second, out);
    }
    if ((!isArchive || options.compareArchiveBytes) && bytes != found->second)
      out.push_back(key + ": content differs (" + describeDifference(bytes, found->second) + ")");
  }
  for (const auto& [key, bytes] : actual.files)
    if (!ignored(key) && !expected.files.count(key)) out.push_back("unexpected file " + key);
  // Layout problems are read from the actual side alone and are reported even when the entries
  // match.
  for (const auto& [key, archive] : actual.archives) {
    if (ignored(key)) continue;
    for (const auto& problem : archive.problems) out.push_back(key + ": " + problem);
  }
  // expectedGame leaves folders empty, which switches this comparison off instead of reporting
  // each actual folder as unexpected.
  if (!expected.folders.empty()) {
    for (const auto& key : expected.folders)
      if (!ignored(key) && !actual.folders.count(key)) out.push_back("missing folder " + key);
    for (const auto& key : actual.folders)
      if (!ignored(key) && !expected.folders.count(key)) out.push_back("unexpected folder " + key);
  }
  return out;
}

DatabaseState originalDatabaseState(const SandboxGame& game) {
  return {game.baseName, game.baseProperties};
}

DatabaseState databaseStateAfter(const DatabaseState& before, const CStadiumEntry& record,
                                 bool dbEdit) {
  DatabaseState after = before;
  if (!dbEdit) return after;
  after.name = record.Name;
  // A record without extended data changes the name only; the properties of the state before stay.
  if (record.HasExtended)
    after.properties = StadiumProperties{record.Capacity, record.HomeTeamId, record.yearbuilt};
  return after;
}

// Starts from the original game, lays the script's writes over it in script order, so that a later
// write to the same place wins, then rebuilds the FAT image and patches the databases. The result
// can be passed to diffSnapshots as the expected side.
GameSnapshot expectedGame(const SandboxGame& game, const CStadiumEntry* record,
                          const DatabaseState& db) {
  GameSnapshot snapshot;
  auto key = [&game](const stdfs::path& path) { return relativeKey(game.gameDir, path); };
  std::map<std::string, std::string> looseKeys;  // normalised game name -> key
  for (const auto& archive : game.archives) {
    ArchiveSnapshot a;
    a.wholeCompressed = archive.kind == SandboxArchiveKind::WholeCompressed;
    for (const auto& e : archive.entries)
      a.entries.push_back({e.name, e.content, e.compressed, 0, 0});
    snapshot.archives.emplace(key(archive.path), std::move(a));
    // The empty bytes only say that the file exists. diffSnapshots skips them for archives unless
    // compareArchiveBytes is set, so that option does not suit a snapshot made here.
    snapshot.files.emplace(key(archive.path), Bytes{});
  }
  for (const auto* list : {&game.looseFiles, &game.otherFiles}) {
    for (const auto& f : *list) {
      snapshot.files.emplace(key(f.path), f.content);
      // Scripts spell names in their own letter case and with backslashes. This map leads from
      // "data\loose\pitch_lines.fsh" to the key "data/Loose/Pitch_Lines.fsh".
      looseKeys.emplace(f.gameName, key(f.path));
    }
  }

  // A copy, because the sizes change below while the game keeps its original records.
  auto fatFiles = game.fatFiles;
  if (record) {
    for (const auto& s : record->Script) {
      // Entries marked FSHScript and those whose index has no data entry write nothing.
      if (s->FSHScript || !record->data || s->ReplaceIndex < 0 ||
          static_cast<size_t>(s->ReplaceIndex) >= record->data->size())
        continue;
      const Bytes data = (*record->data)[static_cast<size_t>(s->ReplaceIndex)]->GetData();
      if (s->BigFilename.empty()) {
        auto name = normaliseGameName(s->Filename);
        // The name leads out of the game folder, so the game stays unchanged.
        if (!name) continue;
        auto found = looseKeys.find(*name);
        std::string k;
        if (found != looseKeys.end()) {
          k = found->second;
        } else {
          // A new file keeps the package's spelling.
          k = *name;
          std::replace(k.begin(), k.end(), '\\', '/');
          // Remembered so that a later script entry for the same name overwrites this file instead
          // of adding another.
          looseKeys.emplace(*name, k);
        }
        snapshot.files[k] = data;
        continue;
      }
      const SandboxArchive* archive = game.archive(s->BigFilename);
      // The junk archive is not among game.archives, so entries aimed at it end here.
      if (!archive || !normaliseGameName(s->BigFilename)) continue;
      auto& entries = snapshot.archives[key(archive->path)].entries;
      auto entry = std::find_if(entries.begin(), entries.end(),
                                [&s](const SnapshotEntry& e) { return e.name == s->Filename; });
      // Only existing entries are replaced, and the name must match exactly; no entry is added to
      // an archive.
      if (entry == entries.end()) continue;
      entry->content = data;
      auto fatRecord = std::find_if(fatFiles.begin(), fatFiles.end(),
                                    [&s](const auto& f) { return f.first == s->Filename; });
      // The FAT record takes the size of the decompressed data, as buildSandboxGame does for the
      // original entries.
      if (fatRecord != fatFiles.end()) fatRecord->second = static_cast<uint32_t>(data.size());
    }
  }

  auto hasher = loadFatHashModule();
  if (!hasher) throw std::runtime_error("the hash module FATHASH.CA cannot be loaded");
  auto fat = buildFatImage(fatFiles, *hasher, game.fatNameFields);
  if (!fat) throw std::runtime_error("the hash module FATHASH.CA cannot run");
  // Replaces the original FAT image that the loop over otherFiles put in.
  snapshot.files[key(game.fatPath)] = std::move(*fat);

  // Starts from the original images again, so db alone decides the name and properties, whatever
  // record holds. The .db files in the fe folder beside the main database are the language
  // databases.
  for (const auto& f : game.otherFiles) {
    const std::string k = key(f.path);
    if (f.path == game.mainDbPath) {
      Bytes image = f.content;
      setPropertiesInImage(image, db.properties.homeTeamId, db.properties.capacity,
                           db.properties.yearBuilt);
      snapshot.files[k] = std::move(image);
    } else if (f.path.parent_path() == game.mainDbPath.parent_path() / "fe" &&
               f.path.extension() == ".db") {
      Bytes image = f.content;
      setNameInImage(image, db.name);
      snapshot.files[k] = std::move(image);
    }
  }
  return snapshot;
}

}  // namespace tw
