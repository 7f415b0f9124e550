// turfwright big list ARCHIVE [--json] | big extract ARCHIVE NAME OUT
// Both open the archive read-only: nothing on disk changes and no working copy is made.
#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "archives/big.h"
#include "cli/commands.h"
#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace tw::cli {

namespace {

int usage(CliContext& ctx) {
  ctx.err << "turfwright: usage: big list ARCHIVE [--json] | big extract ARCHIVE NAME OUT\n";
  return kExitUsage;
}

bool openArchive(CliContext& ctx, CBig& big, const std::string& path) {
  if (big.OpenBig(pathFromUtf8(path), CBig::Access::ReadOnly)) return true;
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
  nlohmann::json list = nlohmann::json::array();
  for (size_t i = 0; i < entries.size(); ++i) {
    auto compressed = big.isCompressed(int32_t(i));
    if (!compressed) {
      ctx.err << "error: cannot read " << path << '\n';
      return kExitFailed;
    }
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
  big.CloseBig();
  return kExitOk;
}

int extractEntry(CliContext& ctx, const std::string& path, const std::string& name,
                 const std::string& out) {
  CBig big;
  if (!openArchive(ctx, big, path)) return kExitFailed;
  // Names in the archive are Windows-1252 bytes; the command line is UTF-8.
  const int32_t position = big.EntryByName(utf8ToCp1252(name));
  if (position < 0) {
    ctx.err << "error: no entry named " << name << " in " << path << '\n';
    return kExitFailed;
  }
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
  if (args.empty()) return usage(ctx);
  if (args[0] == "list") {
    if (args.size() == 2) return listArchive(ctx, args[1], false);
    if (args.size() == 3 && args[2] == "--json") return listArchive(ctx, args[1], true);
    return usage(ctx);
  }
  if (args[0] == "extract" && args.size() == 4) return extractEntry(ctx, args[1], args[2], args[3]);
  return usage(ctx);
}

}  // namespace tw::cli
