#pragma once
// The window shown when the game was not found: it says so, lists every place that was looked
// at and why none held the game, and lets the user choose the game's folder. A chosen folder is
// taken only when it holds this edition's program file and can be written to; it is then
// remembered in the settings, so the next start finds the game at once.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/program/app.h"
#include "ui/game_folder_choice.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tw::ui {

class GameNotFoundWindow : public QDialog {
  Q_OBJECT
 public:
  GameNotFoundWindow(App& app, FolderChooser chooseFolder, QWidget* parent = nullptr);

  // The folder taken (checked and remembered) once the dialog was accepted.
  const std::optional<std::filesystem::path>& chosenFolder() const { return chosen_; }

  // Asks for a folder and checks it; accepts the dialog when it holds the game. A refused folder
  // is explained in a message and the dialog stays open.
  void chooseGameFolder();

  QLabel* lblText() const { return lblText_; }
  QPlainTextEdit* txtPlaces() const { return txtPlaces_; }
  QPushButton* cmdChoose() const { return cmdChoose_; }
  QPushButton* cmdClose() const { return cmdClose_; }

 private:
  App& app_;
  FolderChooser chooseFolder_;
  std::optional<std::filesystem::path> chosen_;
  QLabel* lblText_ = nullptr;
  QPlainTextEdit* txtPlaces_ = nullptr;
  QPushButton* cmdChoose_ = nullptr;
  QPushButton* cmdClose_ = nullptr;
};

}  // namespace tw::ui
