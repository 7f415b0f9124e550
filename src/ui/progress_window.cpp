#include "ui/progress_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace tw::ui {

// The bar's white frame; the bar is drawn in the active title bar colour with a not-xor pen, so
// over white it shows in that colour.
class ProgressBox : public QWidget {
 public:
  ProgressBox(ProgressWindow* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int bar = static_cast<int>(std::lround(std::min<double>(owner_->barWidth_, width())));
    if (bar > 0) {
      // QPalette has no title bar role; the highlight colour stands in for the active title bar.
      painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
      painter.fillRect(QRect(0, 0, bar, height()),
                       palette().color(QPalette::Active, QPalette::Highlight));
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // The percentage in the highlight colour; where the bar lies under it, in the highlighted
    // text colour, so it stays readable on the bar.
    const QLabel* label = owner_->lblProgress_;
    painter.setFont(label->font());
    painter.setPen(palette().color(QPalette::Active, QPalette::Highlight));
    painter.drawText(label->geometry(), Qt::AlignCenter, label->text());
    if (bar > 0) {
      painter.setClipRect(QRect(0, 0, bar, height()));
      painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
      painter.drawText(label->geometry(), Qt::AlignCenter, label->text());
    }
  }

 private:
  ProgressWindow* owner_;
};

ProgressWindow::ProgressWindow(QWidget* owner, Twips twips)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      twips_(twips) {
  setModal(false);
  setFont(interfaceFont(8.25));
  setFixedSize(twips_.size(3870, 585));
  picProgress_ = new ProgressBox(this, this);
  picProgress_->setGeometry(twips_.rect(120, 120, 3615, 330));
  lblProgress_ = new QLabel(picProgress_);
  lblProgress_->setFont(interfaceFont(8.25));
  lblProgress_->setAlignment(Qt::AlignCenter);
  lblProgress_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette pal = lblProgress_->palette();
  pal.setColor(QPalette::WindowText, palette().color(QPalette::Active, QPalette::Highlight));
  lblProgress_->setPalette(pal);
  lblProgress_->move(twips_.point(1620, 45));
  // The box draws the label's text itself (two colours, see ProgressBox).
  lblProgress_->hide();
  lblProgress_->setText(QStringLiteral("0 %"));
  autoSize(*lblProgress_);
  labelCentre_ = lblProgress_->geometry().center().x();
  lblSubject_ = new QLabel(this);
  lblSubject_->setFont(interfaceFont(8.25, true));
  lblSubject_->move(twips_.point(120, 120));
  lblSubject_->hide();
  tmrEvents_ = new QTimer(this);
  tmrEvents_->setInterval(100);
  connect(tmrEvents_, &QTimer::timeout, this, [this] { updateDisplay(); });
}

void ProgressWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the owner, or on the screen when there is none.
  QRect area;
  if (parentWidget() && parentWidget()->isVisible())
    area = parentWidget()->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isValid()) move(area.center() - rect().center());
}

void ProgressWindow::go(const QString& title, const QString& subject) {
  setWindowTitle(title);
  // The title bar holds the icon and the window's buttons beside the title: room for them too.
  const int titleWidth = QFontMetrics(font()).horizontalAdvance(title) + twips_.px(1800);
  const int width = std::max(twips_.px(3870), titleWidth);
  int height = twips_.px(585);
  int barTop = twips_.px(120);
  if (!subject.isEmpty()) {
    // A name longer than the window is shortened with an ellipsis.
    const int room = width - 2 * twips_.px(120);
    lblSubject_->setText(
        QFontMetrics(lblSubject_->font()).elidedText(subject, Qt::ElideRight, room));
    autoSize(*lblSubject_);
    lblSubject_->show();
    barTop = lblSubject_->y() + lblSubject_->height() + twips_.px(60);
    height += barTop - twips_.px(120);
  }
  setFixedSize(width, height);
  // The bar grows with the window.
  picProgress_->setGeometry(twips_.px(120), barTop, twips_.px(3615) + width - twips_.px(3870),
                            picProgress_->height());
  labelCentre_ = picProgress_->width() / 2;
  show();
  repaint();
  setMaxProgress(0);
  shownPercent_ = 0;
  barWidth_ = 0;
  picProgress_->update();
  tmrEvents_->start();
}

void ProgressWindow::setMaxProgress(int percent) {
  maxProgress_ = percent;
  QCoreApplication::processEvents();
  updateDisplay();
}

void ProgressWindow::setPhaseProgress(const QString& phase, int percent) {
  phase_ = phase;
  setMaxProgress(std::clamp(percent, 0, 100));
}

QString ProgressWindow::subjectText() const {
  return lblSubject_->isHidden() ? QString() : lblSubject_->text();
}

QString ProgressWindow::labelText() const {
  return lblProgress_->text();
}
int ProgressWindow::boxWidth() const {
  return picProgress_->width();
}
bool ProgressWindow::timerActive() const {
  return tmrEvents_->isActive();
}

void ProgressWindow::updateDisplay() {
  shownPercent_ = maxProgress_;
  const QString percent = QStringLiteral("%1 %").arg(std::min(shownPercent_, 100));
  lblProgress_->setText(phase_.isEmpty() ? percent : phase_ + QStringLiteral("  ") + percent);
  lblProgress_->adjustSize();
  lblProgress_->move(labelCentre_ - lblProgress_->width() / 2, lblProgress_->y());
  picProgress_->update();
  if (barWidth_ >= boxWidth()) return;  // a full bar stays full
  barWidth_ = shownPercent_ / 100.0 * boxWidth();
  picProgress_->update();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
  // Only the caller ends the window (by deleting it); the user cannot close it.
  event->ignore();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace tw::ui
