// `plan install NAME | --id D1:D2` and `plan uninstall`: what the command would do, changing
// nothing.
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/commands.h"
#include "cli/read_only_start.h"
#include "core/operation_log.h"
#include "core/plan.h"
#include "packages/stb_picture_decoder.h"
#include "platform/codepage.h"

namespace tw::cli {

namespace {

constexpr const char* kPlanUsage =
    "usage: plan install NAME | plan install --id D1:D2 | plan uninstall  [--json]";

int usage(CliContext& ctx) {
  ctx.err << "turfwright: " << kPlanUsage << "\n(see turfwright --help)\n";
  return kExitUsage;
}

std::optional<int32_t> parseInt(std::string_view text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view kindName(PlaceKind kind) {
  switch (kind) {
    case PlaceKind::ArchiveEntry:
      return "archive_entry";
    case PlaceKind::LooseFile:
      return "loose_file";
    case PlaceKind::Database:
      return "database";
  }
  return "?";
}

nlohmann::json planJson(const OperationPlan& plan) {
  nlohmann::json places = nlohmann::json::array();
  for (const PlannedPlace& p : plan.places) {
    places.push_back({
        {"kind", std::string(kindName(p.kind))},
        {"action", std::string(placeActionName(p.action))},
        {"path", p.path.string()},
        {"entry",
         p.entryName.empty() ? nlohmann::json(nullptr) : nlohmann::json(cp1252ToUtf8(p.entryName))},
        {"current_size", p.currentSize ? nlohmann::json(*p.currentSize) : nlohmann::json(nullptr)},
        {"new_size", p.action == PlaceAction::Remove || p.action == PlaceAction::Skip
                         ? nlohmann::json(nullptr)
                         : nlohmann::json(p.newSize)},
        {"moves", p.moves},
        {"backup_size", p.backedUp ? nlohmann::json(p.backupSize) : nlohmann::json(nullptr)},
        {"note", p.note},
    });
  }
  nlohmann::json volumes = nlohmann::json::array();
  for (const VolumeNeed& v : plan.volumes)
    volumes.push_back(
        {{"folder", v.folder.string()},
         {"needed", v.needed},
         {"available", v.available ? nlohmann::json(*v.available) : nlohmann::json(nullptr)},
         {"enough", v.enough()}});
  return {{"operation", plan.kind == PlanKind::Install ? "install" : "uninstall"},
          {"stadium", plan.stadium},
          {"replaces", plan.replaced},
          {"places", std::move(places)},
          {"bytes_written", plan.bytesWritten},
          {"backup_bytes", plan.backupBytes},
          {"backup_file_size", plan.backupFileSize},
          {"space", std::move(volumes)},
          {"enough_space", plan.enoughSpace()}};
}

void printPlan(std::ostream& out, const OperationPlan& plan) {
  if (plan.kind == PlanKind::Install) {
    out << "install \"" << plan.stadium << "\"";
    if (!plan.replaced.empty()) out << " in place of \"" << plan.replaced << "\"";
  } else {
    out << "uninstall";
    if (!plan.stadium.empty()) out << " \"" << plan.stadium << "\"";
  }
  out << " would change:\n";
  for (const PlannedPlace& p : plan.places) out << "  " << describePlace(p) << '\n';
  out << "bytes to write:   " << plan.bytesWritten << '\n';
  if (plan.kind == PlanKind::Install)
    out << "backup will hold: " << plan.backupBytes << " bytes of the game's own content ("
        << plan.backupFileSize << " bytes with its record)\n";
  for (const VolumeNeed& v : plan.volumes) {
    out << "free space:       " << v.folder.string() << ": needs " << v.needed << " bytes, ";
    if (v.available)
      out << *v.available << " bytes free" << (v.enough() ? "" : "  NOT ENOUGH");
    else
      out << "free space not known";
    out << '\n';
  }
}

}  // namespace

int cmdPlan(CliContext& ctx, const CommandArgs& args) {
  bool json = false;
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    if (arg == "--json")
      json = true;
    else
      words.push_back(arg);
  }
  if (words.empty()) return usage(ctx);
  std::optional<std::string> name;
  std::optional<std::pair<int32_t, int32_t>> id;
  const bool install = words[0] == "install";
  if (install) {
    if (words.size() == 2 && words[1] != "--id" && !words[1].empty()) {
      name = words[1];
    } else if (words.size() == 3 && words[1] == "--id") {
      const size_t colon = words[2].find(':');
      if (colon == std::string::npos) return usage(ctx);
      auto d1 = parseInt(std::string_view(words[2]).substr(0, colon));
      auto d2 = parseInt(std::string_view(words[2]).substr(colon + 1));
      if (!d1 || !d2) return usage(ctx);
      id = std::make_pair(*d1, *d2);
    } else {
      return usage(ctx);
    }
  } else if (words[0] != "uninstall" || words.size() != 1) {
    return usage(ctx);
  }

  StbPictureDecoder decoder;
  App* app = startReadOnly(ctx, decoder);
  if (!app) return kExitFailed;
  PlanResult planned;
  if (install) {
    StadiumEntryRef chosen;
    for (const auto& e : app->library.Stadiums)
      if ((name && e->Name == *name) ||
          (id && e->UniqueD1 == id->first && e->UniqueD2 == id->second))
        chosen = e;
    if (!chosen) {
      ctx.err << "error: the library holds no stadium "
              << (name ? "named \"" + *name + "\"" : "with the identity " + words[2]) << '\n';
      return kExitFailed;
    }
    planned = planInstall(*app, *chosen);
  } else {
    planned = planUninstall(*app);
  }
  // What the command would refuse before it changed anything, in the words it would use.
  std::vector<std::string> refusals;
  for (const Refusal& r : planned.refusals)
    refusals.push_back(app->messenger().text(r.key, r.args));
  for (const std::string& text : refusals) ctx.err << "error: would refuse: " << text << '\n';
  if (!planned.plan) {
    ctx.err << "error: no plan can be made: " << planned.error << '\n';
    return kExitFailed;
  }
  if (json) {
    nlohmann::json document = planJson(*planned.plan);
    document["refusals"] = refusals;
    ctx.out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    printPlan(ctx.out, *planned.plan);
  }
  // The command would refuse: say so in the status too.
  return planned.plan->enoughSpace() && refusals.empty() ? kExitOk : kExitFailed;
}

}  // namespace tw::cli
