/*
 * Turns a Windows-style filter text into Qt name filters and runs a modal QFileDialog for existing
 * files. Both public functions go through showDialog, which differs only in the file mode, and an
 * empty result stands for a cancelled dialog.
 */
#include "ui/open_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace tw::ui {

std::vector<FilterPair> parseFilter(const QString& filter) {
  const QStringList parts = filter.split(QRegularExpression(QStringLiteral("[|:]")));
  std::vector<FilterPair> pairs;
  // Steps over whole pairs, so an odd last part is dropped. "A|*.a||" splits into four parts, and
  // the empty second pair ends the loop.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;
    pairs.push_back({parts[i], parts[i + 1]});
  }
  return pairs;
}

QString qtNameFilter(const FilterPair& pair) {
  QString patterns = pair.pattern;
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  // Qt separates patterns by spaces: "Packages" with "*.sti;*.zip" becomes "Packages (*.sti
  // *.zip)".
  const QString suffix = QStringLiteral("(%1)").arg(patterns.trimmed());
  if (pair.description.trimmed().endsWith(suffix)) return pair.description.trimmed();
  return QStringLiteral("%1 %2").arg(pair.description.trimmed(), suffix);
}

namespace {

std::vector<OpenFileResult> showDialog(QWidget* owner, const OpenFileRequest& request,
                                       QFileDialog::FileMode mode) {
  QFileDialog dialog(owner, request.title, request.initialFolder);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(mode);
  dialog.setDefaultSuffix(request.defaultExt);
  QStringList filters;
  for (const FilterPair& pair : parseFilter(request.filter)) filters << qtNameFilter(pair);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // filterIndex counts from 1; a value outside the list leaves Qt's own preselection.
    const int index = request.filterIndex - 1;
    if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  std::vector<OpenFileResult> results;
  for (const QString& chosen : dialog.selectedFiles())
    results.push_back({chosen, QFileInfo(chosen).fileName()});
  return results;
}

}  // namespace

std::optional<OpenFileResult> ShowOpenFile(QWidget* owner, const OpenFileRequest& request) {
  std::vector<OpenFileResult> chosen = showDialog(owner, request, QFileDialog::ExistingFile);
  if (chosen.empty()) return std::nullopt;
  return chosen.front();
}

std::vector<OpenFileResult> showOpenFiles(QWidget* owner, const OpenFileRequest& request) {
  return showDialog(owner, request, QFileDialog::ExistingFiles);
}

}  // namespace tw::ui
