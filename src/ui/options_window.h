#pragma once
// frmOptions: the language file, the game to change and the game-database option. OK stores
// them (SaveSettings; the game as GameDir); a new language or another game takes effect at the
// next start, as the program's state (library, current stadium, backup) belongs to the game it
// started with. Cancel changes nothing.
#include <QDialog>
#include <QStringList>
#include <filesystem>
#include <vector>

#include "core/program/app.h"
#include "ui/game_folder_choice.h"
#include "ui/ui_metrics.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tw::ui {

class OptionsWindow : public QDialog {
  Q_OBJECT
 public:
  OptionsWindow(App& app, QWidget* owner = nullptr, Twips twips = Twips::forScreen());

  // The accepted language files in list order (the list's "tag": entry i is file i).
  const QStringList& localeFiles() const { return localeFiles_; }
  QComboBox* cboLocale() const { return cboLocale_; }
  // The games found and the one in use, then "Choose the game folder..." as the last entry.
  QComboBox* cboGame() const { return cboGame_; }
  // The folder of each entry of cboGame but the last.
  const std::vector<std::filesystem::path>& gameFolders() const { return gameFolders_; }
  // How "Choose the game folder..." asks (default: the system's folder dialog).
  void setFolderChooser(FolderChooser chooseFolder) { chooseFolder_ = std::move(chooseFolder); }
  QCheckBox* chkDBEdit() const { return chkDBEdit_; }
  QPushButton* cmdOK() const { return cmdOK_; }
  QPushButton* cmdCancel() const { return cmdCancel_; }

 private:
  void ApplyCaptions();
  void FillLanguageList();
  void fillGameList();
  void onGameChosen(int entry);
  void onOk();

  App& app_;
  Twips twips_;
  QLabel* lblLanguage_ = nullptr;
  QComboBox* cboLocale_ = nullptr;
  QLabel* lblGame_ = nullptr;
  QComboBox* cboGame_ = nullptr;
  int gameEntry_ = -1;  // the entry of cboGame before "Choose the game folder..." was picked
  std::vector<std::filesystem::path> gameFolders_;
  FolderChooser chooseFolder_;
  QCheckBox* chkDBEdit_ = nullptr;
  QPushButton* cmdOK_ = nullptr;
  QPushButton* cmdCancel_ = nullptr;
  QStringList localeFiles_;
};

}  // namespace tw::ui
