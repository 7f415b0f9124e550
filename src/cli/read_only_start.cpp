#include "cli/read_only_start.h"

#include "core/library.h"
#include "core/settings.h"

namespace tw::cli {

App* startReadOnly(CliContext& ctx, const PictureDecoder& decoder) {
  App* app = ctx.app();
  if (!app) return nullptr;
  // As if the game were missing: the scan then never installs the base package.
  (void)ScanLibrary(*app, /*gameMissing=*/true, &decoder);
  const CurrentStadiumIds ids = LoadCurrentStadiumIds(*app);
  app->library.CurrentStadium = app->library.find(ids.H1, ids.H2);
  return app;
}

}  // namespace tw::cli
