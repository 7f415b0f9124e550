#pragma once
// frmMain: the program's main window. A white header band (title, the options and about links,
// the version), the add-stadium buttons, the current stadium (big picture, name, location,
// copyright), the stadium list and the replace / launch / exit buttons. Closing it ends the
// program.
//
// While a stadium is installed the window keeps repainting and reacting, but nothing starts a
// second installation, adds a package, opens the options or closes the window until it is done.
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/library/library.h"
#include "core/program/app.h"
#include "packages/picture_decoder.h"
#include "packages/stadium_entry.h"
#include "ui/about_window.h"
#include "ui/game_folder_choice.h"
#include "ui/open_file_dialog.h"
#include "ui/ui_metrics.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tw::ui {

class HeaderBand;
class LinkLabel;
class ProgressWindow;
class StadiumList;
class PictureBox;

// What the window needs from the outside world; tests replace these.
struct MainWindowServices {
  const PictureDecoder* decoder = nullptr;  // checks the library's pictures on a rescan
  UrlOpener openUrl;                        // default: the system's handler
  // The project's web page; default: the build's (projectWebPage). Empty: none, and Online and
  // the about window's link are hidden.
  std::optional<QString> webPage;
  // Chooses a package file; nullopt when the user cancelled. Default: ShowOpenFile.
  std::function<std::optional<std::filesystem::path>(QWidget* owner, const OpenFileRequest&)>
      chooseFile;
  // Chooses one or several packages or archives; empty when the user cancelled. Default: the
  // system's dialog for several files, or chooseFile when only that was given.
  std::function<std::vector<std::filesystem::path>(QWidget* owner, const OpenFileRequest&)>
      chooseFiles;
  // Moves a library file to the trash, asked before. Default: QFile::moveToTrash.
  std::function<bool(const std::filesystem::path& file)> moveToTrash;
  // Starts program detached with args in workDir, with the variables of environment
  // ("NAME=value") added to the program's own; false when it could not be started.
  std::function<bool(const QString& program, const QStringList& args, const QString& workDir,
                     const QStringList& environment)>
      startProgram;
  // Whether the game is running. Default: a running process with the game's executable name.
  std::function<bool()> gameRunning;
  RandomFraction random;  // library name prefixes (default: the system's)
  // Opens the options or about window modally. Default: exec(); tests answer without a loop.
  std::function<void(QDialog&)> runModal;
  // Starts this program again elevated with the same arguments; true when it was started (this
  // window then closes). Default: restartThisProgramElevated.
  std::function<bool()> restartElevated;
  // How the options window's "Choose the game folder..." asks. Default: the system's dialog.
  FolderChooser chooseGameFolder;
};

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  MainWindow(App& app, MainWindowServices services = {}, Twips twips = Twips::forScreen());
  ~MainWindow() override;

  void ApplyCaptions();
  // Refills the list without the current stadium, redraws the current-stadium area and enables
  // Replace exactly when the library holds more than one entry.
  void RefreshStadiumList();

  // The commands.
  void addPackage();                                       // cmdAddPkg
  void addPackageFile(const std::filesystem::path& file);  // Add with a chosen or dropped file
  // Add of several files, folders or archives (one .sti file alone: addPackageFile): every
  // package found, with the results and the summary in one message.
  void addPackageFiles(const std::vector<std::filesystem::path>& files);
  // The list's Delete key and context menu: asks, then moves the selected package to the trash.
  void removeSelected();
  void online();       // cmdAddOnline
  void replace();      // cmdChange and the list's DblClick
  void launch();       // cmdLaunch
  void exit();         // cmdExit
  void showOptions();  // lblOptions
  void showAbout();    // lblAbout

  // True while an installation or an add runs.
  bool busy() const { return busy_; }
  // The progress window while a Replace runs, else null.
  ProgressWindow* progressWindow() const { return progressWindow_; }
  // The stadium being (or last) installed by Replace.
  const StadiumEntryRef& InsStadium() const { return insStadium_; }

  StadiumList* sl() const { return sl_; }
  // The search field above the list: it shows only the entries whose name or location holds
  // its text (Ctrl+F goes to it, Escape empties it).
  QLineEdit* txtFilter() const { return txtFilter_; }
  QPushButton* cmdAddPkg() const { return cmdAddPkg_; }
  QPushButton* cmdAddOnline() const { return cmdAddOnline_; }
  QPushButton* cmdChange() const { return cmdChange_; }
  QPushButton* cmdLaunch() const { return cmdLaunch_; }
  QPushButton* cmdExit() const { return cmdExit_; }
  LinkLabel* lblOptions() const { return lblOptions_; }
  LinkLabel* lblAbout() const { return lblAbout_; }
  QLabel* lblVersion() const { return lblVersion_; }
  QLabel* lblCurrentName() const { return lblCurrentName_; }
  QLabel* lblCurrentLocation() const { return lblCurrentLocation_; }
  QLabel* lblCurrentCopy() const { return lblCurrentCopy_; }
  QLabel* lblInfo(int index) const { return lblInfo_[index]; }
  // The big picture shown for the current stadium (null when none).
  QImage currentPicture() const;
  PictureBox* picCurrent() const { return picCurrent_; }
  const Twips& twips() const { return twips_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void updateChangeEnabled();
  void runModal(QDialog& dialog);
  // The search field, the list's Delete key and its context menu (main_window_library.cpp).
  void setUpLibraryControls();

  App& app_;
  MainWindowServices services_;
  Twips twips_;
  QString webPage_;
  bool busy_ = false;
  bool centred_ = false;
  StadiumEntryRef insStadium_;
  ProgressWindow* progressWindow_ = nullptr;
  std::unique_ptr<AboutWindow> about_;

  HeaderBand* picTop_ = nullptr;
  QLabel* lblQOR_ = nullptr;
  QLabel* lblTW_ = nullptr;
  LinkLabel* lblOptions_ = nullptr;
  LinkLabel* lblAbout_ = nullptr;
  QLabel* lblVersion_ = nullptr;
  QLabel* lblInfo_[3] = {nullptr, nullptr, nullptr};
  QPushButton* cmdAddPkg_ = nullptr;
  QPushButton* cmdAddOnline_ = nullptr;
  PictureBox* picCurrent_ = nullptr;
  QLabel* lblCurrentName_ = nullptr;
  QLabel* lblCurrentLocation_ = nullptr;
  QLabel* lblCurrentCopy_ = nullptr;
  StadiumList* sl_ = nullptr;
  QLineEdit* txtFilter_ = nullptr;
  QPushButton* cmdChange_ = nullptr;
  QPushButton* cmdLaunch_ = nullptr;
  QPushButton* cmdExit_ = nullptr;
};

}  // namespace tw::ui
