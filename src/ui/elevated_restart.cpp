/*
 * Takes this process's own arguments, drops the first, converts the rest to UTF-8 and hands them
 * to restartElevated, whose answer is returned unchanged.
 */
#include "ui/elevated_restart.h"

#include <QCoreApplication>
#include <QStringList>
#include <string>
#include <vector>

#include "platform/elevation.h"
#include "ui/ui_text.h"

namespace tw::ui {

bool restartThisProgramElevated() {
  QStringList arguments = QCoreApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();  // the program itself
  std::vector<std::string> utf8;
  for (const QString& argument : arguments) utf8.push_back(toUtf8(argument));
  return restartElevated(utf8);
}

}  // namespace tw::ui
