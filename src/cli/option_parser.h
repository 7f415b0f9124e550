#pragma once
// The one option parser of the command-line program. Every command describes its options and
// hands its words here: options may stand anywhere among the arguments, "--NAME VALUE" and
// "--NAME=VALUE" are the same, "--" ends the options (every later word is an argument, whatever
// it looks like), and an option the command does not know is a usage error naming it.
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw::cli {

struct OptionRule {
  std::string_view name;    // with its dashes: "--json"
  bool takesValue = false;  // "--level fast" / "--level=fast"
};

struct ParsedArgs {
  std::vector<std::string> positional;  // in order
  std::set<std::string, std::less<>> flags;
  std::map<std::string, std::string, std::less<>> values;

  bool has(std::string_view name) const { return flags.count(name) || values.count(name); }
  std::optional<std::string> value(std::string_view name) const;
};

struct ParseResult {
  ParsedArgs args;
  std::string error;  // empty when the words were understood; else what was wrong, naming it
  bool help = false;  // --help or -h was among the options
};

// True when word is an option rather than an argument: it starts with "-" and is more than "-".
bool looksLikeOption(std::string_view word);

// Splits "--name=value" into its name and value (nullopt without "=").
std::pair<std::string_view, std::optional<std::string_view>> splitOption(std::string_view word);

ParseResult parseArgs(const std::vector<std::string>& words,
                      std::initializer_list<OptionRule> options);

}  // namespace tw::cli
