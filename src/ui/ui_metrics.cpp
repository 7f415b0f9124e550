/*
 * Converts between twips and pixels at a given resolution and supplies the fonts and text fitting
 * the windows share. The conversions all rest on pxF and its inverse, rounded to the nearest whole
 * number.
 */
#include "ui/ui_metrics.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <cmath>

namespace tw::ui {

Twips Twips::forScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the usual 96 dpi is assumed.
  return Twips(screen ? screen->logicalDotsPerInch() : 96.0);
}

// At 96 dpi, 720 twips are half an inch and so 48 pixels.
double Twips::pxF(double twips) const {
  return twips * dpi_ / kTwipsPerInch;
}

int Twips::px(int twips) const {
  return static_cast<int>(std::lround(pxF(twips)));
}

int Twips::twips(double pixels) const {
  return static_cast<int>(std::lround(pixels * kTwipsPerInch / dpi_));
}

QRect Twips::rect(int left, int top, int width, int height) const {
  // Position and size are rounded separately, so the right edge can differ by a pixel from px(left
  // + width).
  return QRect(px(left), px(top), px(width), px(height));
}

QPoint Twips::point(int left, int top) const {
  return QPoint(px(left), px(top));
}

QSize Twips::size(int width, int height) const {
  return QSize(px(width), px(height));
}

QString interfaceFamily() {
  // Looked up once and kept. The font database needs the application object, so the first call
  // must come after its creation.
  static const QString kFamily = QFontDatabase::hasFamily(QStringLiteral("Verdana"))
                                     ? QStringLiteral("Verdana")
                                     : QStringLiteral("DejaVu Sans");
  return kFamily;
}

QFont interfaceFont(double pointSize, bool bold, bool italic) {
  QFont font(interfaceFamily());
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  font.setItalic(italic);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

void autoSize(QLabel& label) {
  const QPoint topLeft = label.pos();
  label.adjustSize();
  label.move(topLeft);
}

QString wrapText(const QString& text, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QStringList lines;
  QString line;
  for (const QString& word : words) {
    const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    // A word wider than width gets a line of its own and is not broken. Runs of spaces shrink to
    // one, and empty text gives an empty string.
    if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
      lines << line;
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines.join(QLatin1Char('\n'));
}

}  // namespace tw::ui
