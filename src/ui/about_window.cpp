/*
 * Builds a modal, fixed-size dialog with a title band, credits, two notices, an optional web link
 * and an OK button. The constructor creates the widgets at positions given in twips, then
 * ApplyCaptions fills in the texts and lays everything out again from the measured text sizes.
 * Notices, web line and button are stacked downwards, so the window height follows from the texts.
 * A press on the link goes through openWebPage to the opener given to the constructor, which lets
 * a caller replace the desktop call.
 */
#include "ui/about_window.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

#include "core/program/edition.h"
#include "ui/header_band.h"
#include "ui/link_label.h"
#include "ui/ui_text.h"

#ifndef TW_WEB_PAGE
// A definition made before this point takes precedence. It must be a quoted literal, because
// QStringLiteral accepts nothing else.
#define TW_WEB_PAGE ""
#endif

namespace tw::ui {

namespace {

QLabel* makeLabel(QWidget* parent, int left, int top, const QFont& font) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  label->move(left, top);
  return label;
}

}  // namespace

UrlOpener defaultUrlOpener() {
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

// An empty page or an unset opener returns silently; a message appears only when the opener was
// called and returned false.
void openWebPage(const App& app, const UrlOpener& opener, const QString& page) {
  if (page.isEmpty() || !opener) return;
  if (!opener(QUrl(page)))
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_OPENURL", {toUtf8(page)});
}

QString projectWebPage() {
  return QStringLiteral(TW_WEB_PAGE);
}

// Moves the label left just enough for its right edge to meet the limit, and never to the right.
// With clientWidth 300 and margin 8 the limit is 292, so a label 40 wide at x 280 moves to 252.
// One wider than the limit stops at 0 and still overruns. The label must already have its final
// width.
void keepInside(QWidget& label, int clientWidth, int margin) {
  const int limit = clientWidth - margin;
  if (label.x() + label.width() > limit) label.move(std::max(0, limit - label.width()), label.y());
}

AboutWindow::AboutWindow(const App& app, QWidget* owner, Twips twips, UrlOpener opener,
                         QString webPage)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      app_(app),
      twips_(twips),
      opener_(std::move(opener)),
      webPage_(std::move(webPage)) {
  setModal(true);
  setFont(interfaceFont(8.25));
  setFixedSize(twips_.size(4635, 3495));
  const Twips& t = twips_;

  // The band lies at -120, -120 (4935 x 615); only what is inside the window shows.
  auto* band = new HeaderBand(this);
  band->setGeometry(t.rect(-120, -120, 4935, 615));
  lblTitle_ = makeLabel(band, t.px(240), t.px(240), interfaceFont(10.5, true));
  lblVersion_ = makeLabel(band, t.px(4500), t.px(240), interfaceFont(8.25));
  lblVersion_->setAlignment(Qt::AlignRight | Qt::AlignTop);

  const QFont heading = interfaceFont(7.5, true);
  const QFont text = interfaceFont(8.25);
  lblAbout_[0] = makeLabel(this, t.px(120), t.px(660), heading);
  lblAbout_[1] = makeLabel(this, t.px(1080), t.px(660), text);
  lblAbout_[2] = makeLabel(this, t.px(120), t.px(960), heading);
  lblAbout_[3] = makeLabel(this, t.px(1080), t.px(960), text);
  lblAbout_[4] = makeLabel(this, t.px(120), t.px(1380), text);
  // Only the width lasts: ApplyCaptions wraps the text to it and replaces the height.
  lblAbout_[4]->resize(t.size(4395, 795));
  lblAbout_[5] = makeLabel(this, t.px(120), t.px(2220), text);
  lblAbout_[5]->resize(t.size(4410, 435));
  lblAbout_[6] = makeLabel(this, t.px(120), t.px(2700), heading);
  link_ = new LinkLabel(this);
  link_->setFont(text);
  link_->move(t.point(960, 2700));
  // The link doubles as entry 7, so the alignment loop below and the sizing in ApplyCaptions cover
  // it too.
  lblAbout_[7] = link_;
  for (QLabel* label : lblAbout_) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  link_->setText(webPage_);
  link_->setAccessibleName(webPage_);
  link_->setFocusPolicy(Qt::StrongFocus);
  lblAbout_[6]->setVisible(!webPage_.isEmpty());
  link_->setVisible(!webPage_.isEmpty());

  cmdOk_ = new QPushButton(this);
  cmdOk_->setGeometry(t.rect(3300, 3000, 1215, 375));
  cmdOk_->setFont(text);
  cmdOk_->setDefault(true);
  connect(cmdOk_, &QPushButton::clicked, this, [this] { accept(); });
  connect(link_, &LinkLabel::pressed, this, [this] { openWebPage(app_, opener_, webPage_); });

  // Must come last, since it uses every label, the button and the notice widths set above.
  ApplyCaptions();
}

QLabel* AboutWindow::lblAbout(int index) const {
  // The cast turns a negative index into a huge one, so at() sees it as past the end.
  return lblAbout_.at(static_cast<size_t>(index));
}

void AboutWindow::ApplyCaptions() {
  const Twips& t = twips_;
  setWindowTitle(msg(app_, "ABT_CAPTION"));
  lblTitle_->setText(msg(app_, "ABT_TITLE"));
  lblVersion_->setText(
      msg(app_, "ABT_VERSION",
          {std::to_string(kProgramMajorVersion), std::to_string(kProgramMinorVersion),
           std::to_string(ProgramRevision)}));
  cmdOk_->setText(msg(app_, "ABT_OK"));
  lblAbout_[0]->setText(msg(app_, "ABT_AUTHORS"));
  lblAbout_[1]->setText(msg(app_, "ABT_AUTHORS_NAMES"));
  lblAbout_[2]->setText(msg(app_, "ABT_THANKS"));
  lblAbout_[3]->setText(msg(app_, "ABT_THANKS_NAMES"));
  lblAbout_[6]->setText(msg(app_, "ABT_WEBSITE"));

  // Entries 4 and 5 are left out because autosizing would lose the width they wrap to. The others
  // need their sizes now, as the steps below read the heading widths and the height of entry 6.
  for (int i : {0, 1, 2, 3, 6, 7}) autoSize(*lblAbout_[static_cast<size_t>(i)]);
  // The two notices keep their width and break only between words (Qt would also break
  // "Jean-loup" at its hyphen); the rights notice follows the zlib credit directly, and the web
  // line and the button follow them, the window growing when a translation needs more lines.
  int top = lblAbout_[4]->y();
  // Starting from the unchanged top of entry 4 keeps repeated calls from drifting. If that notice
  // at 1380 wraps to a height of 600 twips, the next starts at 1380 + 600 + 60 = 2040.
  for (auto [i, key] : {std::pair{4, "ABT_ZLIB"}, std::pair{5, "ABT_RIGHTS"}}) {
    QLabel* label = lblAbout_[static_cast<size_t>(i)];
    label->setText(wrapText(msg(app_, key), label->font(), label->width()));
    label->move(label->x(), top);
    label->resize(label->width(), label->sizeHint().height());
    top = label->y() + label->height() + t.px(60);
  }
  // top already includes a gap of 60, so the web line sits 120 twips below the rights notice.
  const int webTop = top + t.px(60);
  lblAbout_[6]->move(lblAbout_[6]->x(), webTop);
  link_->move(link_->x(), webTop);
  // Without a web page its line is left out.
  const int buttonTop =
      (webPage_.isEmpty() ? webTop : webTop + lblAbout_[6]->height() + t.px(60)) + t.px(120);
  cmdOk_->move(cmdOk_->x(), buttonTop);
  setFixedSize(width(), cmdOk_->y() + cmdOk_->height() + t.px(120));
  autoSize(*lblTitle_);
  autoSize(*lblVersion_);
  // The band starts 120 twips left of the window: keep the version inside the window.
  keepInside(*lblVersion_, width() + t.px(120), t.px(120));

  // Each value starts 120 twips after its heading.
  for (int i : {1, 3, 7}) {
    QLabel* heading = lblAbout_[static_cast<size_t>(i - 1)];
    QLabel* value = lblAbout_[static_cast<size_t>(i)];
    value->move(heading->x() + heading->width() + t.px(120), value->y());
  }
}

}  // namespace tw::ui
