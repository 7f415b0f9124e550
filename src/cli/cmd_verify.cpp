// `verify`: whether every place of the current stadium still holds what was installed there, and
// whether the backup reads whole. Exit 1 on any drift.
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/commands.h"
#include "cli/read_only_start.h"
#include "cli/usage.h"
#include "core/verify.h"
#include "packages/stb_picture_decoder.h"
#include "platform/codepage.h"

namespace tw::cli {

namespace {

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

std::string placeText(const VerifiedPlace& place) {
  std::string text = place.path.string();
  if (!place.entryName.empty()) text += " : " + cp1252ToUtf8(place.entryName);
  return text;
}

}  // namespace

int cmdVerify(CliContext& ctx, const CommandArgs& args) {
  bool json = false;
  int status = kExitOk;
  auto parsed = parseOptionsOnly(ctx, "verify", args, {{"--json"}}, status);
  if (!parsed) return status;
  json = parsed->has("--json");
  StbPictureDecoder decoder;
  App* app = startReadOnly(ctx, decoder);
  if (!app) return kExitFailed;
  const VerifyReport report = verifyInstalled(*app);
  const bool drift = report.drift();
  if (json) {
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
        {"drift", drift}};
    ctx.out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return drift ? kExitFailed : kExitOk;
  }
  if (!report.error.empty()) {
    ctx.err << "error: cannot verify: " << report.error << '\n';
    return kExitFailed;
  }
  ctx.out << "installed stadium: " << report.stadium << '\n';
  size_t changed = 0;
  for (const VerifiedPlace& p : report.places) {
    const bool good = p.state == PlaceState::Installed;
    if (isDrift(p)) ++changed;
    ctx.out << (good ? "  ok       " : isDrift(p) ? "  DRIFT    " : "  skipped  ") << placeText(p);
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
  if (drift)
    ctx.out << changed << " of " << report.places.size()
            << (changed == 1 ? " places does not hold" : " places do not hold")
            << " what was installed"
            << (report.backup == BackupState::Damaged ? "; the backup does not read whole" : "")
            << '\n';
  else
    ctx.out << "every place holds what was installed (" << report.places.size()
            << (report.places.size() == 1 ? " place)\n" : " places)\n");
  return drift ? kExitFailed : kExitOk;
}

}  // namespace tw::cli
