/*
 * Turns a command's words into positional arguments, flags and values in one pass from left to
 * right. Each word is classed by looksLikeOption, cut by splitOption and matched against the
 * command's rules. The first mistake ends the pass, and the result then still holds what was
 * collected before it.
 */
#include "cli/option_parser.h"

#include <algorithm>

namespace tw::cli {

std::optional<std::string> ParsedArgs::value(std::string_view name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

bool looksLikeOption(std::string_view word) {
  return word.size() > 1 && word[0] == '-';
}

std::pair<std::string_view, std::optional<std::string_view>> splitOption(std::string_view word) {
  const size_t equals = word.find('=');
  // Only a word with two dashes is split: "--level=fast" gives "--level" and "fast", while "-x=1"
  // stays whole. Both parts are views into word, which must outlive them.
  if (!word.starts_with("--") || equals == std::string_view::npos) return {word, std::nullopt};
  return {word.substr(0, equals), word.substr(equals + 1)};
}

ParseResult parseArgs(const std::vector<std::string>& words,
                      std::initializer_list<OptionRule> options) {
  ParseResult result;
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || !looksLikeOption(word)) {
      result.args.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      result.help = true;
      continue;
    }
    const auto split = splitOption(word);
    const std::string_view name = split.first;
    const std::optional<std::string_view> inlineValue = split.second;
    const auto rule = std::find_if(options.begin(), options.end(),
                                   [&](const OptionRule& o) { return o.name == name; });
    if (rule == options.end()) {
      result.error = "unknown option " + std::string(name);
      return result;
    }
    if (!rule->takesValue) {
      if (inlineValue) {
        result.error = "the option " + std::string(name) + " takes no value";
        return result;
      }
      // The set absorbs a repeated flag, whereas a repeated value is an error.
      result.args.flags.emplace(name);
      continue;
    }
    std::string value;
    if (inlineValue) {
      value = std::string(*inlineValue);
    } else if (i + 1 < words.size()) {
      // The next word is taken whatever it looks like, so "--level --json" makes "--json" the
      // value; ++i keeps the loop from reading it again.
      value = words[++i];
    } else {
      result.error = "the option " + std::string(name) + " needs a value";
      return result;
    }
    if (!result.args.values.emplace(name, std::move(value)).second) {
      result.error = "the option " + std::string(name) + " is given twice";
      return result;
    }
  }
  return result;
}

}  // namespace tw::cli
