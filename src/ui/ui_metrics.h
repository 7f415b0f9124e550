#pragma once
// Window layout in twips (1/1440 inch) converted to pixels for the screen at hand, and the
// interface font: Verdana where the system has it, else DejaVu Sans (close in width and height).
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;
class QLabel;

namespace tw::ui {

inline constexpr int kTwipsPerInch = 1440;

class Twips {
 public:
  // dpi: the logical dots per inch of the screen (96 gives 15 twips per pixel).
  explicit Twips(double dpi = 96.0) : dpi_(dpi > 0 ? dpi : 96.0) {}
  // The primary screen's logical DPI (96 when there is no screen).
  static Twips forScreen();

  int px(int twips) const;         // rounded to the nearest pixel
  double pxF(double twips) const;  // unrounded
  int twips(double pixels) const;  // pixels back to whole twips
  QRect rect(int left, int top, int width, int height) const;
  QPoint point(int left, int top) const;
  QSize size(int width, int height) const;
  double dpi() const { return dpi_; }

 private:
  double dpi_;
};

// The interface font family in use ("Verdana" or "DejaVu Sans").
QString interfaceFamily();
// The interface font at pointSize (e.g. 8.25), bold and italic as asked.
QFont interfaceFont(double pointSize, bool bold = false, bool italic = false);

// A label that sizes itself to its text (its top-left corner stays where it is).
void autoSize(QLabel& label);
// text broken into lines (joined by '\n') that fit width pixels in font; words longer than a line
// stay whole.
QString wrapText(const QString& text, const QFont& font, int width);

}  // namespace tw::ui
