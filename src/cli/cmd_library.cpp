// `list`, `add`, `install` and `uninstall`: the library and the installation from the command
// line. Each runs the start-up steps that come before any window: the library scan, which installs
// the base package on a fresh game.
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/commands.h"
#include "core/add_package.h"
#include "core/game_session.h"
#include "core/library.h"
#include "core/replace_stadium.h"
#include "core/uninstall_stadium.h"
#include "packages/stb_picture_decoder.h"
#include "platform/path_text.h"

namespace tw::cli {

namespace {

int usage(CliContext& ctx, const char* text) {
  ctx.err << "turfwright: " << text << "\n(see turfwright --help)\n";
  return kExitUsage;
}

// One note on standard error for each library file the scan left out, with the reason.
void noteSkippedPackages(App& app) {
  for (const auto& skipped : app.library.skippedPackages) {
    app.host().message(Icon::Information, Buttons::Ok, app.messenger().title(),
                       skipped.file.string() + ": " + app.messenger().text("ERR_NOTVALIDPKG") +
                           " (" + skipped.reason + ")");
  }
}

// The program state after start-up and the library scan; null when the command must end with
// kExitFailed (what went wrong has been shown).
App* startUp(CliContext& ctx, const PictureDecoder& decoder) {
  App* app = ctx.app();
  if (!app) return nullptr;
  OpenGameFiles(*app);
  const ScanResult scan = ScanLibrary(*app, app->GamePath.empty(), &decoder);
  noteSkippedPackages(*app);
  if (scan != ScanResult::Ready) return nullptr;
  return app;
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

}  // namespace

int cmdList(CliContext& ctx, const CommandArgs& args) {
  bool asJson = false;
  for (const auto& arg : args) {
    if (arg != "--json") return usage(ctx, "usage: list [--json]");
    asJson = true;
  }
  StbPictureDecoder decoder;
  App* app = startUp(ctx, decoder);
  if (!app) return kExitFailed;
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
  for (const auto& e : app->library.Stadiums) {
    ctx.out << (e == app->library.CurrentStadium ? "* " : "  ") << e->Name;
    if (!e->Location.empty()) ctx.out << " (" << e->Location << ")";
    ctx.out << "  [" << e->UniqueD1 << ':' << e->UniqueD2 << "]  "
            << e->Filename.filename().string() << '\n';
  }
  return kExitOk;
}

int cmdAdd(CliContext& ctx, const CommandArgs& args) {
  if (args.size() != 1 || args[0].empty()) return usage(ctx, "usage: add FILE");
  StbPictureDecoder decoder;
  App* app = startUp(ctx, decoder);
  if (!app) return kExitFailed;
  AddPackageOptions options;
  options.rescan = LibraryRescan::Never;  // the program ends right after
  const auto added = addPackage(*app, pathFromUtf8(args[0]), options);
  if (!added.ok()) return kExitFailed;
  ctx.out << added.detail.added.target.string() << '\n';
  return kExitOk;
}

int cmdInstall(CliContext& ctx, const CommandArgs& args) {
  std::optional<std::string> name;
  std::optional<std::pair<int32_t, int32_t>> id;
  constexpr const char* kUsage = "usage: install NAME | --id D1:D2";
  if (args.size() == 1 && args[0] != "--id" && !args[0].empty()) {
    name = args[0];
  } else if (args.size() == 2 && args[0] == "--id") {
    const std::string& text = args[1];
    size_t colon = text.find(':');
    if (colon == std::string::npos) return usage(ctx, kUsage);
    auto d1 = parseInt(std::string_view(text).substr(0, colon));
    auto d2 = parseInt(std::string_view(text).substr(colon + 1));
    if (!d1 || !d2) return usage(ctx, kUsage);
    id = std::make_pair(*d1, *d2);
  } else {
    return usage(ctx, kUsage);
  }

  StbPictureDecoder decoder;
  App* app = startUp(ctx, decoder);
  if (!app) return kExitFailed;
  // Before the lookup: without a game, that is what the user hears about.
  if (!requireGame(*app)) return kExitFailed;

  StadiumEntryRef chosen;
  for (const auto& e : app->library.Stadiums) {
    if ((name && e->Name == *name) ||
        (id && e->UniqueD1 == id->first && e->UniqueD2 == id->second)) {
      chosen = e;
      break;
    }
  }
  if (!chosen) {
    ctx.err << "error: the library holds no stadium "
            << (name ? "named \"" + *name + "\"" : "with the identity " + args[1]) << '\n';
    return kExitFailed;
  }
  OperationSink sink;
  ProgressView view(ctx.options.quiet ? ProgressMode::None : ctx.options.progress, ctx.err,
                    errorStreamIsTerminal());
  if (view.mode() != ProgressMode::None) {
    sink.started = [&ctx, &chosen](const std::string& caption) {
      ctx.err << caption << ": " << chosen->Name << '\n';
    };
    view.attach(sink);
  }
  const bool done = replaceStadium(*app, chosen, sink).ok();
  view.finish();
  return done ? kExitOk : kExitFailed;
}

int cmdUninstall(CliContext& ctx, const CommandArgs& args) {
  if (!args.empty()) return usage(ctx, "usage: uninstall");
  StbPictureDecoder decoder;
  App* app = startUp(ctx, decoder);
  if (!app) return kExitFailed;
  return uninstallStadium(*app).ok() ? kExitOk : kExitFailed;
}

}  // namespace tw::cli
