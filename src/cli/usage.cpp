/*
 * Holds the usage forms of the commands and turns them into help or error text. parseOptionsOnly()
 * builds on parseCommandArgs(), and both report failures through usageError(), which takes its
 * lines from usageLines(). An empty result means the caller must end with exitStatus; when
 * arguments are returned, exitStatus has not been written here.
 */
#include "cli/usage.h"

#include <map>
#include <ostream>
#include <string>

namespace tw::cli {

namespace {

using Forms = std::vector<std::string_view>;

const std::map<std::string_view, Forms>& usageTable() {
  // Built on the first call and constant afterwards. The views point at string literals, so the
  // copies commandUsage() hands out stay valid.
  static const std::map<std::string_view, Forms> kTable = {
      {"status", {"status [--json]"}},
      {"games", {"games [--json]"}},
      {"list", {"list [--json | --names] [--filter TEXT]"}},
      {"add", {"add FILE|FOLDER|ARCHIVE..."}},
      {"remove", {"remove NAME | --id D1:D2"}},
      {"install", {"install NAME | --id D1:D2"}},
      {"uninstall", {"uninstall"}},
      {"recover", {"recover [--finish | --restore]"}},
      {"info", {"info FILE [--json]"}},
      {"pack", {"pack MANIFEST.json OUT.sti [--compressed]"}},
      {"demo", {"demo DIR"}},
      {"big", {"big list ARCHIVE [--json]", "big extract ARCHIVE NAME OUT"}},
      {"codec",
       {"codec compress IN OUT [--level fast|default|max] [--threads N]",
        "codec decompress IN OUT"}},
      {"fathash", {"fathash [--json] TEXT..."}},
      {"plan",
       {"plan install NAME | --id D1:D2 [--json] [--bytes]", "plan uninstall [--json] [--bytes]"}},
      {"verify", {"verify [--json]"}},
      {"doctor", {"doctor [--json]"}},
      {"logs", {"logs [--last]"}},
  };
  return kTable;
}

}  // namespace

std::vector<std::string_view> commandUsage(std::string_view command) {
  auto it = usageTable().find(command);
  return it == usageTable().end() ? Forms{} : it->second;
}

std::string usageLines(std::string_view command) {
  std::string text;
  const Forms forms = commandUsage(command);
  for (size_t i = 0; i < forms.size(); ++i) {
    // Seven spaces match the width of "usage: ", so the two forms of "big" line up under each
    // other.
    text += i == 0 ? "usage: turfwright " : "\n       turfwright ";
    text += forms[i];
  }
  // A command without an entry skips the loop and gets the general form, so an error message still
  // shows some usage.
  if (forms.empty()) text = "usage: turfwright [GLOBAL OPTIONS] COMMAND [ARGS]";
  return text;
}

int usageError(CliContext& ctx, std::string_view command, std::string_view what) {
  ctx.err << "turfwright: " << what << '\n'
          << usageLines(command) << '\n'
          << "(see turfwright --help)\n";
  return kExitUsage;
}

std::optional<ParsedArgs> parseCommandArgs(CliContext& ctx, std::string_view command,
                                           const CommandArgs& args,
                                           std::initializer_list<OptionRule> options,
                                           int& exitStatus) {
  ParseResult parsed = parseArgs(args, options);
  // Errors are tested before help: if the parser reports both, the error wins and the status is
  // kExitUsage.
  if (!parsed.error.empty()) {
    exitStatus = usageError(ctx, command, std::string(command) + ": " + parsed.error);
    return std::nullopt;
  }
  if (parsed.help) {
    ctx.out << usageLines(command) << '\n';
    exitStatus = kExitOk;
    return std::nullopt;
  }
  // The move is needed because a member of a local is not moved implicitly; without it the
  // arguments would be copied.
  return std::move(parsed.args);
}

std::optional<ParsedArgs> parseOptionsOnly(CliContext& ctx, std::string_view command,
                                           const CommandArgs& args,
                                           std::initializer_list<OptionRule> options,
                                           int& exitStatus) {
  auto parsed = parseCommandArgs(ctx, command, args, options, exitStatus);
  // An empty result passes through with the exitStatus already set. Only the first stray word is
  // named: "status a b" gives "status: unexpected argument a".
  if (parsed && !parsed->positional.empty()) {
    exitStatus = usageError(
        ctx, command, std::string(command) + ": unexpected argument " + parsed->positional[0]);
    return std::nullopt;
  }
  return parsed;
}

}  // namespace tw::cli
