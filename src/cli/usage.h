#pragma once
// The usage texts of the commands, in one format, and the parsing every command starts with.
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/cli_context.h"
#include "cli/option_parser.h"

namespace tw::cli {

// The forms of a command after "turfwright " ("big list ARCHIVE [--json]", ...); empty for a
// command without an entry.
std::vector<std::string_view> commandUsage(std::string_view command);

// "usage: turfwright FORM" and one more line per further form, without a final newline.
std::string usageLines(std::string_view command);

// On standard error: "turfwright: WHAT", the command's usage lines and "(see turfwright --help)".
// Returns kExitUsage.
int usageError(CliContext& ctx, std::string_view command, std::string_view what);

// The words after the command through the option parser. nullopt when the command ends at once
// with exitStatus: a usage error was printed (kExitUsage) or --help was (kExitOk).
std::optional<ParsedArgs> parseCommandArgs(CliContext& ctx, std::string_view command,
                                           const CommandArgs& args,
                                           std::initializer_list<OptionRule> options,
                                           int& exitStatus);

// The same for a command that takes options only: any argument is a usage error naming it.
std::optional<ParsedArgs> parseOptionsOnly(CliContext& ctx, std::string_view command,
                                           const CommandArgs& args,
                                           std::initializer_list<OptionRule> options,
                                           int& exitStatus);

}  // namespace tw::cli
