// `doctor`: the environment as the program sees it, each line ok, warning or error with the fix.
// Exit 1 on any error.
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/commands.h"
#include "cli/read_only_start.h"
#include "cli/usage.h"
#include "core/inspection/doctor.h"
#include "packages/stb_picture_decoder.h"

namespace tw::cli {

// Runs the health check on a program state started read-only and prints its lines as a JSON list
// or as aligned text. Options are parsed first, so a usage error ends the command before start-up.
// The exit status comes from the same lines in both forms.
int cmdDoctor(CliContext& ctx, const CommandArgs& args) {
  bool json = false;
  int status = kExitOk;
  auto parsed = parseOptionsOnly(ctx, "doctor", args, {{"--json"}}, status);
  if (!parsed) return status;
  json = parsed->has("--json");
  StbPictureDecoder decoder;
  App* app = startReadOnly(ctx, decoder);
  if (!app) return kExitFailed;
  const std::vector<CheckLine> lines = runHealthCheck(*app);
  if (json) {
    nlohmann::json doc = nlohmann::json::array();
    for (const CheckLine& l : lines)
      doc.push_back({{"level", std::string(checkLevelName(l.level))},
                     {"topic", l.topic},
                     {"text", l.text},
                     {"fix", l.fix}});
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default would throw.
    ctx.out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    for (const CheckLine& l : lines) {
      std::string level(checkLevelName(l.level));
      std::string topic = l.topic;
      // Pads to fixed columns of 8 and 10 characters, cutting longer text; the fix line is
      // indented by their sum, 18, to stand under the text.
      level.resize(8, ' ');
      topic.resize(10, ' ');
      ctx.out << level << topic << l.text << '\n';
      if (!l.fix.empty()) ctx.out << std::string(18, ' ') << "fix: " << l.fix << '\n';
    }
  }
  // Warnings alone still give kExitOk.
  return anyError(lines) ? kExitFailed : kExitOk;
}

}  // namespace tw::cli
