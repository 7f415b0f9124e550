/*
 * Shows the report of describeGameSearch and offers to choose the folder by hand. The choose
 * button runs chooseGameFolder, which leaves asking and checking to chooseCheckedGameFolder and
 * then remembers the folder and accepts the dialog. The close button rejects it, and chosenFolder
 * then stays empty.
 */
#include "ui/game_not_found_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/state/game_location.h"
#include "ui/ui_text.h"

namespace tw::ui {

GameNotFoundWindow::GameNotFoundWindow(App& app, FolderChooser chooseFolder, QWidget* parent)
    : QDialog(parent), app_(app), chooseFolder_(std::move(chooseFolder)) {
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
  // An empty report gets a line of its own, so the box is never blank without a reason.
  if (lines.isEmpty()) lines << msg(app_, "NOTFOUND_NONE");
  txtPlaces_->setPlainText(lines.join(QLatin1Char('\n')));
  txtPlaces_->setMinimumSize(640, 160);

  cmdChoose_ = new QPushButton(msg(app_, "NOTFOUND_CHOOSE"), this);
  cmdClose_ = new QPushButton(msg(app_, "NOTFOUND_CLOSE"), this);
  // Enter chooses a folder rather than closing the window.
  cmdChoose_->setDefault(true);
  connect(cmdChoose_, &QPushButton::clicked, this, [this] { chooseGameFolder(); });
  connect(cmdClose_, &QPushButton::clicked, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  auto* right = new QVBoxLayout;
  right->addWidget(lblText_);
  right->addWidget(txtPlaces_);
  // The stretch gives spare width to the text and the list of places; the icon keeps its own.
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
  const std::optional<std::filesystem::path> dir =
      chooseCheckedGameFolder(app_, chooseFolder_, this);
  // Cancelled or refused: the dialog stays open, so the user can try again.
  if (!dir) return;
  // A settings file that cannot be written does not undo the choice: after the message the folder
  // is still handed to the caller.
  if (!rememberGameFolder(app_, *dir))
    app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE",
                          {app_.settings().location()});
  chosen_ = *dir;
  accept();
}

}  // namespace tw::ui
