// `plan install NAME | --id D1:D2` and `plan uninstall`: what the command would do, changing
// nothing.
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/commands.h"
#include "cli/read_only_start.h"
#include "cli/size_text.h"
#include "cli/usage.h"
#include "core/inspection/plan.h"
#include "core/operations/operation_log.h"
#include "packages/stb_picture_decoder.h"
#include "platform/codepage.h"

namespace tw::cli {

namespace {

std::optional<int32_t> parseInt(std::string_view text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so end must reach the end of the text:
  // "12x" yields 12 but is rejected, and "3000000000" fails as out of range for int32_t.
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
  // Reached only by a value outside the enumerators; with no default case, a compiler that checks
  // enum switches can report a new kind left out above.
  return "?";
}

nlohmann::json planJson(const OperationPlan& plan) {
  nlohmann::json places = nlohmann::json::array();
  for (const PlannedPlace& p : plan.places) {
    // Null marks what does not apply: no entry name, no current size, no backup, or no new size
    // because the place is removed or skipped. A zero therefore stays a real size. Entry names are
    // converted from code page 1252 because JSON text must be UTF-8.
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

// A place's line with its sizes for people; the exact form is the one the operation log keeps.
std::string placeLine(const PlannedPlace& p) {
  std::string text = std::string(placeActionName(p.action)) + " " + p.path.string();
  if (!p.entryName.empty()) text += " : " + cp1252ToUtf8(p.entryName);
  // A skipped place has no size change to show, so its note stands in as the reason and the size,
  // move and backup parts are left out.
  if (p.action == PlaceAction::Skip) return text + " (" + p.note + ")";
  // Gives for example "none -> " and a size for a place that does not exist yet, and a size
  // followed by " -> none" for a removal.
  text += "  " + (p.currentSize ? readableSize(*p.currentSize) : std::string("none")) + " -> " +
          (p.action == PlaceAction::Remove ? std::string("none") : readableSize(p.newSize));
  if (p.moves) text += ", moves";
  if (p.backedUp) text += ", backup keeps " + readableSize(p.backupSize);
  return text;
}

void printPlan(std::ostream& out, const OperationPlan& plan, bool exact) {
  // Both are functions of the same type, so one pointer picks the form for every total below; the
  // place lines make the same choice between describePlace and placeLine.
  const auto size = exact ? exactSize : readableSize;
  if (plan.kind == PlanKind::Install) {
    out << "install \"" << plan.stadium << "\"";
    if (!plan.replaced.empty()) out << " in place of \"" << plan.replaced << "\"";
  } else {
    out << "uninstall";
    // The name can be empty for an uninstall, and the line then reads "uninstall would change:".
    if (!plan.stadium.empty()) out << " \"" << plan.stadium << "\"";
  }
  out << " would change:\n";
  for (const PlannedPlace& p : plan.places)
    out << "  " << (exact ? describePlace(p) : placeLine(p)) << '\n';
  out << "bytes to write:   " << size(plan.bytesWritten) << '\n';
  if (plan.kind == PlanKind::Install)
    out << "backup will hold: " << size(plan.backupBytes) << " of the game's own content ("
        << size(plan.backupFileSize) << " with its record)\n";
  for (const VolumeNeed& v : plan.volumes) {
    out << "free space:       " << v.folder.string() << ": needs " << size(v.needed) << ", ";
    if (v.available)
      out << size(*v.available) << " free" << (v.enough() ? "" : "  NOT ENOUGH");
    else
      out << "free space not known";
    out << '\n';
  }
}

}  // namespace

int cmdPlan(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed =
      parseCommandArgs(ctx, "plan", args, {{"--json"}, {"--bytes"}, {"--id", true}}, status);
  if (!parsed) return status;
  const bool json = parsed->has("--json");
  const std::vector<std::string>& words = parsed->positional;
  const auto idText = parsed->value("--id");
  std::optional<std::string> name;
  std::optional<std::pair<int32_t, int32_t>> id;
  const bool install = !words.empty() && words[0] == "install";
  if (install && idText) {
    // For "12:-5" the parts are "12" and "-5", giving 12 and -5. Without a colon, substr(0, npos)
    // takes the whole text as the first part and d2 stays empty, so "12" is refused below. A
    // second colon ends up in d2's text and makes parseInt fail.
    const size_t colon = idText->find(':');
    auto d1 = parseInt(std::string_view(*idText).substr(0, colon));
    auto d2 = colon == std::string::npos ? std::nullopt
                                         : parseInt(std::string_view(*idText).substr(colon + 1));
    if (words.size() != 1 || !d1 || !d2)
      return usageError(ctx, "plan", "plan install: a NAME or --id D1:D2");
    id = std::make_pair(*d1, *d2);
  } else if (install && words.size() == 2 && !words[1].empty()) {
    name = words[1];
  } else if (install || words.empty() || words[0] != "uninstall" || words.size() != 1 || idText) {
    // Also reached by an install with no name, an empty name or extra words, and by an uninstall
    // given a name or --id.
    return usageError(ctx, "plan", "plan: install NAME, install --id D1:D2 or uninstall");
  }

  StbPictureDecoder decoder;
  App* app = startReadOnly(ctx, decoder);
  if (!app) return kExitFailed;
  PlanResult planned;
  if (install) {
    StadiumEntryRef chosen;
    // Exactly one of name and id is set here. The loop does not stop at a match, so when several
    // entries share a name the last one in the library is planned.
    for (const auto& e : app->library.Stadiums)
      if ((name && e->Name == *name) ||
          (id && e->UniqueD1 == id->first && e->UniqueD2 == id->second))
        chosen = e;
    if (!chosen) {
      ctx.err << "error: the library holds no stadium "
              << (name ? "named \"" + *name + "\"" : "with the identity " + *idText) << '\n';
      return kExitFailed;
    }
    planned = planInstall(*app, *chosen);
  } else {
    planned = planUninstall(*app);
  }
  // What the command would refuse before it changed anything, in the words it would use.
  std::vector<std::string> refusals;
  // Refusals do not stop the plan from being shown; they are turned into text once, for ctx.err
  // and for the JSON document.
  for (const Refusal& r : planned.refusals)
    refusals.push_back(app->messenger().text(r.key, r.args));
  for (const std::string& text : refusals) ctx.err << "error: would refuse: " << text << '\n';
  // Even with --json nothing is written to ctx.out in this case, so a reader of the output must
  // check the exit status before parsing.
  if (!planned.plan) {
    ctx.err << "error: no plan can be made: " << planned.error << '\n';
    return kExitFailed;
  }
  if (json) {
    nlohmann::json document = planJson(*planned.plan);
    document["refusals"] = refusals;
    // The replace handler puts U+FFFD in place of bytes that are not valid UTF-8, which a path can
    // hold; the default handler would throw.
    ctx.out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    printPlan(ctx.out, *planned.plan, parsed->has("--bytes"));
  }
  // The command would refuse: say so in the status too.
  return planned.plan->enoughSpace() && refusals.empty() ? kExitOk : kExitFailed;
}

}  // namespace tw::cli
