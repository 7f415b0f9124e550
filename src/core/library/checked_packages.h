#pragma once
// Which library files the scan has already read whole, remembered between starts. Reading every
// package's data area on every start costs as much as the library is large (gigabytes for a
// large one); a file whose stamp (size, times, file identity) is the one it had when it read
// correctly is taken on its record alone. Nothing is lost by trusting it: an installation reads
// the package whole again before it changes anything (package_check.h).
// Each file also says whether its preview pictures were decoded and accepted when it read: only
// then may a scan read their format and size from their headers instead of decoding them again.
// A scan without a decoder reads files whole too, and says they were not.
// For a file whose pictures were accepted, the list also keeps their format and size, so a later
// start reads nothing of the pictures at all: the windows read their bytes when they draw them.
// And for every file, where its pictures and data area lie, so that a later start reads the
// record's first chunks and the script after the data area and no header in between.
// A file that was refused is remembered too, with why: a damaged package that costs seconds to
// read (one that inflates to gigabytes) would otherwise cost them on every start.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "packages/package_layout.h"
#include "packages/pkg_reader.h"
#include "packages/stadium_entry.h"
#include "platform/file_stamp.h"

namespace tw {

class CheckedPackages {
 public:
  // The list kept at file; empty when there is none, or it is damaged or of another version (the
  // scan then reads every package whole, as without a list).
  static CheckedPackages load(const std::filesystem::path& file);

  // What is known of the library file named name when it has stamp.
  enum class Known {
    Nothing,
    ReadWhole,              // it read whole; its pictures were not decoded
    ReadWholeWithPictures,  // it read whole and a decoder accepted its pictures
  };
  Known find(const std::string& name, const fs::FileStamp& stamp) const;
  // Everything the list says of the library file named name when it has stamp, from one search
  // of the list: what find, picturesInfo and layout (below) each give.
  struct Vouched {
    Known known = Known::Nothing;
    std::optional<PicturesInfo> pictures;
    std::optional<PackageLayout> layout;
  };
  Vouched lookUp(const std::string& name, const fs::FileStamp& stamp) const;
  // With ReadWholeWithPictures: the format and size of the file's pictures as the decoder found
  // them (a picture with format Unknown is one the list does not know: none, or not recorded,
  // as in a list of an older version); nullopt otherwise.
  std::optional<PicturesInfo> picturesInfo(const std::string& name,
                                           const fs::FileStamp& stamp) const;
  // Where the library file named name holds its pictures and data area, as its whole read found
  // them, when it has stamp; nullopt when the list does not know (or knows nothing there).
  std::optional<PackageLayout> layout(const std::string& name, const fs::FileStamp& stamp) const;
  // Whether the library file named name read whole when it had stamp.
  bool has(const std::string& name, const fs::FileStamp& stamp) const {
    return find(name, stamp) != Known::Nothing;
  }
  // Remembers that name read whole with stamp (picturesDecoded: and a decoder accepted its
  // pictures, whose format and size are pictures; layout: where its pictures and data area lie).
  // A file already known with its pictures decoded at this stamp stays so; only what is said of
  // its pictures may change. An empty layout leaves the one known at this stamp.
  void set(const std::string& name, const fs::FileStamp& stamp, bool picturesDecoded = false,
           const PicturesInfo& pictures = {}, const PackageLayout& layout = {});
  // Remembers that name was refused with fault when it had stamp (picturesDecoded: by a read that
  // decoded its pictures). A file that could not be read is not remembered: that may pass.
  void refuse(const std::string& name, const fs::FileStamp& stamp, bool picturesDecoded,
              PackageFault fault);
  // Why name was refused when it had stamp, by a read that checked at least what this one
  // checks (picturesDecoded: this one decodes the pictures); nullopt when it was not.
  std::optional<PackageFault> refusal(const std::string& name, const fs::FileStamp& stamp,
                                      bool picturesDecoded) const;
  // Forgets every name not among those still in the library (in any order).
  void keepOnly(std::vector<std::string> present);

  bool changed() const { return changed_; }
  // Writes the list beside file and renames it over; false when that failed (the next scan then
  // reads more packages whole, nothing else).
  [[nodiscard]] bool save(const std::filesystem::path& file) const;

 private:
  struct Entry {
    fs::FileStamp stamp;
    bool picturesDecoded = false;
    PicturesInfo pictures;                      // all Unknown unless picturesDecoded
    PackageLayout layout;                       // nothing known: every header is read
    PackageFault refused = PackageFault::None;  // None: it read whole
    bool operator==(const Entry&) const = default;
  };
  std::map<std::string, Entry> entries_;
  bool changed_ = false;
};

// Where the library's list is kept: beside the library folder, not in it.
std::filesystem::path checkedPackagesFile(const std::filesystem::path& appPath);

}  // namespace tw
