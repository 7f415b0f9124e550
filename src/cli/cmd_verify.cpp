// `verify`: whether every place of the current stadium still holds what was installed there, and
// whether the backup reads whole. Exit 1 on any drift.
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/read_only_start.h"
#include "cli/usage.h"
#include "core/inspection/verify.h"
#include "packages/stb_picture_decoder.h"
#include "platform/codepage.h"

namespace tw::cli {

namespace {

// The words serve both the JSON "backup" field and the text report, so changing one changes what
// scripts read. The return after the switch covers a value that matches no case.
std::string_view backupStateName(BackupState state) {
  switch (state) {
    case BackupState::Absent:
      return "absent";
    case BackupState::Whole:
      return "whole";
    case BackupState::Damaged:
      return "damaged";
  }
  return "?";
}

// Gives the path alone for a place without an entry name, else "path : entry". The entry name is
// converted from code page 1252 because the output is UTF-8.
std::string placeText(const VerifiedPlace& place) {
  std::string text = place.path.string();
  if (!place.entryName.empty()) text += " : " + cp1252ToUtf8(place.entryName);
  return text;
}

}  // namespace

int cmdVerify(CliContext& ctx, const CommandArgs& args) {
  bool json = false;
  int status = kExitOk;
  // When there is no parse result, status holds the exit code to pass on, so the command ends here
  // before any game state is loaded.
  auto parsed = parseOptionsOnly(ctx, "verify", args, {{"--json"}}, status);
  if (!parsed) return status;
  json = parsed->has("--json");
  StbPictureDecoder decoder;
  App* app = startReadOnly(ctx, decoder);
  if (!app) return kExitFailed;
  const VerifyReport report = verifyInstalled(*app);
  const bool drift = report.drift();
  // The refusal texts are made once, in the program's language, and shared by the JSON and the
  // text form.
  std::vector<std::string> refusals;
  for (const Refusal& r : report.refusals) refusals.push_back(app->messenger().text(r.key, r.args));
  if (json) {
    // A place without an entry name gets a null "entry", and one for which no size was found gets
    // a null "size", so a reader can tell these from an empty name or a size of 0.
    nlohmann::json places = nlohmann::json::array();
    for (const VerifiedPlace& p : report.places)
      places.push_back(
          {{"path", p.path.string()},
           {"entry", p.entryName.empty() ? nlohmann::json(nullptr)
                                         : nlohmann::json(cp1252ToUtf8(p.entryName))},
           {"state", std::string(placeStateName(p.state))},
           {"expected_size", p.expectedSize},
           {"size", p.actualSize ? nlohmann::json(*p.actualSize) : nlohmann::json(nullptr)}});
    nlohmann::json doc = {
        {"stadium", report.stadium},
        {"error", report.error.empty() ? nlohmann::json(nullptr) : nlohmann::json(report.error)},
        {"places", std::move(places)},
        {"backup", std::string(backupStateName(report.backup))},
        {"backup_problem", report.backupProblem},
        {"refusals", refusals},
        {"backup_missing", report.backupMissing},
        {"checked", report.checkedPlaces()},
        {"unreadable", report.unreadablePlaces()},
        {"drift", drift}};
    // The replace handler puts U+FFFD for bytes that are not valid UTF-8. With the default handler
    // dump() would throw on such a path or name and no document would be written.
    ctx.out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return drift ? kExitFailed : kExitOk;
  }
  // The text form ends here on an error, before any place is listed. The JSON form has already
  // returned with the error as a field of its document.
  if (!report.error.empty()) {
    ctx.err << "error: cannot verify: " << report.error << '\n';
    return kExitFailed;
  }
  ctx.out << "installed stadium: " << report.stadium << '\n';
  size_t changed = 0;
  for (const VerifiedPlace& p : report.places) {
    const bool good = p.state == PlaceState::Installed;
    if (isDrift(p)) ++changed;
    // The order of the tests decides the label: a place counted as drift is shown as DRIFT before
    // its state is compared with Unreadable. All four labels are 13 characters wide, so the paths
    // line up.
    const char* label = good                                ? "  ok         "
                        : isDrift(p)                        ? "  DRIFT      "
                        : p.state == PlaceState::Unreadable ? "  UNREADABLE "
                                                            : "  skipped    ";
    ctx.out << label << placeText(p);
    if (!good) {
      ctx.out << "  (" << placeStateName(p.state) << ": ";
      // A drifted place of the size installed differs in its content: two equal sizes would
      // not say what changed.
      if (p.actualSize && *p.actualSize == p.expectedSize)
        ctx.out << "the content differs, same size " << p.expectedSize << " bytes";
      else if (p.actualSize)
        ctx.out << "expected " << p.expectedSize << " bytes, found " << *p.actualSize << " bytes";
      else
        ctx.out << "expected " << p.expectedSize << " bytes, found none";
      ctx.out << ')';
    }
    ctx.out << '\n';
  }
  ctx.out << "backup: " << backupStateName(report.backup);
  if (!report.backupProblem.empty()) ctx.out << " (" << report.backupProblem << ')';
  ctx.out << '\n';
  // Game files the next switch or uninstall would stop at before changing anything.
  for (const std::string& text : refusals) ctx.out << "  DAMAGED  " << text << '\n';
  // The nouns are passed with their leading space, as nothing is put between number and noun: 1
  // gives "1 place", 0 gives "0 places".
  auto count = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
  };
  if (drift) {
    // Every reason the check is not clean, counting only the places really looked at.
    std::vector<std::string> problems;
    // The noun follows the total and the verb follows the changed count: 1 changed of 40 checked
    // gives "1 of 40 places checked does not hold what was installed".
    if (changed > 0)
      problems.push_back(std::to_string(changed) + " of " +
                         count(report.checkedPlaces(), " place checked", " places checked") +
                         (changed == 1 ? " does not hold" : " do not hold") +
                         " what was installed");
    // The total here is the whole list of places, not checkedPlaces(), since the text goes on to
    // say that these places were not checked.
    if (report.unreadablePlaces() > 0)
      problems.push_back(std::to_string(report.unreadablePlaces()) + " of " +
                         count(report.places.size(), " place", " places") +
                         (report.unreadablePlaces() == 1 ? " could not be read, so it was"
                                                         : " could not be read, so they were") +
                         " not checked");
    if (!refusals.empty())
      problems.push_back(count(refusals.size(), " damaged game file", " damaged game files") +
                         ": the next switch or uninstall would stop before any change");
    if (report.backup == BackupState::Damaged) problems.push_back("the backup does not read whole");
    if (report.backupMissing)
      problems.push_back("the backup is missing, so the game's own content cannot be put back");
    // The separator goes before each problem but the first, so a single problem stands without
    // one.
    for (size_t i = 0; i < problems.size(); ++i) ctx.out << (i ? "; " : "") << problems[i];
    ctx.out << '\n';
  } else {
    ctx.out << "every place holds what was installed ("
            << count(report.checkedPlaces(), " place", " places") << ")\n";
  }
  return drift ? kExitFailed : kExitOk;
}

}  // namespace tw::cli
