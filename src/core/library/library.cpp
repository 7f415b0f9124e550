#include "core/library/library.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>
#include <vector>

#include "core/library/add_set.h"
#include "core/library/checked_packages.h"
#include "core/library/package_check.h"
#include "core/library/package_script_check.h"
#include "core/program/game_session.h"
#include "core/program/rounding.h"
#include "core/program/settings.h"
#include "packages/pkg_reader.h"
#include "packages/stb_picture_decoder.h"
#include "platform/file_io.h"
#include "platform/path_text.h"
#include "platform/text_case.h"

namespace tw {

namespace {

bool hasPackageExtension(const std::filesystem::path& name) {
  return equalsIgnoringCase(name.extension().string(), ".sti");
}

// The package files of the library folder, ordered by name (ordinal), so every scan of the same
// folder sees them in the same order.
std::vector<std::filesystem::path> listPackages(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::filesystem::path>> named;  // (name, file)
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return {};
  for (const auto& item : it) {
    std::error_code typeEc;
    if (!item.is_regular_file(typeEc) || typeEc) continue;
    std::filesystem::path name = item.path().filename();
    if (hasPackageExtension(name)) named.emplace_back(name.string(), item.path());
  }
  // Each name taken out once, not at every comparison.
  std::sort(named.begin(), named.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::filesystem::path> files;
  files.reserve(named.size());
  for (auto& [name, file] : named) files.push_back(std::move(file));
  return files;
}

StadiumEntryRef loadMetadata(App& app, const std::filesystem::path& path, bool writeBackPlain,
                             const PictureDecoder* decoder = nullptr) {
  CPkgReader reader(decoder, [&app] { app.messenger().pumpEvents(); });
  reader.writeBackPlain = writeBackPlain;
  if (!reader.Load(path, PackageRead::Metadata)) return nullptr;
  return reader.StadiumEntry;
}

void showMessage(App& app, Icon icon, std::string_view key, const MessageArgs& args = {}) {
  app.messenger().show(icon, Buttons::Ok, key, args);
}

}  // namespace

std::filesystem::path libraryFolder(const App& app) {
  return app.paths.AppPath / "packages";
}

namespace {

// The format and size of a record's pictures, as the list keeps them.
PicturesInfo picturesInfoOf(const CStadiumEntry& record) {
  return {record.Picture ? record.Picture->info : PictureInfo{},
          record.PictureBig ? record.PictureBig->info : PictureInfo{}};
}

// A library file read as the scan accepts it: wholly, data area included, unless the list of
// checked packages says this very version of the file already read so (its record is then read
// and checked as every scan does). A file that reads whole is added to the list. Its pictures
// are decoded whole unless the list says a decoder accepted them in this version of the file;
// then their format and size come from the list, or from their headers when the list does not
// have them. Either way the pictures stay in the file: the record says where, and the windows
// read them from there when they draw them (pictureBytes).
WholePackage readLibraryPackage(App& app, const std::optional<fs::Folder>& folder,
                                const std::filesystem::path& file, const std::string& name,
                                const PictureDecoder* decoder, CheckedPackages& checked) {
  // Opened by its name in the library folder, which the scan holds open (not by its whole path).
  auto open = [&] {
    return folder ? fs::File::openIn(*folder, file) : fs::File::open(file, fs::File::Mode::Read);
  };
  // The file is opened once: its stamp is the one opening found, and the read, record alone or
  // whole, reads that very file.
  Expected<fs::File> opened = open();
  if (!opened) return {nullptr, PackageFault::Unreadable};
  const std::optional<fs::FileStamp> before = fs::fileStamp(*opened);
  CheckedPackages::Vouched vouched =
      before ? checked.lookUp(name, *before) : CheckedPackages::Vouched{};
  const auto known = vouched.known;
  // A file refused in this very version is refused again without a read.
  if (before) {
    if (auto fault = checked.refusal(name, *before, decoder != nullptr)) return {nullptr, *fault};
  }
  CPkgReader reader(decoder, [&app] { app.messenger().pumpEvents(); });
  // A compressed package is rewritten in the plain form on every path, so one whose rewrite
  // failed once (a full disk, a folder that could not be written) is tried again.
  reader.writeBackPlain = true;
  reader.picturesInFile = true;
  if (known != CheckedPackages::Known::Nothing) {
    reader.picturesChecked = known == CheckedPackages::Known::ReadWholeWithPictures;
    reader.knownPictures = vouched.pictures;
    reader.knownLayout = vouched.layout;
    if (reader.Load(std::move(*opened), PackageRead::Metadata)) {
      // Pictures decoded for the first time in this version of the file, or whose format and
      // size the list did not have, are remembered so; and where the pictures and the data area
      // lie, when the list did not have that (a list of an older version).
      const PicturesInfo pictures = picturesInfoOf(*reader.StadiumEntry);
      const bool newPictures =
          decoder && (!reader.picturesChecked || reader.knownPictures != pictures);
      const bool newLayout = reader.layout != reader.knownLayout.value_or(PackageLayout{});
      if ((newPictures || newLayout) && fs::fileStamp(file) == before)
        checked.set(name, *before, /*picturesDecoded=*/decoder != nullptr, pictures, reader.layout);
      return {reader.StadiumEntry, PackageFault::None};
    }
    // Load took the file; the whole read opens it again (the list was wrong about it).
    opened = open();
    if (!opened) return {nullptr, PackageFault::Unreadable};
    reader.picturesChecked = false;
    reader.knownPictures.reset();
    reader.knownLayout.reset();
  }
  const PackageCheck check = reader.loadWhole(std::move(*opened));
  if (!check.ok()) {
    if (before && fs::fileStamp(file) == before)
      checked.refuse(name, *before, /*picturesDecoded=*/decoder != nullptr, check.fault);
    return {nullptr, check.fault};
  }
  // Only a file that stayed as it was while it was read is remembered (a compressed package
  // rewritten in the plain form is remembered by the next scan).
  if (before && fs::fileStamp(file) == before)
    checked.set(name, *before, /*picturesDecoded=*/decoder != nullptr,
                picturesInfoOf(*reader.StadiumEntry), reader.layout);
  return {reader.StadiumEntry, PackageFault::None};
}

void scan(App& app, const PictureDecoder* decoder, bool saveChecked) {
  const CurrentStadiumIds ids = loadCurrentStadiumIds(app);
  const std::filesystem::path checkedFile = checkedPackagesFile(app.paths.AppPath);
  CheckedPackages checked = CheckedPackages::load(checkedFile);
  std::vector<std::string> present;
  app.library.Stadiums.clear();
  app.library.skippedPackages.clear();
  auto skip = [&app](const std::filesystem::path& file, std::string reason) {
    app.library.skippedPackages.push_back({file, std::move(reason)});
  };
  bool haveBase = false;
  int32_t id = 0;
  const std::filesystem::path folderPath = libraryFolder(app);
  const std::optional<fs::Folder> folder = fs::Folder::open(folderPath);
  const std::vector<std::filesystem::path> files = listPackages(folderPath);
  present.reserve(files.size());
  for (const auto& file : files) {
    const std::string name = utf8FromPath(file.filename());
    present.push_back(name);
    WholePackage package = readLibraryPackage(app, folder, file, name, decoder, checked);
    if (!package) {
      skip(file, packageFaultText(package.fault));
      continue;
    }
    StadiumEntryRef e = package.record;
    if (e->ReqVersion > ProgramRevision) {
      skip(file, "needs program revision " + std::to_string(e->ReqVersion));
      continue;
    }
    // One base package only: a second one could take the role of the game's own stadium.
    if (e->UniqueD1 == 0 && haveBase) {
      skip(file, "a second base package (UniqueD1 0)");
      continue;
    }
    haveBase = haveBase || e->UniqueD1 == 0;
    e->Id = ++id;
    // The list stays ordered by name, a new record after those of the same name: its place is
    // found by halving, not by walking the list (a scan of n packages would compare n * n / 2).
    auto at = std::upper_bound(
        app.library.Stadiums.begin(), app.library.Stadiums.end(), e,
        [](const StadiumEntryRef& a, const StadiumEntryRef& b) { return a->Name < b->Name; });
    app.library.Stadiums.insert(at, e);
    if (ids.h1 == e->UniqueD1 && ids.h2 == e->UniqueD2) app.library.CurrentStadium = e;
  }
  checked.keepOnly(std::move(present));
  // A list that cannot be written costs the next scan the whole reads again, nothing more.
  if (saveChecked && checked.changed()) (void)checked.save(checkedFile);
}

}  // namespace

void ScanLibrary(App& app, const PictureDecoder* decoder) {
  scan(app, decoder, /*saveChecked=*/true);
}

void scanLibraryOnly(App& app, const PictureDecoder* decoder) {
  // A program that only looks writes nothing of its own, the list of checked packages included.
  scan(app, decoder, /*saveChecked=*/false);
}

StadiumEntryRef findBasePackage(const App& app) {
  return app.library.basePackage();
}

bool CheckPackageVersion(App& app, const std::filesystem::path& path) {
  // The pictures are decoded as info and the windows decode them: a package whose preview no
  // decoder takes would be added, then left out of the list by every scan that checks pictures.
  const StbPictureDecoder decoder;
  StadiumEntryRef e = readWholePackage(app, path, false, &decoder).record;
  if (!e) return false;
  if (e->ReqVersion > ProgramRevision) {
    showMessage(app, Icon::Exclamation, "ERR_NEWVERSIONREQ");
    return false;
  }
  return true;
}

bool IsDuplicatePackage(App& app, const std::filesystem::path& path) {
  StadiumEntryRef e = loadMetadata(app, path, false);
  if (!e) return false;
  return std::any_of(app.library.Stadiums.begin(), app.library.Stadiums.end(),
                     [&](const StadiumEntryRef& s) {
                       return s && s->UniqueD1 == e->UniqueD1 && s->UniqueD2 == e->UniqueD2;
                     });
}

bool isSecondBasePackage(App& app, const std::filesystem::path& path) {
  StadiumEntryRef e = loadMetadata(app, path, false);
  return e && e->UniqueD1 == 0 && findBasePackage(app) != nullptr;
}

std::string libraryPrefix(float r) {
  const float scaled = r * 10000.0f;
  const int32_t value = roundHalfEven(static_cast<double>(scaled));
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value < 0 ? 0 : value));
  return text;
}

