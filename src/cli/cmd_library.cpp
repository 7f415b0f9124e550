// `list`, `add`, `install` and `uninstall`: the library and the installation from the command
// line. `list` only looks: it scans the library and changes nothing. `add` changes the library
// alone. `install` and `uninstall` change the game and first run the start-up steps that come
// before any window (beginGameChange, then the library scan); what they check and make before
// their first change is theirs (replace_stadium.h, uninstall_stadium.h).
#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/commands.h"
#include "cli/operation_view.h"
#include "cli/usage.h"
#include "core/library/add_set.h"
#include "core/library/library.h"
#include "core/library/name_match.h"
#include "core/library/remove_package.h"
#include "core/program/game_session.h"
#include "core/use_cases/add_package.h"
#include "core/use_cases/replace_stadium.h"
#include "core/use_cases/uninstall_stadium.h"
#include "packages/stb_picture_decoder.h"
#include "platform/path_text.h"
#include "platform/trash.h"

namespace tw::cli {

namespace {

// One note on standard error for each library file the scan left out, with the reason.
void noteSkippedPackages(App& app) {
  for (const auto& skipped : app.library.skippedPackages) {
    app.host().message(Icon::Information, Buttons::Ok, app.messenger().title(),
                       skipped.file.string() + ": " + app.messenger().text("ERR_NOTVALIDPKG") +
                           " (" + skipped.reason + ")");
  }
}

// The program state after start-up and the library scan; null when the command must end with
// kExitFailed (what went wrong has been shown). The scan never changes the game. changesGame:
// the scan of a command that changes the library or the game (it keeps the list of checked
// packages); otherwise the scan that writes nothing.
App* startUp(CliContext& ctx, const PictureDecoder& decoder, bool changesGame) {
  App* app = ctx.app();
  if (!app) return nullptr;
  openGameFiles(*app);
  if (changesGame)
    ScanLibrary(*app, &decoder);
  else
    scanLibraryOnly(*app, &decoder);
  noteSkippedPackages(*app);
  return app;
}

// After the question about places changed by something else was answered no.
void noteDeclined(CliContext& ctx) {
  ctx.err << "error: nothing was changed; `turfwright verify` shows the changed places, and --yes "
             "overwrites them\n";
}

nlohmann::json pictureJson(const PictureRef& p) {
  if (!p) return nullptr;
  return {{"format", std::string(pictureFormatName(p->info.format))},
          {"width", p->info.width},
          {"height", p->info.height}};
}

nlohmann::json recordJson(const CStadiumEntry& e, bool current) {
  return {{"id", e.Id},
          {"name", e.Name},
          {"location", e.Location},
          {"copyright", e.Copyright},
          {"replaces", e.Replaces},
          {"unique_d1", e.UniqueD1},
          {"unique_d2", e.UniqueD2},
          {"req_version", e.ReqVersion},
          {"has_extended", e.HasExtended},
          {"capacity", e.Capacity},
          {"year_built", e.yearbuilt},
          {"home_team_id", e.HomeTeamId},
          {"file", e.Filename.string()},
          {"current", current},
          {"picture", pictureJson(e.Picture)},
          {"picture_big", pictureJson(e.PictureBig)}};
}

std::optional<int32_t> parseInt(std::string_view text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string stadiumLabel(const CStadiumEntry& e) {
  return "\"" + e.Name + "\" (" + std::to_string(e.UniqueD1) + ":" + std::to_string(e.UniqueD2) +
         ")";
}

// The library entry the user named, without regard to case; when several match, or none does,
// says so (with the candidates, or the nearest name) and gives null.
StadiumEntryRef findByName(CliContext& ctx, const App& app, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& e : app.library.Stadiums) names.push_back(e->Name);
  const NameMatch match = matchName(name, names);
  if (match.matches.size() == 1) return app.library.Stadiums[match.matches.front()];
  if (match.matches.size() > 1) {
    ctx.err << "error: several stadiums of the library are named \"" << name
            << "\" without regard to case; give the name exactly or choose by identity:\n";
    for (size_t i : match.matches)
      ctx.err << "  " << stadiumLabel(*app.library.Stadiums[i]) << "  (install --id "
              << app.library.Stadiums[i]->UniqueD1 << ':' << app.library.Stadiums[i]->UniqueD2
              << ")\n";
    return nullptr;
  }
  ctx.err << "error: the library holds no stadium named \"" << name << "\"";
  if (match.nearest)
    ctx.err << "; did you mean \"" << names[*match.nearest] << "\"?\n";
  else
    ctx.err << " (turfwright list shows the library)\n";
  return nullptr;
}

StadiumEntryRef findById(CliContext& ctx, const App& app, std::pair<int32_t, int32_t> id) {
  for (const auto& e : app.library.Stadiums)
    if (e->UniqueD1 == id.first && e->UniqueD2 == id.second) return e;
  ctx.err << "error: the library holds no stadium with the identity " << id.first << ':'
          << id.second << " (turfwright list shows the library)\n";
  return nullptr;
}

}  // namespace

int cmdList(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed =
      parseCommandArgs(ctx, "list", args, {{"--json"}, {"--names"}, {"--filter", true}}, status);
  if (!parsed) return status;
  if (!parsed->positional.empty())
    return usageError(ctx, "list", "list: unexpected argument " + parsed->positional[0]);
  const bool asJson = parsed->has("--json");
  if (asJson && parsed->has("--names"))
    return usageError(ctx, "list", "list: --json or --names, not both");
  const std::string filter = parsed->value("--filter").value_or("");
  StbPictureDecoder decoder;
  App* app = startUp(ctx, decoder, false);
  if (!app) return kExitFailed;
  const bool libraryEmpty = app->library.Stadiums.empty();
  std::erase_if(app->library.Stadiums,
                [&](const StadiumEntryRef& e) { return !matchesLibraryFilter(*e, filter); });
  if (asJson) {
    nlohmann::json stadiums = nlohmann::json::array();
    for (const auto& e : app->library.Stadiums)
      stadiums.push_back(recordJson(*e, e == app->library.CurrentStadium));
    nlohmann::json skipped = nlohmann::json::array();
    for (const auto& s : app->library.skippedPackages)
      skipped.push_back({{"file", s.file.string()}, {"reason", s.reason}});
    nlohmann::json doc = {{"stadiums", std::move(stadiums)}, {"skipped", std::move(skipped)}};
    ctx.out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return kExitOk;
  }
  // One name a line and nothing else: what the shell completion offers after `install`.
  if (parsed->has("--names")) {
    for (const auto& e : app->library.Stadiums) ctx.out << e->Name << '\n';
    return kExitOk;
  }
  if (libraryEmpty)
    ctx.out << app->messenger().text("CLI_LIBRARYEMPTY") << '\n';
  else if (app->library.Stadiums.empty())
    ctx.out << app->messenger().text("CLI_LIBRARYNOMATCH", {filter}) << '\n';
  for (const auto& e : app->library.Stadiums) {
    ctx.out << (e == app->library.CurrentStadium ? "* " : "  ") << e->Name;
    if (!e->Location.empty()) ctx.out << " (" << e->Location << ")";
    ctx.out << "  [" << e->UniqueD1 << ':' << e->UniqueD2 << "]  "
            << e->Filename.filename().string() << '\n';
  }
  return kExitOk;
}

namespace {

// Several things, a folder or an archive: one line per package found on standard output, a note
// for each thing given that holds none, progress over the whole set and the summary on standard
// error.
int addSet(CliContext& ctx, App& app, const std::vector<std::string>& files) {
  std::vector<std::filesystem::path> given;
  given.reserve(files.size());
  for (const auto& f : files) given.push_back(pathFromUtf8(f));
  AddSetOptions options;
  options.onFound = [&](const FoundPackage& p) { ctx.out << p.text << '\n' << std::flush; };
  options.onNote = [&](const SourceNote& n) { ctx.err << "error: " << n.text << '\n'; };
  if (!ctx.options.quiet && given.size() > 1)
    options.progress = [&](size_t done, size_t total) {
      if (done < total) ctx.err << "[" << done + 1 << "/" << total << "] " << files[done] << '\n';
    };
  const AddSetReport report = addPackageSet(app, given, options);
  ctx.err << report.summary << '\n';
  return report.allAdded() ? kExitOk : kExitFailed;
}

}  // namespace

int cmdAdd(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed = parseCommandArgs(ctx, "add", args, {}, status);
  if (!parsed) return status;
  if (parsed->positional.empty() ||
      std::any_of(parsed->positional.begin(), parsed->positional.end(),
                  [](const std::string& p) { return p.empty(); }))
    return usageError(ctx, "add", "add needs package files, folders or archives");
  if (int begun = beginGameChange(ctx); begun != kExitOk) return begun;
  StbPictureDecoder decoder;
  App* app = startUp(ctx, decoder, true);
  if (!app) return kExitFailed;
  const std::string& first = parsed->positional[0];
  // One package file: the single add, its messages and the library file it wrote.
  if (parsed->positional.size() > 1 || !namesPackageFile(pathFromUtf8(first)))
    return addSet(ctx, *app, parsed->positional);
  AddPackageOptions options;
  options.rescan = LibraryRescan::Never;  // the program ends right after
  const auto added = addPackage(*app, pathFromUtf8(first), options);
  if (!added.ok()) return kExitFailed;
  ctx.out << added.detail.added.target.string() << '\n';
  return kExitOk;
}

namespace {

// The stadium a command names: NAME, or --id D1:D2.
struct StadiumChoice {
  std::optional<std::string> name;
  std::optional<std::pair<int32_t, int32_t>> id;
};

// The choice of `install` and `remove`; nullopt after a usage error (status says which).
std::optional<StadiumChoice> parseStadiumChoice(CliContext& ctx, const std::string& command,
                                                const CommandArgs& args, int& status) {
  auto parsed = parseCommandArgs(ctx, command, args, {{"--id", true}}, status);
  if (!parsed) return std::nullopt;
  StadiumChoice choice;
  if (auto text = parsed->value("--id")) {
    if (!parsed->positional.empty()) {
      status = usageError(ctx, command, command + ": a NAME or --id D1:D2, not both");
      return std::nullopt;
    }
    const size_t colon = text->find(':');
    auto d1 = parseInt(std::string_view(*text).substr(0, colon));
    auto d2 = colon == std::string::npos ? std::nullopt
                                         : parseInt(std::string_view(*text).substr(colon + 1));
    if (!d1 || !d2) {
      status = usageError(ctx, command, command + ": the option --id takes D1:D2, not " + *text);
      return std::nullopt;
    }
    choice.id = std::make_pair(*d1, *d2);
  } else if (parsed->positional.size() == 1 && !parsed->positional[0].empty()) {
    choice.name = parsed->positional[0];
  } else {
    status = usageError(ctx, command, command + " needs one stadium name or --id D1:D2");
    return std::nullopt;
  }
  return choice;
}

StadiumEntryRef findChosen(CliContext& ctx, const App& app, const StadiumChoice& choice) {
  return choice.name ? findByName(ctx, app, *choice.name) : findById(ctx, app, *choice.id);
}

}  // namespace

int cmdInstall(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  const auto choice = parseStadiumChoice(ctx, "install", args, status);
  if (!choice) return status;

  if (int begun = beginGameChange(ctx); begun != kExitOk) return begun;
  StbPictureDecoder decoder;
  App* app = startUp(ctx, decoder, true);
  if (!app) return kExitFailed;
  // Before the lookup: without a game, that is what the user hears about.
  if (!requireGame(*app)) return kExitFailed;

  StadiumEntryRef chosen = findChosen(ctx, *app, *choice);
  if (!chosen) return kExitFailed;
  OperationView view(ctx, ": " + chosen->Name);
  const auto result = replaceStadium(*app, chosen, view.sink());
  view.finish();
  if (result.status == UseCaseStatus::Declined) noteDeclined(ctx);
  if (!result.ok()) return kExitFailed;
  ctx.out << app->messenger().text("CLI_INSTALLED", {chosen->Name}) << '\n';
  return kExitOk;
}

int cmdRemove(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  const auto choice = parseStadiumChoice(ctx, "remove", args, status);
  if (!choice) return status;
  if (int begun = beginGameChange(ctx); begun != kExitOk) return begun;
  StbPictureDecoder decoder;
  App* app = startUp(ctx, decoder, true);
  if (!app) return kExitFailed;
  StadiumEntryRef chosen = findChosen(ctx, *app, *choice);
  if (!chosen) return kExitFailed;
  const RemoveOutcome removed = removeFromLibrary(*app, *chosen, fs::moveToTrash);
  if (removed.result != RemoveResult::Removed) {
    ctx.err << "error: " << removed.text << '\n';
    return kExitFailed;
  }
  ctx.out << removed.text << '\n';
  return kExitOk;
}

int cmdUninstall(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed = parseCommandArgs(ctx, "uninstall", args, {}, status);
  if (!parsed) return status;
  if (!parsed->positional.empty())
    return usageError(ctx, "uninstall", "uninstall: unexpected argument " + parsed->positional[0]);
  if (int begun = beginGameChange(ctx); begun != kExitOk) return begun;
  StbPictureDecoder decoder;
  App* app = startUp(ctx, decoder, true);
  if (!app) return kExitFailed;
  const std::string removed =
      app->library.CurrentStadium ? app->library.CurrentStadium->Name : std::string();
  OperationView view(ctx);
  const auto result = uninstallStadium(*app, view.sink());
  view.finish();
  if (result.status == UseCaseStatus::Declined) noteDeclined(ctx);
  if (!result.ok()) return kExitFailed;
  ctx.out << (removed.empty() ? app->messenger().text("CLI_UNINSTALLED_NONE")
                              : app->messenger().text("CLI_UNINSTALLED", {removed}))
          << '\n';
  return kExitOk;
}

}  // namespace tw::cli
