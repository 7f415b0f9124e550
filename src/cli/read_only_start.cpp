#include "cli/read_only_start.h"

#include "core/library/library.h"
#include "core/program/settings.h"

namespace tw::cli {

App* startReadOnly(CliContext& ctx, const PictureDecoder& decoder) {
  App* app = ctx.app();
  if (!app) return nullptr;
  // The scan that only looks: it never installs the base package and writes nothing of its own.
  scanLibraryOnly(*app, &decoder);
  const CurrentStadiumIds ids = loadCurrentStadiumIds(*app);
  app->library.CurrentStadium = app->library.find(ids.h1, ids.h2);
  return app;
}

}  // namespace tw::cli
