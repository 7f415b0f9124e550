#pragma once
// Asked once, at a start that finds several copies of the game and none chosen before: which one
// the program is to change. The copy taken is remembered in the settings (GameDir), so the next
// start uses it without asking; the options window can change it later. Closed without a choice,
// the first copy found is used for this run and the question comes again at the next start.
#include <QDialog>
#include <filesystem>
#include <optional>

#include "core/program/app.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace tw::ui {

class GameChoiceWindow : public QDialog {
  Q_OBJECT
 public:
  explicit GameChoiceWindow(App& app, QWidget* parent = nullptr);

  // The folder taken (and remembered) once the dialog was accepted.
  const std::optional<std::filesystem::path>& chosenFolder() const { return chosen_; }

  QLabel* lblText() const { return lblText_; }
  QListWidget* lstGames() const { return lstGames_; }
  QPushButton* cmdOK() const { return cmdOK_; }

 private:
  void onOk();

  App& app_;
  std::optional<std::filesystem::path> chosen_;
  QLabel* lblText_ = nullptr;
  QListWidget* lstGames_ = nullptr;
  QPushButton* cmdOK_ = nullptr;
};

// One found copy as a line of a list: the kind of prefix it lies in, then its folder.
QString foundGameText(const FoundGame& game);

}  // namespace tw::ui
