/*
 * Fills a list with the game copies in app.paths.foundGames and keeps the one the user takes. The
 * rows follow the order of foundGames, so a row number is also the index into it. The OK button
 * and activating a row both lead to onOk, which remembers the folder, stores it for chosenFolder
 * and accepts the dialog.
 */
#include "ui/game_choice_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/state/game_location.h"
#include "ui/ui_text.h"

namespace tw::ui {

QString foundGameText(const FoundGame& game) {
  // The kind first: a long path cut off at the right still shows where the copy lives.
  QString folder = fromUtf8(game.gameDir.string());
  if (!game.prefixKind) return folder;
  return fromUtf8(prefixKindName(*game.prefixKind)) + QStringLiteral(": ") + folder;
}

GameChoiceWindow::GameChoiceWindow(App& app, QWidget* parent) : QDialog(parent), app_(app) {
  setWindowTitle(fromUtf8(app_.language.AppTitle));
  lblText_ = new QLabel(msg(app_, "GAMECHOICE_TEXT", {app_.language.GameTitle}), this);
  lblText_->setWordWrap(true);
  lstGames_ = new QListWidget(this);
  for (const FoundGame& game : app_.paths.foundGames) lstGames_->addItem(foundGameText(game));
  // Preselects the first copy, so OK works at once. With an empty list no row becomes current and
  // onOk does nothing.
  lstGames_->setCurrentRow(0);
  lstGames_->setMinimumSize(820, 120);
  cmdOK_ = new QPushButton(msg(app_, "GAMECHOICE_OK"), this);
  cmdOK_->setDefault(true);
  connect(cmdOK_, &QPushButton::clicked, this, [this] { onOk(); });
  connect(lstGames_, &QListWidget::itemActivated, this, [this] { onOk(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdOK_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblText_);
  layout->addWidget(lstGames_);
  layout->addLayout(buttons);
}

void GameChoiceWindow::onOk() {
  const int row = lstGames_->currentRow();
  // Without a current row the number is -1; it is tested before the cast, which would make it a
  // huge index.
  if (row < 0 || static_cast<size_t>(row) >= app_.paths.foundGames.size()) return;
  const std::filesystem::path& folder = app_.paths.foundGames[static_cast<size_t>(row)].gameDir;
  // A failed save is only reported; the folder is still taken and the dialog accepted.
  if (!rememberGameFolder(app_, folder))
    app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE",
                          {app_.settings().location()});
  chosen_ = folder;
  accept();
}

}  // namespace tw::ui
