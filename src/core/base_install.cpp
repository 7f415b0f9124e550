/*
 * Plans the installation, checks the free space against that plan and only then installs, logging
 * each stage.
 */
#include "core/base_install.h"

#include "core/operation_log.h"
#include "core/plan.h"

namespace tw {

BaseInstallResult installBasePackage(App& app, CStadiumEntry& base) {
  OperationLog log(app, "install-base", base.Name, {});
  const PlanResult planned = planInstall(app, base);
  // Logged before the space check, so a refusal leaves its plan on record too.
  log.plan(planned);
  if (!checkFreeSpace(app, planned)) {
    log.result("refused: not enough free disk space");
    return BaseInstallResult::NoSpace;
  }
  const InstallResult result = InstallStadium(app, base);
  log.result(result == InstallResult::Done ? "done" : "failed: the base package is not installed");
  // Runs after a failed installation as well.
  log.check(app, planned);
  return result == InstallResult::Done ? BaseInstallResult::Done : BaseInstallResult::Failed;
}

}  // namespace tw
