#include "packages/package_manifest.h"

#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace tw {

namespace {

using nlohmann::json;

constexpr size_t kMaxStringBytes = 32767;

struct ManifestError {
  std::string text;
};

std::string text(const json& doc, const char* key) {
  if (!doc.contains(key)) return {};
  const json& v = doc.at(key);
  if (!v.is_string()) throw ManifestError{std::string("\"") + key + "\" must be a text"};
  std::string s = v.get<std::string>();
  if (utf8ToCp1252(s).size() > kMaxStringBytes) {
    throw ManifestError{std::string("\"") + key + "\" is longer than 32767 characters"};
  }
  return s;
}

int32_t number(const json& doc, const char* key) {
  if (!doc.contains(key)) return 0;
  const json& v = doc.at(key);
  if (!v.is_number_integer() || v.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
      v.get<int64_t>() > std::numeric_limits<int32_t>::max()) {
    throw ManifestError{std::string("\"") + key + "\" must be a whole number (32-bit)"};
  }
  return static_cast<int32_t>(v.get<int64_t>());
}

Bytes readSource(const std::filesystem::path& path) {
  auto bytes = fs::readFile(path);
  if (!bytes) throw ManifestError{"cannot read " + path.string()};
  return std::move(*bytes);
}

PictureRef picture(const json& doc, const char* key, const std::filesystem::path& folder,
                   const PictureDecoder* decoder) {
  std::string name = text(doc, key);
  if (name.empty()) return nullptr;
  auto path = folder / pathFromUtf8(name);
  auto out = std::make_shared<StadiumPicture>();
  out->bytes = readSource(path);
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

json infoJson(const CStadiumEntry& meta, const DataCollection& data) {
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
  for (const auto& d : data) sizes.push_back(d ? d->Size() : 0);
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

ManifestResult LoadPackageManifest(const std::filesystem::path& manifest,
                                   const PictureDecoder* decoder) {
  ManifestResult result;
  try {
    auto raw = fs::readFile(manifest);
    if (!raw) throw ManifestError{"cannot read " + manifest.string()};
    json doc = json::parse(raw->begin(), raw->end());
    if (!doc.is_object()) throw ManifestError{"the manifest must be a JSON object"};
    auto folder = manifest.parent_path();

    auto record = std::make_shared<CStadiumEntry>();
    record->Name = text(doc, "name");
    record->Location = text(doc, "location");
    record->Copyright = text(doc, "copyright");
    record->Replaces = text(doc, "replaces");
    record->UniqueD1 = number(doc, "unique_d1");
    record->UniqueD2 = number(doc, "unique_d2");
    record->ReqVersion = number(doc, "req_version");
    int extended = int(doc.contains("capacity")) + int(doc.contains("year_built")) +
                   int(doc.contains("home_team_id"));
    if (extended != 0 && extended != 3) {
      throw ManifestError{
          "\"capacity\", \"year_built\" and \"home_team_id\" come together or not at all"};
    }
    record->HasExtended = extended == 3;
    record->Capacity = number(doc, "capacity");
    record->yearbuilt = number(doc, "year_built");
    record->HomeTeamId = number(doc, "home_team_id");
    record->Picture = picture(doc, "picture", folder, decoder);
    record->PictureBig = picture(doc, "picture_big", folder, decoder);

    if (doc.contains("files") && !doc.at("files").is_array()) {
      throw ManifestError{"\"files\" must be a list"};
    }
    std::map<std::filesystem::path, int32_t> entryOfSource;
    for (const json& file : doc.value("files", json::array())) {
      if (!file.is_object()) throw ManifestError{"each element of \"files\" must be an object"};
      auto entry = std::make_shared<CScriptEntry>();
      entry->BigFilename = text(file, "big");
      entry->Filename = text(file, "name");
      if (entry->Filename.empty()) throw ManifestError{"a file has no \"name\""};
      if (file.contains("fsh") && !file.at("fsh").is_boolean()) {
        throw ManifestError{"\"fsh\" must be true or false"};
      }
      entry->FSHScript = file.value("fsh", false);
      entry->FSHName = text(file, "fsh_name");
      entry->flags = number(file, "flags");
      std::string source = text(file, "source");
      if (source.empty())
        throw ManifestError{"the file \"" + entry->Filename + "\" has no \"source\""};
      auto path = std::filesystem::weakly_canonical(folder / pathFromUtf8(source));
      auto found = entryOfSource.find(path);
      if (found == entryOfSource.end()) {
        record->data->push_back(std::make_shared<CBinaryData>(readSource(path)));
        found = entryOfSource.emplace(path, int32_t(record->data->size() - 1)).first;
      }
      entry->ReplaceIndex = found->second;
      record->Script.push_back(std::move(entry));
    }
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

std::string PackageInfoJson(const CStadiumEntry& meta, const DataCollection& data) {
  return infoJson(meta, data).dump(2);
}

std::string PackageInfoText(const CStadiumEntry& meta, const DataCollection& data) {
  std::ostringstream out;
  auto pictureText = [](const PictureRef& p) -> std::string {
    if (!p) return "none";
    return std::string(pictureFormatName(p->info.format)) + " " + std::to_string(p->info.width) +
           "x" + std::to_string(p->info.height) + " (" + std::to_string(p->bytes.size()) +
           " bytes)";
  };
  out << "file:        " << meta.Filename.string() << '\n'
      << "name:        " << meta.Name << '\n'
      << "location:    " << meta.Location << '\n'
      << "copyright:   " << meta.Copyright << '\n'
      << "replaces:    " << meta.Replaces << '\n'
      << "identity:    " << meta.UniqueD1 << ':' << meta.UniqueD2 << '\n'
      << "req version: " << meta.ReqVersion << '\n';
  if (meta.HasExtended) {
    out << "capacity:    " << meta.Capacity << '\n'
        << "year built:  " << meta.yearbuilt << '\n'
        << "home team:   " << meta.HomeTeamId << '\n';
  }
  out << "picture:     " << pictureText(meta.Picture) << '\n'
      << "picture big: " << pictureText(meta.PictureBig) << '\n'
      << "script:      " << meta.Script.size() << " entries\n";
  for (const auto& e : meta.Script) {
    out << "  [" << e->ReplaceIndex << "] " << (e->FSHScript ? "fsh  " : "file ")
        << (e->BigFilename.empty() ? std::string("(loose)") : e->BigFilename) << " : "
        << e->Filename;
    if (e->FSHScript) out << " / " << e->FSHName;
    out << "  flags " << e->flags << '\n';
  }
  out << "data:        " << data.size() << " entries\n";
  for (size_t i = 0; i < data.size(); ++i) {
    out << "  [" << i << "] " << (data[i] ? data[i]->Size() : 0) << " bytes\n";
  }
  return out.str();
}

}  // namespace tw
