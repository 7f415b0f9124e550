#pragma once
// frmAbout: the program's title, version and credits, and a link to the project's web page.
#include <QDialog>
#include <QUrl>
#include <array>
#include <functional>

#include "core/program/app.h"
#include "ui/ui_metrics.h"

class QLabel;
class QPushButton;

namespace tw::ui {

class LinkLabel;

// Opens a web address with the system's default handler (QDesktopServices::openUrl); false when
// the system could not open it.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener defaultUrlOpener();
// The project's web page: a build setting (TW_WEB_PAGE); empty when the build has none.
QString projectWebPage();
// Opens page with opener; a page the system cannot open is reported ("ERR_OPENURL").
void openWebPage(const App& app, const UrlOpener& opener, const QString& page);

// A label whose text is right-aligned at a fixed left edge sizes itself to its text; when the
// text would reach past the window's right edge less margin, the label moves left to end there.
void keepInside(QWidget& label, int clientWidth, int margin);

class AboutWindow : public QDialog {
  Q_OBJECT
 public:
  AboutWindow(const App& app, QWidget* owner = nullptr, Twips twips = Twips::forScreen(),
              UrlOpener opener = defaultUrlOpener(), QString webPage = projectWebPage());

  QLabel* lblAbout(int index) const;  // 0..7 (7 is the link)
  LinkLabel* link() const { return link_; }
  QLabel* lblTitle() const { return lblTitle_; }
  QLabel* lblVersion() const { return lblVersion_; }
  QPushButton* cmdOk() const { return cmdOk_; }

 private:
  void ApplyCaptions();

  const App& app_;
  Twips twips_;
  UrlOpener opener_;
  QString webPage_;
  QLabel* lblTitle_ = nullptr;
  QLabel* lblVersion_ = nullptr;
  std::array<QLabel*, 8> lblAbout_{};
  LinkLabel* link_ = nullptr;
  QPushButton* cmdOk_ = nullptr;
};

}  // namespace tw::ui
