// games: every install of the edition's game that discovery finds, how each was found, and the
// one the other commands use (the numbers are those of --game N).
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/commands.h"
#include "cli/usage.h"
#include "core/state/game_location.h"

namespace tw::cli {

namespace {

// Shows the installs that start-up found, how each was found and which one the commands use.
// cmdGames takes everything from the paths of the program state and does no searching itself. Each
// search step and the final choice has two wordings: foundByText and choiceText for the reader,
// foundByName and choiceName as fixed identifiers for JSON. Whether the command succeeds depends
// on a game folder being in use, not on the length of the list.
std::string foundByText(const SearchStep& step) {
  switch (step.source) {
    case SearchSource::Override:
      return "--game-dir";
    case SearchSource::Remembered:
      return "the remembered folder";
    case SearchSource::Registry:
      return "the Windows registry";
    case SearchSource::Prefix:
      break;
  }
  // Only a Prefix step gets this far. One without a recorded kind counts as the default Wine
  // prefix, here and in foundByName alike.
  const PrefixKind kind = step.prefixKind.value_or(PrefixKind::DefaultWine);
  if (kind == PrefixKind::WinePrefixVariable) return "$WINEPREFIX";
  if (kind == PrefixKind::Settings) return "a prefix of the settings";
  return std::string(prefixKindName(kind));
}

// Scripts may compare these identifiers, so they should stay the same when the wording in
// foundByText changes.
std::string_view foundByName(const SearchStep& step) {
  switch (step.source) {
    case SearchSource::Override:
      return "game_dir_option";
    case SearchSource::Remembered:
      return "remembered";
    case SearchSource::Registry:
      return "registry";
    case SearchSource::Prefix:
      break;
  }
  switch (step.prefixKind.value_or(PrefixKind::DefaultWine)) {
    case PrefixKind::WinePrefixVariable:
      return "wineprefix";
    case PrefixKind::DefaultWine:
      return "default_wine";
    case PrefixKind::Lutris:
      return "lutris";
    case PrefixKind::Bottles:
      return "bottles";
    case PrefixKind::Proton:
      return "steam_proton";
    case PrefixKind::Settings:
      return "settings";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "?";
}

// The value of "choice" in the JSON. Given shares the identifier game_dir_option with foundByName,
// although choiceText shows that the folder can also come from TURFWRIGHT_GAME_DIR.
std::string_view choiceName(GameChoice choice) {
  switch (choice) {
    case GameChoice::None:
      return "none";
    case GameChoice::Given:
      return "game_dir_option";
    case GameChoice::Numbered:
      return "game_number";
    case GameChoice::Remembered:
      return "remembered";
    case GameChoice::OnlyOne:
      return "only_one";
    case GameChoice::FirstOfSeveral:
      return "first_of_several";
  }
  return "?";
}

// Ends the sentence "the commands use N: ...", so each text has to read on from there.
std::string_view choiceText(GameChoice choice) {
  switch (choice) {
    case GameChoice::None:
      return "none";
    case GameChoice::Given:
      return "the folder given with --game-dir or TURFWRIGHT_GAME_DIR";
    case GameChoice::Numbered:
      return "chosen with --game N";
    case GameChoice::Remembered:
      return "the folder chosen before (setting GameDir)";
    case GameChoice::OnlyOne:
      return "the only install found";
    case GameChoice::FirstOfSeveral:
      return "the first found, as nothing chose one; choose another with --game N";
  }
  return "?";
}

}  // namespace

int cmdGames(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed = parseCommandArgs(ctx, "games", args, {{"--json"}}, status);
  if (!parsed) return status;
  if (!parsed->positional.empty())
    return usageError(ctx, "games", "games: unexpected argument " + parsed->positional[0]);
  App* app = ctx.app();
  if (!app) return kExitFailed;
  const AppPaths& paths = app->paths;
  // An install is in use when its folder equals GamePath. If GamePath is empty or not among the
  // found installs, this is false for every index, and no install is marked.
  const auto used = [&](size_t i) {
    return !paths.GamePath.empty() && paths.foundGames[i].gameDir == paths.GamePath;
  };

  if (parsed->has("--json")) {
    nlohmann::json games = nlohmann::json::array();
    // Counts from 1 like --game N, so index 0 is stored as 1; it stays empty, and becomes null in
    // the JSON, when no listed install is in use.
    std::optional<size_t> usedNumber;
    for (size_t i = 0; i < paths.foundGames.size(); ++i) {
      const FoundGame& game = paths.foundGames[i];
      nlohmann::json foundBy = nlohmann::json::array();
      // The steps are indexes into gameSearchSteps. One install can be reached by several of them,
      // so found_by is a list.
      for (size_t step : game.steps)
        foundBy.push_back(std::string(foundByName(paths.gameSearchSteps[step])));
      if (used(i)) usedNumber = i + 1;
      games.push_back({
          {"number", i + 1},
          {"game_dir", game.gameDir.string()},
          {"found_by", foundBy},
          {"prefix_kind", game.prefixKind
                              ? nlohmann::json(std::string(prefixKindName(*game.prefixKind)))
                              : nlohmann::json(nullptr)},
          {"prefix",
           game.prefix.empty() ? nlohmann::json(nullptr) : nlohmann::json(game.prefix.string())},
          {"used", used(i)},
      });
    }
    const nlohmann::json doc = {
        {"edition", std::string(app->edition().Name)},
        {"game_title", app->language.GameTitle},
        {"games", games},
        {"used", usedNumber ? nlohmann::json(*usedNumber) : nlohmann::json(nullptr)},
        {"choice", std::string(choiceName(paths.gameChoice))},
    };
    ctx.out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    ctx.out << app->language.GameTitle << " (" << app->edition().Name
            << "): " << paths.foundGames.size()
            << (paths.foundGames.size() == 1 ? " game install found\n" : " game installs found\n");
    for (size_t i = 0; i < paths.foundGames.size(); ++i) {
      const FoundGame& game = paths.foundGames[i];
      std::string foundBy;
      // The comma goes in front of each text but the first, as in "the remembered folder,
      // $WINEPREFIX".
      for (size_t step : game.steps)
        foundBy += (foundBy.empty() ? "" : ", ") + foundByText(paths.gameSearchSteps[step]);
      ctx.out << (used(i) ? "* " : "  ") << i + 1 << "  " << game.gameDir.string() << '\n'
              << "     found by: " << foundBy << '\n'
              << "     prefix:   " << (game.prefix.empty() ? "(none)" : game.prefix.string())
              << '\n';
    }
    // Prints nothing when the folder in use is not in the list.
    for (size_t i = 0; i < paths.foundGames.size(); ++i)
      if (used(i))
        ctx.out << "the commands use " << i + 1 << ": " << choiceText(paths.gameChoice) << '\n';
    // With no install to show, the places searched are listed instead, so the user can see where
    // the game was looked for.
    if (paths.foundGames.empty())
      for (const std::string& line : describeGameSearch(*app))
        ctx.out << "searched: " << line << '\n';
  }
  // Comes after the output on purpose: even a failing run delivers its full list or JSON document,
  // and only then the message and kExitFailed.
  if (paths.GamePath.empty()) {
    app->messenger().show(Icon::Stop, Buttons::Ok, "ERR_NOTINSTALLED", {app->language.GameTitle});
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace tw::cli
