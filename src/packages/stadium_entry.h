#pragma once
// CStadiumEntry: what one stadium package (or backup package) says: identity, texts, numbers for
// the game database, two preview pictures, the install script and, while an installation runs,
// the data entries. Texts are UTF-8 (converted from Windows-1252 at the file boundary).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "packages/binary_data.h"
#include "packages/picture_decoder.h"
#include "packages/script_entry.h"

namespace tw {

// A preview picture as the package holds it: the image file's bytes, and the format and size the
// picture decoder found (Unknown/0x0 when the record was read without a decoder).
struct StadiumPicture {
  Bytes bytes;
  PictureInfo info;
};
using PictureRef = std::shared_ptr<const StadiumPicture>;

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
};

using StadiumEntryRef = std::shared_ptr<CStadiumEntry>;

}  // namespace tw
