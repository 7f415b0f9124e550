/*
 * Builds a package record in memory from a JSON manifest and the files it names, and describes a
 * record as JSON or as plain text. loadPackageManifest parses the manifest, checks its keys, then
 * fills the record through small helpers that each read one value. Those helpers throw
 * ManifestError at the first problem, and loadPackageManifest turns it into the result's error
 * text, so a manifest is accepted whole or not at all. The two describing functions take the data
 * sizes as a separate list, which dataSizesOf makes from a collection, so they need none of the
 * contents.
 */
#include "packages/package_manifest.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/game_path.h"
#include "platform/path_text.h"

namespace tw {

namespace {

using nlohmann::json;

// Counted in Windows-1252 bytes, not in the manifest's UTF-8 bytes. The message in text spells the
// number out, so the two must change together.
constexpr size_t kMaxStringBytes = 32767;

// Not derived from std::exception, so a handler for that type does not catch it: the helpers that
// throw it must run inside loadPackageManifest's try block.
struct ManifestError {
  std::string text;
};

std::string keyName(std::string_view key) {
  return "\"" + std::string(key) + "\"";
}

// An absent key gives an empty text, just as "" does, so callers that need a value test for empty.
// A key present with null is refused, since null is not a string.
std::string text(const json& doc, const char* key) {
  if (!doc.contains(key)) return {};
  const json& v = doc.at(key);
  if (!v.is_string()) throw ManifestError{keyName(key) + " must be a text"};
  std::string s = v.get<std::string>();
  // The converted copy serves only to measure; the text returned stays UTF-8. A text of 20000 "é"
  // takes 40000 bytes in UTF-8 but 20000 in Windows-1252, so it passes.
  if (utf8ToCp1252(s).size() > kMaxStringBytes) {
    throw ManifestError{std::string("\"") + key + "\" is longer than 32767 characters"};
  }
  return s;
}

// A key that is not one of known is most likely a typo of one that is: refuse it rather than
// build a package without the value the author meant to give.
template <size_t N>
void refuseUnknownKeys(const json& object, const std::array<std::string_view, N>& known,
                       std::string_view where) {
  for (const auto& item : object.items()) {
    if (std::find(known.begin(), known.end(), item.key()) == known.end())
      throw ManifestError{"unknown key " + keyName(item.key()) + std::string(where)};
  }
}

void require(const json& doc, const char* key, std::string_view where = {}) {
  if (!doc.contains(key)) throw ManifestError{keyName(key) + " is missing" + std::string(where)};
}

// An absent key gives 0 without a range check, so a key that has to be there needs require first.
// Both bounds are inclusive.
int32_t number(const json& doc, const char* key,
               int64_t lowest = std::numeric_limits<int32_t>::min(),
               int64_t highest = std::numeric_limits<int32_t>::max()) {
  if (!doc.contains(key)) return 0;
  const json& v = doc.at(key);
  // A number written as 5.0 or 5e0 is a floating-point value to the parser and is refused too.
  if (!v.is_number_integer()) throw ManifestError{keyName(key) + " must be a whole number"};
  const bool isUnsigned = v.is_number_unsigned();
  // Read straight as int64_t, 18446744073709551615 would become -1 and pass for "flags", whose
  // range includes negative numbers. An unsigned value above highest becomes highest + 1 instead,
  // which the next test refuses; the bounds are 64 bits wide so that this sum cannot overflow for
  // 32-bit limits.
  const int64_t value =
      isUnsigned && v.get<uint64_t>() > uint64_t(highest) ? highest + 1 : v.get<int64_t>();
  if (value < lowest || value > highest) {
    throw ManifestError{keyName(key) + " must lie between " + std::to_string(lowest) + " and " +
                        std::to_string(highest)};
  }
  return static_cast<int32_t>(value);
}

// JSON allows a key twice in one object and the reader keeps one of the values; in a manifest
// that is a slip of the author's, so it is named instead.
json parseRefusingDuplicates(const Bytes& raw) {
  // One list of keys per object still open, the innermost last. Keys are compared only within
  // their own object: in {"name":"A","files":[{"name":"x"},{"name":"y"}]} the three "name" keys
  // land in three lists and none counts as a duplicate.
  std::vector<std::vector<std::string>> openObjects;
  std::string duplicate;
  json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      openObjects.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      if (!openObjects.empty()) openObjects.pop_back();
    } else if (event == json::parse_event_t::key && !openObjects.empty()) {
      std::string key = parsed.get<std::string>();
      auto& keys = openObjects.back();
      // Only the first duplicate is remembered and the parse goes on. The throw comes after it, so
      // a syntax error anywhere in the manifest is reported in preference to a duplicate.
      if (std::find(keys.begin(), keys.end(), key) != keys.end() && duplicate.empty())
        duplicate = key;
      keys.push_back(std::move(key));
    }
    // Returning false would drop the value from the parsed document.
    return true;
  };
  json doc = json::parse(raw.begin(), raw.end(), callback);
  if (!duplicate.empty()) throw ManifestError{keyName(duplicate) + " is given twice"};
  return doc;
}