RandomFraction defaultRandomFraction() {
  // Seeded from the time of day and the system's random source: two programs adding at the same
  // moment still draw different prefixes.
  auto engine = std::make_shared<std::mt19937>(
      static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
      std::random_device{}());
  return [engine] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(*engine); };
}

bool isSameLibraryFile(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::error_code ec;
  auto a = std::filesystem::absolute(source, ec).lexically_normal();
  auto b = std::filesystem::absolute(target, ec).lexically_normal();
  if (equalsIgnoringCase(a.string(), b.string())) return true;
  bool same = std::filesystem::equivalent(source, target, ec);
  return !ec && same;
}

std::optional<std::filesystem::path> freeLibraryTarget(const std::filesystem::path& target,
                                                       const RandomFraction& random) {
  if (!fs::fileExists(target)) return target;
  const RandomFraction draw = random ? random : defaultRandomFraction();
  const std::string name = target.filename().string();
  // 10001 prefixes exist; after many draws, try each one in turn rather than loop forever.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    float r = draw();
    if (!(r >= 0.0f && r < 1.0f)) r = 0.0f;
    auto candidate = target.parent_path() / (libraryPrefix(r) + "_" + name);
    if (!fs::fileExists(candidate)) return candidate;
  }
  for (int value = 0; value <= 10000; ++value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    auto candidate = target.parent_path() / (std::string(text) + "_" + name);
    if (!fs::fileExists(candidate)) return candidate;
  }
  return std::nullopt;
}

