#pragma once
// CStadiumEntry: what one stadium package (or backup package) says: identity, texts, numbers for
// the game database, two preview pictures, the install script and, while an installation runs,
// the data entries. Texts are UTF-8 (converted from Windows-1252 at the file boundary).
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/binary_data.h"
#include "packages/picture_decoder.h"
#include "packages/script_entry.h"
#include "platform/file_stamp.h"

namespace tw {

// Where a preview picture lies in the package file a record left it in, and which version of
// that file it lies in: the bytes are read when they are drawn (pictureBytes below). A library
// of hundreds of records would otherwise keep every preview in memory from the start on, and a
// start would copy them all out of the files, to draw the few a window shows.
struct PictureInFile {
  std::filesystem::path file;
  uint64_t offset = 0;
  uint64_t size = 0;
  fs::FileStamp stamp;
};

// A preview picture as the package holds it: the image file's bytes (or where they lie in the
// file, inFile, with bytes empty), and the format and size the picture decoder found
// (Unknown/0x0 when the record was read without a decoder).
struct StadiumPicture {
  Bytes bytes;
  PictureInfo info;
  std::optional<PictureInFile> inFile;
  // How many bytes the picture has, wherever they are.
  uint64_t byteCount() const { return inFile ? inFile->size : bytes.size(); }
};
using PictureRef = std::shared_ptr<const StadiumPicture>;

// The picture's bytes: those it holds, or, for one left in its file, those read from there now.
// Empty when there is no picture, or its file is gone, is no longer the version it was read
// from (another stamp) or cannot be read: a window then draws no picture, as for a package
// that has none. Never the bytes of another file or of another version of it.
Bytes pictureBytes(const PictureRef& picture);

// The format and size of a record's two pictures (format Unknown: the package has none).
struct PicturesInfo {
  PictureInfo small;
  PictureInfo big;
  bool operator==(const PicturesInfo&) const = default;
};

// What the game's databases held, byte for byte, where a stadium's name and properties go: kept
// by a base package that the program made from the game itself ("STDB" chunk), so that putting
// the game's own stadium back gives every language database its own name again (the twelve may
// differ, and some hold characters no package text can carry) and the main database its very
// property record, bits no installation writes included.
struct GameDatabaseRecords {
  struct Name {
    std::string code;        // the language: "eng", "ger", ...
    int32_t textLength = 0;  // the record's length field (text bytes, padding not counted)
    Bytes body;              // the text and its padding, as stored
  };
  std::vector<Name> names;
  std::optional<std::array<uint8_t, 8>> properties;  // the main database's property record

  const Name* name(std::string_view code) const {
    for (const Name& n : names)
      if (n.code == code) return &n;
    return nullptr;
  }
};

// Where the entries a backup saved lay in one archive before the installation wrote them, so the
// restore can put each back at its own offset ("BGLY" chunk, only in backup packages): the
// archive as the script names it, and the layout in the archive module's encoding
// (archives/big_layout.h), which this module carries as it is.
struct SavedArchiveLayout {
  std::string BigFilename;
  Bytes layout;
};
using SavedArchiveLayouts = std::vector<SavedArchiveLayout>;

class CStadiumEntry {
 public:
  std::filesystem::path Filename;  // the package file the record was read from
  int32_t UniqueD1 = 0;            // identity, first half; 0 marks the base package
  int32_t UniqueD2 = 0;            // identity, second half
  int32_t Id = 0;                  // sequence number given by the library scan
  std::string Name;
  std::string Location;
  std::string Copyright;
  std::string Replaces;
  bool HasExtended = false;  // the package carries Capacity, yearbuilt and HomeTeamId
  int32_t Capacity = 0;
  int32_t yearbuilt = 0;
  int32_t HomeTeamId = 0;
  int32_t ReqVersion = 0;  // lowest program revision that may install the package
  PictureRef Picture;      // small preview ("PI40"); null when absent
  PictureRef PictureBig;   // large preview ("PI80"); null when absent
  ScriptCollection Script;
  // Data entries in file order; entry k is addressed by ReplaceIndex k. Created empty with the
  // record; filled only when the package was read with its data (an installation keeps the data
  // it works with in its own plan, install_plan.h).
  DataCollectionRef data = std::make_shared<DataCollection>();
  // Only in a base package made from the game; null in every other package.
  std::shared_ptr<const GameDatabaseRecords> gameRecords;
  // Only in a backup package; null in every other package and in a backup without one.
  std::shared_ptr<const SavedArchiveLayouts> archiveLayouts;
};

using StadiumEntryRef = std::shared_ptr<CStadiumEntry>;

}  // namespace tw
