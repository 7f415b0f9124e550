/*
 * Builds the options dialog, fills its language list from the locale folder and writes the user's
 * choices back to the preferences. The constructor creates the controls first, then sets the
 * captions, the list and the check box from the current settings. FillLanguageList numbers the
 * combo box entries to match localeFiles_, and onOk uses that number to get from the chosen entry
 * to a file name. The preferences stay untouched until onOk runs.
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

#include "core/edition.h"
#include "core/settings.h"
#include "locale/locale.h"
#include "ui/ui_text.h"

namespace tw::ui {

namespace {

bool isTextFile(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // Lower-casing lets "EN.TXT" pass as well. The unsigned char parameter matters: tolower is
  // undefined for negative char values.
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
  setFixedSize(twips_.size(4350, 1905));
  lblLanguage_ = new QLabel(this);
  lblLanguage_->move(twips_.point(180, 240));
  cboLocale_ = new QComboBox(this);
  cboLocale_->setEditable(false);
  cboLocale_->move(twips_.point(1140, 180));
  chkDBEdit_ = new QCheckBox(this);
  chkDBEdit_->setGeometry(twips_.rect(240, 660, 3975, 495));
  cmdOK_ = new QPushButton(this);
  cmdOK_->setGeometry(twips_.rect(1800, 1380, 1155, 375));
  cmdOK_->setDefault(true);
  cmdCancel_ = new QPushButton(this);
  cmdCancel_->setGeometry(twips_.rect(3060, 1380, 1155, 375));
  connect(cmdOK_, &QPushButton::clicked, this, [this] { onOk(); });
  connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });

  // The captions come after the geometry, because the check box text is wrapped to the width set
  // above.
  ApplyCaptions();
  FillLanguageList();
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
  cmdOK_->setText(msg(app_, "OPT_OK"));
  cmdCancel_->setText(msg(app_, "OPT_CANCEL"));
  // The list keeps its width and takes the height its style needs, centred on the label's line.
  cboLocale_->resize(twips_.px(3072), cboLocale_->sizeHint().height());
}

void OptionsWindow::FillLanguageList() {
  // Listed by file name, so the order does not depend on the file system.
  std::vector<std::filesystem::path> files;
  // A missing or unreadable folder sets ec instead of throwing; the loop then does not run and the
  // list stays empty.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(app_.paths.localeFolder(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (isTextFile(it->path()) && it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  int i = 0;
  for (const auto& file : files) {
    CLocale locale;
    // Rejected files take no number. If b.txt is rejected among a.txt, b.txt and c.txt, c.txt gets
    // item number 1 and is localeFiles_[1].
    if (!locale.LoadProperties(file) || locale.req() < MinLocaleVersion) continue;
    const std::string name = file.filename().string();
    // The first entry added to an empty combo box becomes current by itself, which is why the
    // selection is cleared after the loop when the stored language was not found.
    cboLocale_->addItem(fromUtf8(locale.Name()), i);
    if (name == app_.preferences.LocaleFile) cboLocale_->setCurrentIndex(cboLocale_->count() - 1);
    localeFiles_ << fromUtf8(name);
    ++i;
  }
  // Without the current language in the list nothing is preselected.
  if (cboLocale_->count() > 0 && !localeFiles_.contains(fromUtf8(app_.preferences.LocaleFile)))
    cboLocale_->setCurrentIndex(-1);
}

void OptionsWindow::onOk() {
  const int entry = cboLocale_->currentIndex();
  // Index -1 means that nothing is selected; the stored language is then kept.
  if (entry >= 0) {
    const int item = cboLocale_->itemData(entry).toInt();
    // An item number outside localeFiles_ falls back to the stored file, which counts as no change
    // below.
    const std::string chosen = item >= 0 && item < localeFiles_.size()
                                   ? toUtf8(localeFiles_[item])
                                   : app_.preferences.LocaleFile;
    if (chosen != app_.preferences.LocaleFile) {
      app_.messenger().show(Icon::Information, Buttons::Ok, "OPT_LOCALERESTART");
      app_.preferences.LocaleFile = chosen;
    }
  }
  app_.preferences.DBEditEnabled = chkDBEdit_->isChecked();
  // A failed write is reported, but the dialog still closes as accepted and the new values stay in
  // app_.preferences.
  if (!SaveSettings(app_))
    app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE",
                          {app_.settings().location()});
  accept();
}

}  // namespace tw::ui