bool ensureLibraryFolder(const App& app) {
  const std::filesystem::path folder = libraryFolder(app);
  return fs::isFolder(folder) || fs::createFolder(folder);
}

bool copyIntoLibrary(const std::filesystem::path& source, const std::filesystem::path& target) {
  auto in = fs::File::open(source, fs::File::Mode::Read);
  if (!in) return false;
  auto size = in->size();
  if (!size) return false;
  const fs::Path temp = fs::siblingTempPath(target);
  auto out = fs::File::open(temp, fs::File::Mode::CreateNew);
  if (!out) return false;
  bool ok = true;
  Bytes chunk(std::min<uint64_t>(*size, uint64_t(4) << 20));
  for (uint64_t offset = 0; ok && offset < *size;) {
    const uint64_t n = std::min<uint64_t>(chunk.size(), *size - offset);
    std::span<uint8_t> part(chunk.data(), static_cast<size_t>(n));
    ok = in->readAt(offset, part) && out->writeAt(offset, part);
    offset += n;
  }
  ok = ok && out->flush() && out->close();
  // The operation lock keeps other programs of ours away; a file that appeared meanwhile all the
  // same is left alone.
  ok = ok && !fs::fileExists(target) && fs::replaceFile(temp, target);
  if (!ok) {
    (void)out->close();  // the copy is dropped whole
    (void)fs::removeFile(temp);
  }
  return ok;
}

