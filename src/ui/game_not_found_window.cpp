/*
 * Reports a failed search for the game and turns a folder picked by the user into a checked,
 * stored one. The constructor settles the folder chooser, prints the search report and wires the
 * buttons. From then on chooseGameFolder does the work: it asks, checks, saves and accepts the
 * dialog. chosen_ is set only at the end of that path, so it stays empty after a cancel or a
 * refusal.
 */
#include "ui/game_not_found_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/game_location.h"
#include "platform/game_discovery.h"
#include "ui/ui_text.h"

namespace tw::ui {

GameNotFoundWindow::GameNotFoundWindow(App& app, FolderChooser chooseFolder, QWidget* parent)
    : QDialog(parent), app_(app), chooseFolder_(std::move(chooseFolder)) {
  if (!chooseFolder_) {
    chooseFolder_ = [](QWidget* owner,
                       const QString& title) -> std::optional<std::filesystem::path> {
      const QString dir = QFileDialog::getExistingDirectory(owner, title);
      // The system dialog returns an empty string on cancel, which must not be taken for a path.
      if (dir.isEmpty()) return std::nullopt;
      return std::filesystem::path(dir.toStdU16String());
    };
  }
  setWindowTitle(fromUtf8(app_.language.AppTitle));

  auto* icon = new QLabel(this);
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(
      style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSize));
  icon->setAlignment(Qt::AlignTop);

  lblText_ = new QLabel(msg(app_, "NOTFOUND_TEXT", {app_.language.GameTitle}), this);
  lblText_->setWordWrap(true);

  txtPlaces_ = new QPlainTextEdit(this);
  txtPlaces_->setReadOnly(true);
  txtPlaces_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QStringList lines;
  for (const std::string& line : describeGameSearch(app_)) lines << fromUtf8(line);
  if (lines.isEmpty()) lines << msg(app_, "NOTFOUND_NONE");
  txtPlaces_->setPlainText(lines.join(QLatin1Char('\n')));
  txtPlaces_->setMinimumSize(640, 160);

  cmdChoose_ = new QPushButton(msg(app_, "NOTFOUND_CHOOSE"), this);
  cmdClose_ = new QPushButton(msg(app_, "NOTFOUND_CLOSE"), this);
  cmdChoose_->setDefault(true);
  connect(cmdChoose_, &QPushButton::clicked, this, [this] { chooseGameFolder(); });
  connect(cmdClose_, &QPushButton::clicked, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  auto* right = new QVBoxLayout;
  right->addWidget(lblText_);
  right->addWidget(txtPlaces_);
  top->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdChoose_);
  buttons->addWidget(cmdClose_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
}

void GameNotFoundWindow::chooseGameFolder() {
  const std::optional<std::filesystem::path> folder =
      chooseFolder_(this, msg(app_, "NOTFOUND_DIALOG", {app_.language.GameTitle}));
  if (!folder) return;
  std::error_code ec;
  // The error_code overload reports failure without a file system exception, and line folder is
  // then used as it was chosen. Normalising works on the text alone: /games/a/../b becomes
  // /games/b.
  const std::filesystem::path absolute = std::filesystem::absolute(*folder, ec).lexically_normal();
  const std::filesystem::path dir = ec ? *folder : absolute;
  const SearchOutcome outcome = checkChosenGameFolder(dir, std::string(app_.edition().GameExeName));
  if (outcome != SearchOutcome::Found) {
    const MessageText refusal = chosenFolderRefusal(app_, dir, outcome);
    app_.messenger().show(Icon::Exclamation, Buttons::Ok, refusal.key, refusal.args);
    return;
  }
  // A failed save is reported but does not stop the dialog from being accepted: the folder has
  // passed the check, so this run can use it.
  if (!rememberGameFolder(app_, dir))
    app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE",
                          {app_.settings().location()});
  chosen_ = dir;
  accept();
}

}  // namespace tw::ui
