/*
 * Draws blue text and keeps the hover state in the label's own font, where underlined() reads it
 * back.
 */
#include "ui/link_label.h"

#include <QCursor>
#include <QMouseEvent>

namespace tw::ui {

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
  setPalette(pal);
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
  // Cleared before the signal, because a slot may open a modal window and delay the leave event.
  setUnderlined(false);
  event->accept();
  emit pressed();
}

}  // namespace tw::ui
