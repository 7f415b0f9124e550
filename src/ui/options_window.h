#pragma once
// frmOptions: the language file and the game-database option. OK stores both (SaveSettings);
// a new language takes effect at the next start. Cancel changes nothing.
#include <QDialog>
#include <QStringList>

#include "core/app.h"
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
  QCheckBox* chkDBEdit() const { return chkDBEdit_; }
  QPushButton* cmdOK() const { return cmdOK_; }
  QPushButton* cmdCancel() const { return cmdCancel_; }

 private:
  void ApplyCaptions();
  void FillLanguageList();
  void onOk();

  App& app_;
  Twips twips_;
  QLabel* lblLanguage_ = nullptr;
  QComboBox* cboLocale_ = nullptr;
  QCheckBox* chkDBEdit_ = nullptr;
  QPushButton* cmdOK_ = nullptr;
  QPushButton* cmdCancel_ = nullptr;
  QStringList localeFiles_;
};

}  // namespace tw::ui
