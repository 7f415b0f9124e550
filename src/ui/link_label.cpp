/*
 * Turns a QLabel into a link with one signal, pressed, sent for a mouse press, for Enter or Space
 * and for the mnemonic's shortcut. The underline lives in the label's font, and each of these ways
 * removes it before the signal goes out.
 */
#include "ui/link_label.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace tw::ui {

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
  setPalette(pal);
  shortcut_ = new QShortcut(this);
  connect(shortcut_, &QShortcut::activated, this, [this] {
    setUnderlined(false);
    emit pressed();
  });
}

// Builds two forms of the text in one pass: "&Options" gives the plain "Options" and the rich
// "<u>O</u>ptions", while "A && B" gives "A & B". A lone "&" at the very end has no letter to mark
// and is kept.
void LinkLabel::setLinkText(const QString& text) {
  QString plain;
  QString html;
  int mnemonic = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
      ++i;
      // Only the first marked letter is underlined; later marks are dropped and their letters
      // kept.
      if (text[i] != QLatin1Char('&') && mnemonic < 0) {
        mnemonic = static_cast<int>(plain.size());
        html += QStringLiteral("<u>") + QString(text[i]).toHtmlEscaped() + QStringLiteral("</u>");
        plain += text[i];
        continue;
      }
    }
    plain += text[i];
    html += QString(text[i]).toHtmlEscaped();
  }
  // Without a mnemonic the text is shown as plain text, so a "<" in it is not read as a tag.
  setTextFormat(mnemonic >= 0 ? Qt::RichText : Qt::PlainText);
  setText(mnemonic >= 0 ? html : plain);
  setAccessibleName(plain);
  shortcut_->setKey(QKeySequence::mnemonic(text));
}

void LinkLabel::setUnderlined(bool value) {
  if (underlined() == value) return;
  QFont f = font();
  f.setUnderline(value);
  setFont(f);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
  setUnderlined(true);
  QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
  setUnderlined(false);
  QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  // Comes before the signal, because a receiver may run a dialog and return only when that closes.
  setUnderlined(false);
  event->accept();
  emit pressed();
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // A held key presses the link once; its repeats are swallowed by the accept below.
      if (event->isAutoRepeat()) break;
      setUnderlined(false);
      emit pressed();
      break;
    default:
      QLabel::keyPressEvent(event);
      return;
  }
  event->accept();
}

void LinkLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  QStyleOptionFocusRect frame;
  frame.initFrom(this);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
  // Some styles draw no focus frame: a dotted line always shows.
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
  // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so a
  // 50-pixel-wide label needs a width of 49.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tw::ui
