/*
 * Lets the user pick a language file, a game folder and a check-box option, and stores them when
 * OK is clicked. The constructor builds the controls, sets the captions and then fills both lists
 * from the locale folder and the games found. Picking a game only moves gameEntry_; onOk compares
 * it and the chosen language with the values in use, and writes what the user settled on. The
 * lists are tied by index to gameFolders_ and localeFiles_, so each must grow in step with its
 * combo box.
 */
#include "ui/options_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/program/edition.h"
#include "core/program/settings.h"
#include "core/state/game_location.h"
#include "locale/locale.h"
#include "ui/game_choice_window.h"
#include "ui/ui_text.h"

namespace tw::ui {

namespace {

// The extension is lowered first, so "X.TXT" counts too. The lambda takes unsigned char because
// tolower is undefined for negative values.
bool isTextFile(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".txt";
}

}  // namespace

OptionsWindow::OptionsWindow(App& app, QWidget* owner, Twips twips)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      app_(app),
      twips_(twips) {
  setModal(true);
  setFont(interfaceFont(8.25));
  setFixedSize(twips_.size(6870, 2325));
  lblLanguage_ = new QLabel(this);
  lblLanguage_->move(twips_.point(180, 240));
  cboLocale_ = new QComboBox(this);
  cboLocale_->setEditable(false);
  cboLocale_->move(twips_.point(1140, 180));
  // The game list below the language, as wide as a game's path needs.
  lblGame_ = new QLabel(this);
  lblGame_->move(twips_.point(180, 660));
  cboGame_ = new QComboBox(this);
  cboGame_->setEditable(false);
  cboGame_->move(twips_.point(1140, 600));
  chkDBEdit_ = new QCheckBox(this);
  chkDBEdit_->setGeometry(twips_.rect(240, 1080, 3975, 495));
  cmdOK_ = new QPushButton(this);
  cmdOK_->setGeometry(twips_.rect(4320, 1800, 1155, 375));
  cmdOK_->setDefault(true);
  cmdCancel_ = new QPushButton(this);
  cmdCancel_->setGeometry(twips_.rect(5580, 1800, 1155, 375));
  // The labels carry the mnemonics of their lists.
  lblLanguage_->setBuddy(cboLocale_);
  lblGame_->setBuddy(cboGame_);
  connect(cmdOK_, &QPushButton::clicked, this, [this] { onOk(); });
  connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });

  ApplyCaptions();
  FillLanguageList();
  fillGameList();
  // activated fires only for a user's pick, not for setCurrentIndex, so onGameChosen can set the
  // index itself without being called again.
  connect(cboGame_, &QComboBox::activated, this, [this](int entry) { onGameChosen(entry); });
  chkDBEdit_->setChecked(app_.preferences.DBEditEnabled);
}

void OptionsWindow::ApplyCaptions() {
  setWindowTitle(msg(app_, "OPT_CAPTION"));
  // The check box has room for two lines; its text wraps beside the indicator.
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, chkDBEdit_) +
                        style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, chkDBEdit_) +
                        4;
  chkDBEdit_->setText(
      wrapText(msg(app_, "OPT_CHKDB"), chkDBEdit_->font(), chkDBEdit_->width() - indicator));
  lblLanguage_->setText(msg(app_, "OPT_LANGUAGE"));
  autoSize(*lblLanguage_);
  lblGame_->setText(msg(app_, "OPT_GAME"));
  autoSize(*lblGame_);
  cmdOK_->setText(msg(app_, "OPT_OK"));
  cmdCancel_->setText(msg(app_, "OPT_CANCEL"));
  // The list keeps its width and takes the height its style needs, centred on the label's line.
  cboLocale_->resize(twips_.px(3072), cboLocale_->sizeHint().height());
  cboGame_->resize(twips_.px(5595), cboGame_->sizeHint().height());
}

// Entry i of the combo box is folder i, and the choose entry comes last with no folder. With two
// games found and a third in use there are three folders and four entries, and gameEntry_ becomes
// 2.
void OptionsWindow::fillGameList() {
  for (const FoundGame& game : app_.paths.foundGames) {
    cboGame_->addItem(foundGameText(game));
    gameFolders_.push_back(game.gameDir);
  }
  // The game in use may be one given for this run (--game-dir) rather than one found.
  const auto inUse = std::find(gameFolders_.begin(), gameFolders_.end(), app_.paths.GamePath);
  if (inUse == gameFolders_.end() && !app_.paths.GamePath.empty()) {
    cboGame_->addItem(fromUtf8(app_.paths.GamePath.string()));
    gameFolders_.push_back(app_.paths.GamePath);
  }
  cboGame_->addItem(withoutMnemonic(msg(app_, "NOTFOUND_CHOOSE")));
  // Searched again, since the push_back above may have added the folder and made the earlier
  // iterator invalid.
  const auto current = std::find(gameFolders_.begin(), gameFolders_.end(), app_.paths.GamePath);
  gameEntry_ =
      current == gameFolders_.end() ? -1 : static_cast<int>(current - gameFolders_.begin());
  cboGame_->setCurrentIndex(gameEntry_);
}

