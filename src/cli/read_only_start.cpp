#include "cli/read_only_start.h"

#include "core/library.h"
#include "core/settings.h"

namespace tw::cli {

App* startReadOnly(CliContext& ctx, const PictureDecoder& decoder) {
  App* app = ctx.app();
  if (!app) return nullptr;
  // As if the game were missing: the scan then never installs the base package.
  (void)ScanLibrary(*app, /*gameMissing=*/true, &decoder);
  const CurrentStadiumIds ids = loadCurrentStadiumIds(*app);
  app->library.CurrentStadium = app->library.find(ids.h1, ids.h2);
  return app;
}

}  // namespace tw::cli
