/*
 * Shows an open-file dialog described by a filter string of description and pattern pairs.
 * parseFilter cuts the string into pairs, qtNameFilter puts each in Qt's form, and ShowOpenFile
 * returns the accepted file or nullopt.
 */
#include "ui/open_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace tw::ui {

std::vector<FilterPair> parseFilter(const QString& filter) {
  const QStringList parts = filter.split(QRegularExpression(QStringLiteral("[|:]")));
  std::vector<FilterPair> pairs;
  // A last part without a partner is dropped: a|b|c gives the single pair a, b.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;
    pairs.push_back({parts[i], parts[i + 1]});
  }
  return pairs;
}

QString qtNameFilter(const FilterPair& pair) {
  QString patterns = pair.pattern;
  // Qt separates patterns with spaces, so *.a;*.b becomes (*.a *.b). A description that already
  // ends with that suffix is not given it twice.
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  const QString suffix = QStringLiteral("(%1)").arg(patterns.trimmed());
  if (pair.description.trimmed().endsWith(suffix)) return pair.description.trimmed();
  return QStringLiteral("%1 %2").arg(pair.description.trimmed(), suffix);
}

std::optional<OpenFileResult> ShowOpenFile(QWidget* owner, const OpenFileRequest& request) {
  QFileDialog dialog(owner, request.title, request.initialFolder);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(request.defaultExt);
  QStringList filters;
  for (const FilterPair& pair : parseFilter(request.filter)) filters << qtNameFilter(pair);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // filterIndex counts from 1, so 1 selects the first filter; 0 or a number past the end leaves
    // the dialog's own choice.
    const int index = request.filterIndex - 1;
    if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  OpenFileResult result;
  result.fileName = chosen.front();
  result.fileTitle = QFileInfo(result.fileName).fileName();
  return result;
}

}  // namespace tw::ui
