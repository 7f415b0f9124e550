// turfwright big list ARCHIVE [--json] | big extract ARCHIVE NAME OUT
// Both open the archive read-only: nothing on disk changes and no working copy is made.
#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "archives/big.h"
#include "cli/commands.h"
#include "cli/usage.h"
#include "core/library/name_match.h"
#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace tw::cli {

namespace {

// Lists the entries of a BIG archive or copies one entry out to a file. cmdBig checks the words of
// the command line and hands over to listArchive or extractEntry, which each open an archive of
// their own through openArchive. Failures are reported where they are found, so a caller that gets
// false or -1 back only has to return kExitFailed. Names cross between Windows-1252 in the archive
// and UTF-8 on the command line and in the output.
bool openArchive(CliContext& ctx, CBig& big, const std::string& path) {
  if (big.OpenBig(pathFromUtf8(path), CBig::Access::ReadOnly)) return true;
  // With SuppressError set the failure is a plain line on standard error; otherwise it goes
  // through the messenger, whose first message builds the program state.
  if (big.SuppressError)
    ctx.err << "error: cannot read " << path << '\n';
  else
    ctx.messenger.show(Icon::Stop, Buttons::Ok, "ERR_OPENBIG", {path});
  return false;
}

int listArchive(CliContext& ctx, const std::string& path, bool json) {
  CBig big;
  if (!openArchive(ctx, big, path)) return kExitFailed;
  const auto& entries = big.entries();
  // Filled only for JSON, which is printed in one piece after the loop. The text table is written
  // row by row, so an entry that fails halfway leaves the rows before it on the output.
  nlohmann::json list = nlohmann::json::array();
  if (!json)
    ctx.out << std::setw(10) << "offset" << ' ' << std::setw(10) << "stored" << ' ' << "10fb" << ' '
            << "name" << '\n';
  for (size_t i = 0; i < entries.size(); ++i) {
    auto compressed = big.isCompressed(int32_t(i));
    // Tests whether there is an answer, not the answer itself: an entry that is merely
    // uncompressed holds false and passes on to the listing.
    if (!compressed) {
      ctx.err << "error: cannot read " << path << '\n';
      return kExitFailed;
    }
    // The JSON needs this conversion: dump as called below throws on text that is not valid UTF-8.
    const std::string name = cp1252ToUtf8(entries[i].Name);
    if (json) {
      list.push_back({{"name", name},
                      {"offset", entries[i].dataOffset},
                      {"stored_size", entries[i].dataLength},
                      {"compressed", *compressed}});
    } else {
      ctx.out << std::setw(10) << entries[i].dataOffset << ' ' << std::setw(10)
              << entries[i].dataLength << ' ' << (*compressed ? "10fb" : "    ") << ' ' << name
              << '\n';
    }
  }
  if (json) {
    nlohmann::json doc = {{"archive", path},
                          {"whole_compressed", big.WholeCompressed()},
                          {"entries", std::move(list)}};
    ctx.out << doc.dump(2) << '\n';
  }
  (void)big.CloseBig();  // opened read-only: closing writes nothing
  return kExitOk;
}

// The entry the user named, without regard to case; when several match, or none does, says so
// (with the candidates, or the nearest name) and gives -1.
int32_t entryNamed(CliContext& ctx, const CBig& big, const std::string& name,
                   const std::string& path) {
  // Kept in the order of big.entries(), so an index that matchName gives is also the position of
  // the entry in the archive.
  std::vector<std::string> names;
  for (const auto& entry : big.entries()) names.push_back(cp1252ToUtf8(entry.Name));
  const NameMatch match = matchName(name, names);
  if (match.matches.size() == 1) return static_cast<int32_t>(match.matches.front());
  if (match.matches.size() > 1) {
    ctx.err << "error: several entries of " << path << " are named " << name
            << " without regard to case; give the name exactly:\n";
    for (size_t i : match.matches) ctx.err << "  " << names[i] << '\n';
    return -1;
  }
  ctx.err << "error: no entry named \"" << name << "\" in " << path;
  if (match.nearest)
    ctx.err << "; did you mean \"" << names[*match.nearest] << "\"?\n";
  else
    ctx.err << " (turfwright big list shows its entries)\n";
  return -1;
}

// OUT is written only once the entry has been read in full, so a wrong name or a failed read
// leaves an existing file there as it was.
int extractEntry(CliContext& ctx, const std::string& path, const std::string& name,
                 const std::string& out) {
  CBig big;
  if (!openArchive(ctx, big, path)) return kExitFailed;
  // Names in the archive are Windows-1252 bytes; the command line is UTF-8.
  int32_t position = big.EntryByName(utf8ToCp1252(name));
  // The fallback when the lookup by the converted name finds nothing. A second negative result has
  // already been explained to the user, hence the bare return that follows.
  if (position < 0) position = entryNamed(ctx, big, name, path);
  if (position < 0) return kExitFailed;
  auto data = big.readEntry(position);
  if (!data) {
    ctx.err << "error: cannot read the entry " << name << " (damaged archive?)\n";
    return kExitFailed;
  }
  if (!fs::writeFileAtomic(pathFromUtf8(out), *data)) {
    ctx.err << "error: cannot write " << out << '\n';
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

int cmdBig(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed = parseCommandArgs(ctx, "big", args, {{"--json"}}, status);
  if (!parsed) return status;
  const std::vector<std::string>& words = parsed->positional;
  const bool json = parsed->has("--json");
  // The verb counts as a word: `big list A` has two words and `big extract A NAME OUT` has four.
  if (!words.empty() && words[0] == "list") {
    if (words.size() != 2) return usageError(ctx, "big", "big list needs one archive");
    return listArchive(ctx, words[1], json);
  }
  if (!words.empty() && words[0] == "extract") {
    // --json is accepted for `big` as a whole when the arguments are parsed, so extract has to
    // refuse it here.
    if (json) return usageError(ctx, "big", "big extract takes no --json");
    if (words.size() != 4) return usageError(ctx, "big", "big extract needs ARCHIVE NAME OUT");
    return extractEntry(ctx, words[1], words[2], words[3]);
  }
  return usageError(ctx, "big", "big needs list or extract");
}

}  // namespace tw::cli
