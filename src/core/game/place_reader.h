#pragma once
// Reading what the game holds at the places a script entry acts on, without changing anything:
// archives are opened read-only (no working copy, no change of file mode), loose files are only
// read. The plan, the drift check and the health check look at the game through this.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "archives/big.h"
#include "core/game/content_compare.h"
#include "core/game/script_ops.h"
#include "core/program/app.h"
#include "platform/byte_reader.h"

namespace tw {

// How much of a place to read.
enum class PlaceRead {
  Sizes,     // sizes only; a compressed entry is decompressed, which also shows it can be read
  Declared,  // sizes only; a compressed entry's content size is the one its header declares
  Content,   // the content too (content())
};

struct PlaceContent {
  enum class State {
    Present,     // there; with PlaceRead::Content, content() gives what it holds
    Absent,      // a loose file that does not exist
    NoEntry,     // the archive has no entry of that name
    Unreadable,  // the archive could not be opened, or the read failed
  };
  State state = State::Unreadable;
  // With PlaceRead::Content: a loose file or a plain entry of an archive on the disk stays there
  // as range (compared piece by piece); anything else is held in bytes (a compressed entry
  // decompressed).
  std::optional<fs::FileRange> range;
  Bytes bytes;
  ContentSource content() const {
    return range ? ContentSource{range, {}} : ContentSource{{}, bytes};
  }
  uint64_t contentSize = 0;  // the content's size (decompressed), kept when bytes are not
  // Archive entries: the bytes the entry takes in the archive (compressed size when compressed),
  // whether it is rewritten where it lies (the last entry) or moves when written, and the
  // archive's form. Loose files: storedSize is the file's size.
  int64_t storedSize = 0;
  bool compressed = false;
  bool lastEntry = false;
  bool wholeCompressed = false;
  int64_t archiveSize = 0;       // archives: the (decompressed) archive size
  uint64_t archiveFileSize = 0;  // archives: the file's size on the disk
};

class PlaceReader {
 public:
  PlaceReader() = default;
  PlaceReader(const PlaceReader&) = delete;
  PlaceReader& operator=(const PlaceReader&) = delete;

  // What the place holds now.
  PlaceContent read(const ScriptTarget& target, PlaceRead what = PlaceRead::Content);

 private:
  CBig* archive(const fs::Path& path);
  std::map<fs::Path, std::unique_ptr<CBig>> bigs_;
  std::set<fs::Path> failed_;
};

}  // namespace tw