namespace {

struct AddSteps {
  App& app;
  const AddProgress& progress;
  void at(int percent) const {
    if (progress.MaxProgress) progress.MaxProgress(percent);
    app.messenger().pumpEvents();
  }
};

// How one add goes about it: the source, the library name, and whether its refusals are shown.
struct AddRequest {
  std::filesystem::path given;
  std::string name;  // the library file's name
  AddSource from = AddSource::Copy;
  bool showRefusals = true;
  bool fromCommandLine = false;
};

AddOutcome addPackage(App& app, const AddRequest& request, const RandomFraction& random,
                      const AddProgress& progress) {
  const bool fromCommandLine = request.fromCommandLine;
  const std::filesystem::path& given = request.given;
  AddSteps steps{app, progress};
  AddOutcome outcome;
  auto refuse = [&](AddResult result, std::string_view key, MessageArgs args = {}) {
    if (request.showRefusals) showMessage(app, Icon::Exclamation, key, args);
    outcome.key = std::string(key);
    outcome.args = std::move(args);
    outcome.result = result;
    return outcome;
  };
  auto lock = lockOperation(app);
  if (!lock) {
    outcome.result = AddResult::Busy;
    return outcome;
  }
  std::error_code ec;
  std::filesystem::path source = std::filesystem::absolute(given, ec);
  if (ec) source = given;
  if (fromCommandLine) steps.at(10);
  if (!fs::fileExists(source))
    return refuse(AddResult::NotFound, "ERR_CANTFINDFILE", {given.string()});
  if (fromCommandLine) steps.at(15);

  std::filesystem::path target = libraryFolder(app) / pathFromUtf8(request.name);
  if (request.from == AddSource::Copy && isSameLibraryFile(source, target))
    return refuse(AddResult::AlreadyInLibrary, "ERR_PKGSTADFOLDER");
  if (fromCommandLine) steps.at(25);
  auto free = freeLibraryTarget(target, random);
  if (fromCommandLine) steps.at(35);
  if (request.showRefusals) {
    if (!CheckPackageVersion(app, source)) return refuse(AddResult::NotValid, "ERR_NOTVALIDPKG");
  } else {
    const WholePackage whole = readWholePackage(app, source, false);
    outcome.fault = whole.fault;
    outcome.tooNew = whole && whole.record->ReqVersion > ProgramRevision;
    if (!whole || outcome.tooNew) return refuse(AddResult::NotValid, "ERR_NOTVALIDPKG");
  }
  // A script that no game could take (package_script_check.h): the library does not take it either.
  if (StadiumEntryRef record = loadMetadata(app, source, false)) {
    const std::vector<Refusal> refusals = checkPackageScript(app, *record);
    if (!refusals.empty())
      return refuse(AddResult::NotValid, refusals.front().key, refusals.front().args);
  }
  if (fromCommandLine) steps.at(45);
  if (IsDuplicatePackage(app, source)) return refuse(AddResult::Duplicate, "ERR_ALREADYINSTALLED");
  if (isSecondBasePackage(app, source)) return refuse(AddResult::Duplicate, "ERR_ALREADYINSTALLED");
  if (fromCommandLine) steps.at(60);
  if (!free || !ensureLibraryFolder(app))
    return refuse(AddResult::CopyFailed, "ERR_WRITEFILE", {target.string()});
  // A staged file is renamed only onto a name still free: a package already there stays.
  const bool placed = request.from == AddSource::Staged
                          ? !fs::fileExists(*free) && fs::replaceFile(source, *free)
                          : copyIntoLibrary(source, *free);
  if (!placed) return refuse(AddResult::CopyFailed, "ERR_WRITEFILE", {free->string()});
  if (fromCommandLine) steps.at(100);
  outcome.result = AddResult::Added;
  outcome.target = *free;
  return outcome;
}

AddRequest requestFor(const std::filesystem::path& source, bool fromCommandLine) {
  AddRequest request;
  request.given = source;
  request.name = utf8FromPath(source.filename());
  request.fromCommandLine = fromCommandLine;
  return request;
}

}  // namespace