// A key that loadPackageManifest reads from the top-level object has to stand here, or manifests
// that use it are refused. The count must match too: a larger one would add empty names, and the
// key "" would then be accepted.
constexpr std::array<std::string_view, 13> kRecordKeys = {
    "name",     "location",   "copyright",    "replaces", "unique_d1",   "unique_d2", "req_version",
    "capacity", "year_built", "home_team_id", "picture",  "picture_big", "files"};
constexpr std::array<std::string_view, 6> kFileKeys = {"big",   "name", "source",
                                                       "flags", "fsh",  "fsh_name"};

Bytes readSource(const std::filesystem::path& path) {
  auto bytes = fs::readFile(path);
  if (!bytes) throw ManifestError{"cannot read " + path.string()};
  return std::move(*bytes);
}

// An absent or empty name means no picture and gives null. The name is taken relative to folder,
// but an absolute one replaces the folder, as joining paths does.
PictureRef picture(const json& doc, const char* key, const std::filesystem::path& folder,
                   const PictureDecoder* decoder) {
  std::string name = text(doc, key);
  if (name.empty()) return nullptr;
  auto path = folder / pathFromUtf8(name);
  auto out = std::make_shared<StadiumPicture>();
  out->bytes = readSource(path);
  // Without a decoder the bytes are taken unchecked and info keeps its initial values.
  if (decoder) {
    auto info = decoder->decode(out->bytes);
    if (!info) throw ManifestError{path.string() + " is not a picture that can be loaded"};
    out->info = *info;
  }
  return out;
}

json pictureJson(const PictureRef& p) {
  if (!p) return nullptr;
  return json{{"format", std::string(pictureFormatName(p->info.format))},
              {"width", p->info.width},
              {"height", p->info.height}};
}

// The result is a description, not a manifest to load again: keys such as "file" and "script" are
// not in kRecordKeys and would be refused.
json infoJson(const CStadiumEntry& meta, const std::vector<int32_t>& dataSizes) {
  json script = json::array();
  for (const auto& e : meta.Script) {
    script.push_back({{"fsh", e->FSHScript},
                      {"big_filename", e->BigFilename},
                      {"filename", e->Filename},
                      {"fsh_name", e->FSHName},
                      {"replace_index", e->ReplaceIndex},
                      {"flags", e->flags}});
  }
  json sizes = json::array();
  for (const int32_t size : dataSizes) sizes.push_back(size);
  return json{{"file", meta.Filename.string()},
              {"name", meta.Name},
              {"location", meta.Location},
              {"copyright", meta.Copyright},
              {"replaces", meta.Replaces},
              {"unique_d1", meta.UniqueD1},
              {"unique_d2", meta.UniqueD2},
              {"req_version", meta.ReqVersion},
              {"has_extended", meta.HasExtended},
              {"capacity", meta.Capacity},
              {"year_built", meta.yearbuilt},
              {"home_team_id", meta.HomeTeamId},
              {"picture", pictureJson(meta.Picture)},
              {"picture_big", pictureJson(meta.PictureBig)},
              {"script", script},
              {"data_sizes", sizes}};
}

}  // namespace

