/*
 * Paints a white area closed by two one-pixel lines, Mid above Light, at its bottom.
 */
#include "ui/header_band.h"

#include <QPainter>

namespace tw::ui {

HeaderBand::HeaderBand(QWidget* parent) : QWidget(parent) {
  // paintEvent covers the whole rectangle, so Qt need not erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void HeaderBand::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const int bottom = height() - 1;
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(0, bottom - 1, width() - 1, bottom - 1);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(0, bottom, width() - 1, bottom);
}

}  // namespace tw::ui
