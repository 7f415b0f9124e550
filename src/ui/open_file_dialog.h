#pragma once
// ShowOpenFile: the system's open-file dialog for one existing file (showOpenFiles: several). The
// filter is given in the Windows form "description|pattern|description|pattern" (a ':' separates as
// well).
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QWidget;

namespace tw::ui {

struct FilterPair {
  QString description;
  QString pattern;  // "*.sti", several separated by ';'
};

// The description/pattern pairs of a filter text: every '|' and ':' separates; a description
// without a pattern is dropped.
std::vector<FilterPair> parseFilter(const QString& filter);
// A pair as Qt names it: "Stadium packages (*.sti)". The pattern is not repeated when the
// description already ends with it in parentheses.
QString qtNameFilter(const FilterPair& pair);

struct OpenFileRequest {
  QString filter;         // "Stadium packages (*.sti)|*.sti"
  int filterIndex = 1;    // 1-based
  QString initialFolder;  // empty: the dialog's own choice
  QString title;          // "Add Stadium"
  QString defaultExt;     // "sti"
};

struct OpenFileResult {
  QString fileName;   // the full path
  QString fileTitle;  // the name without its folder
};

// nullopt when the user cancelled.
std::optional<OpenFileResult> ShowOpenFile(QWidget* owner, const OpenFileRequest& request);
// The same dialog choosing one or several existing files; empty when the user cancelled.
std::vector<OpenFileResult> showOpenFiles(QWidget* owner, const OpenFileRequest& request);

}  // namespace tw::ui