ManifestResult loadPackageManifest(const std::filesystem::path& manifest,
                                   const PictureDecoder* decoder) {
  ManifestResult result;
  try {
    auto raw = fs::readFile(manifest);
    if (!raw) throw ManifestError{"cannot read " + manifest.string()};
    json doc = parseRefusingDuplicates(*raw);
    if (!doc.is_object()) throw ManifestError{"the manifest must be a JSON object"};
    auto folder = manifest.parent_path();

    refuseUnknownKeys(doc, kRecordKeys, "");
    require(doc, "name");
    require(doc, "unique_d1");
    require(doc, "unique_d2");
    require(doc, "files");

    auto record = std::make_shared<CStadiumEntry>();
    record->Name = text(doc, "name");
    if (record->Name.empty()) throw ManifestError{"\"name\" must not be empty"};
    record->Location = text(doc, "location");
    record->Copyright = text(doc, "copyright");
    record->Replaces = text(doc, "replaces");
    // 0 in unique_d1 marks the game's own stadium (the base package); -1:-1 is a backup's.
    record->UniqueD1 = number(doc, "unique_d1", 0);
    record->UniqueD2 = number(doc, "unique_d2", 0);
    record->ReqVersion = number(doc, "req_version", 0);
    // Each key present counts one, so "capacity" and "year_built" without "home_team_id" give 2
    // and are refused.
    int extended = int(doc.contains("capacity")) + int(doc.contains("year_built")) +
                   int(doc.contains("home_team_id"));
    if (extended != 0 && extended != 3) {
      throw ManifestError{
          "\"capacity\", \"year_built\" and \"home_team_id\" come together or not at all"};
    }
    record->HasExtended = extended == 3;
    // All three read as 0 when absent; HasExtended is what tells a given 0 from a missing value.
    record->Capacity = number(doc, "capacity", 0);
    record->yearbuilt = number(doc, "year_built", 0, 9999);
    record->HomeTeamId = number(doc, "home_team_id", 0);
    record->Picture = picture(doc, "picture", folder, decoder);
    record->PictureBig = picture(doc, "picture_big", folder, decoder);

    if (!doc.at("files").is_array()) throw ManifestError{"\"files\" must be a list"};
    // Maps a source's path to its index in record->data, so a file that several entries name is
    // read and stored once.
    std::map<std::filesystem::path, int32_t> entryOfSource;
    for (const json& file : doc.at("files")) {
      if (!file.is_object()) throw ManifestError{"each element of \"files\" must be an object"};
      // Script grows by one entry per round, so this is the element's position counted from 1.
      const std::string where = " in file " + std::to_string(record->Script.size() + 1);
      refuseUnknownKeys(file, kFileKeys, where);
      auto entry = std::make_shared<CScriptEntry>();
      entry->BigFilename = text(file, "big");
      entry->Filename = text(file, "name");
      if (entry->Filename.empty()) throw ManifestError{"a file has no \"name\"" + where};
      // Tested before value(), which would throw a JSON type error for a non-boolean, and the
      // handler below would report that as invalid JSON.
      if (file.contains("fsh") && !file.at("fsh").is_boolean()) {
        throw ManifestError{"\"fsh\" must be true or false" + where};
      }
      entry->FSHScript = file.value("fsh", false);
      entry->FSHName = text(file, "fsh_name");
      // Tests for the key rather than its text, so even an empty "fsh_name" is refused here.
      if (!entry->FSHScript && file.contains("fsh_name"))
        throw ManifestError{"\"fsh_name\" belongs to an FSH entry (\"fsh\": true)" + where};
      entry->flags = number(file, "flags");
      // An archive path, or a loose file's name, is a place in the game folder: one that leads
      // out of it would never be installed, so it is refused here already.
      if (!entry->BigFilename.empty() && !gameNameComponents(entry->BigFilename))
        throw ManifestError{"\"big\" must be a path inside the game folder" + where};
      if (entry->BigFilename.empty() && !gameNameComponents(entry->Filename))
        throw ManifestError{"\"name\" of a loose file must be a path inside the game folder" +
                            where};
      std::string source = text(file, "source");
      if (source.empty())
        throw ManifestError{"the file \"" + entry->Filename + "\" has no \"source\""};
      // Different spellings of one path must meet in the map: sources a.fsh, b.fsh and ./a.fsh
      // give the indices 0, 1 and 0, with two data entries. A path that does not exist is accepted
      // at this point, and readSource then names it in its error.
      auto path = std::filesystem::weakly_canonical(folder / pathFromUtf8(source));
      auto found = entryOfSource.find(path);
      if (found == entryOfSource.end()) {
        record->data->push_back(std::make_shared<CBinaryData>(readSource(path)));
        found = entryOfSource.emplace(path, int32_t(record->data->size() - 1)).first;
      }
      entry->ReplaceIndex = found->second;
      record->Script.push_back(std::move(entry));
    }
    // Set last, after everything that can throw a ManifestError, so an error never comes with a
    // half-filled record.
    result.record = std::move(record);
  } catch (const ManifestError& e) {
    result.error = e.text;
  } catch (const json::exception& e) {
    result.error = std::string("the manifest is not valid JSON: ") + e.what();
  } catch (const std::filesystem::filesystem_error& e) {
    result.error = e.what();
  } catch (const std::bad_alloc&) {
    result.error = "out of memory";
  }
  return result;
}

