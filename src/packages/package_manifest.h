#pragma once
// The `pack` manifest (a JSON file naming a package's record, pictures and data files) and the
// `info` description of a package (JSON with the record's snake_case keys).
#include <filesystem>
#include <string>
#include <vector>

#include "packages/picture_decoder.h"
#include "packages/stadium_entry.h"

namespace tw {

struct ManifestResult {
  StadiumEntryRef record;  // null on failure
  std::string error;       // what is wrong, for the user; empty on success
};

// Reads the manifest and every file it names (paths relative to the manifest's folder) into a
// record ready for writePackage: texts, numbers, pictures (checked with decoder when given),
// script entries and data entries; files named by the same source share one data entry.
ManifestResult loadPackageManifest(const std::filesystem::path& manifest,
                                   const PictureDecoder* decoder);

// The sizes of data entries, in their order.
std::vector<int32_t> dataSizesOf(const DataCollection& data);

// One JSON document describing a package: record, pictures (format, width, height or null),
// script and the data entries' sizes. meta is a metadata-mode record, dataSizes the sizes of its
// data entries (as a whole read finds them, PackageCheck::dataSizes).
std::string packageInfoJson(const CStadiumEntry& meta, const std::vector<int32_t>& dataSizes);
// The same as readable text lines.
std::string packageInfoText(const CStadiumEntry& meta, const std::vector<int32_t>& dataSizes);

}  // namespace tw
