#pragma once
// The script of a package on its own, without a game: what the library refuses to take and every
// operation refuses to carry out, whatever game it meets (change_check.h adds the game's side).
#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/program/app.h"
#include "packages/stadium_entry.h"
#include "platform/messenger.h"

namespace tw {

// One reason to refuse: a text of the language files and its arguments.
struct Refusal {
  std::string key;
  MessageArgs args;
};

// Refusals collected once each, in the order they were found.
class Refusals {
 public:
  void add(std::string key, MessageArgs args) {
    if (seen_.insert({key, args}).second) out_.push_back({std::move(key), std::move(args)});
  }
  void add(std::vector<Refusal> more) {
    for (Refusal& r : more) add(std::move(r.key), std::move(r.args));
  }
  std::vector<Refusal> take() { return std::move(out_); }

 private:
  std::set<std::pair<std::string, MessageArgs>> seen_;
  std::vector<Refusal> out_;
};

// Longest game-relative name the game can open (its file calls take at most 260 characters,
// the terminating zero included).
inline constexpr size_t kMaxGameNameLength = 259;

// The script of a package on its own, without a game: a loose file that is one this program
// rewrites itself (the FAT index, the databases, an archive the same script writes into) and a
// name the game could not open (too long). Names are compared as the game folder resolves them:
// letter case, "\" or "/", "." and ".." do not matter. Add calls this as well as the operations.
std::vector<Refusal> checkPackageScript(const App& app, const CStadiumEntry& entry);

}  // namespace tw