// A null entry counts as 0 bytes but keeps its place, so positions still match ReplaceIndex.
// Asking for the size does not read a file range into memory.
std::vector<int32_t> dataSizesOf(const DataCollection& data) {
  std::vector<int32_t> sizes;
  sizes.reserve(data.size());
  for (const auto& d : data) sizes.push_back(d ? d->size() : 0);
  return sizes;
}

// The record's texts must be valid UTF-8: dump throws a JSON type error otherwise, and it is not
// caught here.
std::string packageInfoJson(const CStadiumEntry& meta, const std::vector<int32_t>& dataSizes) {
  return infoJson(meta, dataSizes).dump(2);
}

std::string packageInfoText(const CStadiumEntry& meta, const std::vector<int32_t>& dataSizes) {
  std::ostringstream out;
  auto pictureText = [](const PictureRef& p) -> std::string {
    if (!p) return "none";
    return std::string(pictureFormatName(p->info.format)) + " " + std::to_string(p->info.width) +
           "x" + std::to_string(p->info.height) + " (" + std::to_string(p->byteCount()) + " bytes)";
  };
  out << "file:        " << meta.Filename.string() << '\n'
      << "name:        " << meta.Name << '\n'
      << "location:    " << meta.Location << '\n'
      << "copyright:   " << meta.Copyright << '\n'
      << "replaces:    " << meta.Replaces << '\n'
      << "identity:    " << meta.UniqueD1 << ':' << meta.UniqueD2 << '\n'
      << "req version: " << meta.ReqVersion << '\n';
  // Left out when the record has no extended values, whereas the JSON form gives them regardless,
  // beside "has_extended".
  if (meta.HasExtended) {
    out << "capacity:    " << meta.Capacity << '\n'
        << "year built:  " << meta.yearbuilt << '\n'
        << "home team:   " << meta.HomeTeamId << '\n';
  }
  out << "picture:     " << pictureText(meta.Picture) << '\n'
      << "picture big: " << pictureText(meta.PictureBig) << '\n'
      << "script:      " << meta.Script.size() << " entries\n";
  for (const auto& e : meta.Script) {
    // The number in brackets is the entry's index in the data list printed below, so two lines
    // with the same number share one content.
    out << "  [" << e->ReplaceIndex << "] " << (e->FSHScript ? "fsh  " : "file ")
        << (e->BigFilename.empty() ? std::string("(loose)") : e->BigFilename) << " : "
        << e->Filename;
    if (e->FSHScript) out << " / " << e->FSHName;
    out << "  flags " << e->flags << '\n';
  }
  out << "data:        " << dataSizes.size() << " entries\n";
  for (size_t i = 0; i < dataSizes.size(); ++i)
    out << "  [" << i << "] " << dataSizes[i] << " bytes\n";
  return out.str();
}

}  // namespace tw
