#pragma once
// The log of one operation that changes the game: a text file of its own in the logs folder beside
// the backup (the per-user state folder, or beside the program when it is portable), written line
// by line as the work goes, so even an operation cut off leaves what it had done so far. It holds
// the plan (every place with its sizes), the result, and the sizes found at each place
// afterwards. A log that cannot be written never stops the operation.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inspection/plan.h"
#include "core/program/app.h"

namespace tw {

// <backup folder>/logs
std::filesystem::path logFolder(const App& app);
// The log files there, oldest first (their names begin with the time they were started).
std::vector<std::filesystem::path> listLogs(const App& app);

class OperationLog {
 public:
  using Echo = std::function<void(const std::string& line)>;

  // A new log for operation ("install", "uninstall") on stadium. echo: receives each line as it
  // is written (the command line's --verbose).
  OperationLog(const App& app, std::string_view operation, std::string_view stadium, Echo echo);
  OperationLog(const OperationLog&) = delete;
  OperationLog& operator=(const OperationLog&) = delete;

  void line(const std::string& text);
  // Every place of the plan, and the space needed; or why there is no plan.
  void plan(const PlanResult& planned);
  void result(const std::string& text);
  // After the work: the size each place of the plan has now, against the planned one.
  void check(App& app, const PlanResult& planned);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::ofstream file_;
  Echo echo_;
};

// One line of a plan's place, as the log and `plan` show it.
std::string describePlace(const PlannedPlace& place);
std::string_view placeActionName(PlaceAction action);  // "restore", "remove", "write", "skip"

}  // namespace tw
