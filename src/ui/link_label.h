#pragma once
// A label that behaves like a hyperlink: underlined while the mouse is over it, a pointing-hand
// cursor, and a signal when a mouse button is pressed on it (the underline is removed first).
#include <QLabel>

namespace tw::ui {

class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit LinkLabel(QWidget* parent = nullptr);
  void setUnderlined(bool underlined);
  bool underlined() const { return font().underline(); }

 signals:
  void pressed();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace tw::ui