AddOutcome addPackageToLibrary(App& app, const std::filesystem::path& source,
                               const RandomFraction& random, const AddProgress& progress) {
  return addPackage(app, requestFor(source, false), random, progress);
}

AddOutcome addPackageQuietly(App& app, const std::filesystem::path& source, const std::string& name,
                             AddSource from, const RandomFraction& random) {
  AddRequest request;
  request.given = source;
  request.name = name;
  request.from = from;
  request.showRefusals = false;
  return addPackage(app, request, random, {});
}

bool isPackageCommandLine(std::string_view commandLine) {
  size_t first = commandLine.find_first_not_of(' ');
  return first != std::string_view::npos && commandLine[first] != '/';
}

void addPackageFromCommandLine(App& app, const std::filesystem::path& source,
                               const AddProgress& progress, const RandomFraction& random,
                               AddOutcome* outcome) {
  if (progress.go)
    progress.go(app.messenger().text("PROGRESS_INSTALLING", {app.language.AppTitle}));
  AddSteps{app, progress}.at(5);
  // "Open with" on an archive or a folder: every package in it, reported in one message; the
  // archive itself stays.
  std::error_code found;
  if (!namesPackageFile(source) && std::filesystem::exists(source, found)) {
    AddSetOptions options;
    options.random = random;
    options.progress = [&](size_t done, size_t total) {
      AddSteps{app, progress}.at(total ? static_cast<int>(done * 100 / total) : 100);
    };
    const AddSetReport report = addPackageSet(app, {source}, options);
    showAddSetReport(app, report);
    if (progress.close) progress.close();
    if (outcome) outcome->result = report.allAdded() ? AddResult::Added : AddResult::NotValid;
    return;
  }
  AddOutcome result = addPackage(app, requestFor(source, true), random, progress);
  if (result.result == AddResult::Added &&
      app.messenger().show(Icon::Information, Buttons::YesNoDefaultNo, "ERR_SUCCESSINSTALL",
                           {app.language.AppTitle}) == Answer::Yes) {
    std::error_code ec;
    (void)fs::removeFile(std::filesystem::absolute(source, ec));
  }
  if (progress.close) progress.close();
  if (outcome) *outcome = result;
}

}  // namespace tw
