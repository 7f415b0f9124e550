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
  setFont(InterfaceFont(8.25));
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
  connect(cmdOK_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });

  ApplyCaptions();
  FillLanguageList();
  chkDBEdit_->setChecked(app_.DBEditEnabled);
}

void OptionsWindow::ApplyCaptions() {
  setWindowTitle(Msg(app_, "OPT_CAPTION"));
  // The check box has room for two lines; its text wraps beside the indicator.
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, chkDBEdit_) +
                        style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, chkDBEdit_) +
                        4;
  chkDBEdit_->setText(
      WrapText(Msg(app_, "OPT_CHKDB"), chkDBEdit_->font(), chkDBEdit_->width() - indicator));
  lblLanguage_->setText(Msg(app_, "OPT_LANGUAGE"));
  AutoSize(*lblLanguage_);
  cmdOK_->setText(Msg(app_, "OPT_OK"));
  cmdCancel_->setText(Msg(app_, "OPT_CANCEL"));
  // The list keeps its width and takes the height its style needs, centred on the label's line.
  cboLocale_->resize(twips_.px(3072), cboLocale_->sizeHint().height());
}

void OptionsWindow::FillLanguageList() {
  // Listed by file name, so the order does not depend on the file system.
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(app_.LocaleFolder(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (isTextFile(it->path()) && it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  int i = 0;
  for (const auto& file : files) {
    CLocale locale;
    if (!locale.LoadProperties(file) || locale.Req() < MinLocaleVersion) continue;
    const std::string name = file.filename().string();
    cboLocale_->addItem(FromUtf8(locale.Name()), i);
    if (name == app_.LocaleFile) cboLocale_->setCurrentIndex(cboLocale_->count() - 1);
    localeFiles_ << FromUtf8(name);
    ++i;
  }
  // Without the current language in the list nothing is preselected.
  if (cboLocale_->count() > 0 && !localeFiles_.contains(FromUtf8(app_.LocaleFile)))
    cboLocale_->setCurrentIndex(-1);
}

void OptionsWindow::OnOK() {
  const int entry = cboLocale_->currentIndex();
  if (entry >= 0) {
    const int item = cboLocale_->itemData(entry).toInt();
    const std::string chosen =
        item >= 0 && item < localeFiles_.size() ? ToUtf8(localeFiles_[item]) : app_.LocaleFile;
    if (chosen != app_.LocaleFile) {
      app_.messenger().show(Icon::Information, Buttons::Ok, "OPT_LOCALERESTART");
      app_.LocaleFile = chosen;
    }
  }
  app_.DBEditEnabled = chkDBEdit_->isChecked();
  if (!SaveSettings(app_))
    app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WRITEFILE",
                          {app_.settings().location()});
  accept();
}

}  // namespace tw::ui