void OptionsWindow::onGameChosen(int entry) {
  // An index below the folder count is a real game; the one equal to it is the choose entry.
  if (entry < static_cast<int>(gameFolders_.size())) {
    gameEntry_ = entry;
    return;
  }
  // "Choose the game folder...": a folder refused or not given leaves the choice as it was.
  const std::optional<std::filesystem::path> folder =
      chooseCheckedGameFolder(app_, chooseFolder_, this);
  if (!folder) {
    // The combo box already shows the choose entry at this point, so the earlier game is selected
    // again; -1 shows none.
    cboGame_->setCurrentIndex(gameEntry_);
    return;
  }
  // A folder already listed is selected rather than added twice.
  auto known = std::find(gameFolders_.begin(), gameFolders_.end(), *folder);
  if (known == gameFolders_.end()) {
    // Inserting at the old folder count puts the new game just before the choose entry, which
    // stays last. The iterator is taken afresh afterwards because push_back may reallocate.
    cboGame_->insertItem(static_cast<int>(gameFolders_.size()), fromUtf8(folder->string()));
    gameFolders_.push_back(*folder);
    known = gameFolders_.end() - 1;
  }
  gameEntry_ = static_cast<int>(known - gameFolders_.begin());
  cboGame_->setCurrentIndex(gameEntry_);
}

void OptionsWindow::FillLanguageList() {
  // Listed by file name, so the order does not depend on the file system.
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(app_.paths.localeFolder(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (isTextFile(it->path()) && it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  int i = 0;
  for (const auto& file : files) {
    CLocale locale;
    // A file that does not load, or whose req is below MinLocaleVersion, is skipped without
    // advancing i, so the item data keeps matching localeFiles_.
    if (!locale.LoadProperties(file) || locale.req() < MinLocaleVersion) continue;
    const std::string name = file.filename().string();
    cboLocale_->addItem(fromUtf8(locale.Name()), i);
    // Qt selects the first item added to an empty combo box by itself; the check after the loop
    // undoes that when the current language is not listed.
    if (name == app_.preferences.LocaleFile) cboLocale_->setCurrentIndex(cboLocale_->count() - 1);
    localeFiles_ << fromUtf8(name);
    ++i;
  }
  // Without the current language in the list nothing is preselected.
  if (cboLocale_->count() > 0 && !localeFiles_.contains(fromUtf8(app_.preferences.LocaleFile)))
    cboLocale_->setCurrentIndex(-1);
}

// With no language selected the stored one stays; the other options are still saved.
void OptionsWindow::onOk() {
  const int entry = cboLocale_->currentIndex();
  if (entry >= 0) {
    const int item = cboLocale_->itemData(entry).toInt();
    const std::string chosen = item >= 0 && item < localeFiles_.size()
                                   ? toUtf8(localeFiles_[item])
                                   : app_.preferences.LocaleFile;
    if (chosen != app_.preferences.LocaleFile) {
      app_.messenger().show(Icon::Information, Buttons::Ok, "OPT_LOCALERESTART");
      app_.preferences.LocaleFile = chosen;
    }
  }
  app_.preferences.DBEditEnabled = chkDBEdit_->isChecked();
  // The language and the check box must be in app_.preferences before this call, which saves them.
  bool stored = SaveSettings(app_);
  // gameEntry_ is -1 when no game is selected, so it is tested before it is used as an index.
  if (gameEntry_ >= 0 && gameFolders_[static_cast<size_t>(gameEntry_)] != app_.paths.GamePath) {
    // rememberGameFolder stands left of && so that it runs even if SaveSettings failed; stored
    // ends true only if both succeeded.
    stored = rememberGameFolder(app_, gameFolders_[static_cast<size_t>(gameEntry_)]) && stored;
    app_.messenger().show(Icon::Information, Buttons::Ok, "OPT_GAMERESTART");
  }
  // A failed write is reported with the settings' location, and the window still closes as
  // accepted.
  if (!stored)
    app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE",
                          {app_.settings().location()});
  accept();
}

}  // namespace tw::ui
