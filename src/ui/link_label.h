#pragma once
// A label that behaves like a hyperlink: underlined while the mouse is over it, a pointing-hand
// cursor, and a signal when a mouse button is pressed on it (the underline is removed first).
// It takes the keyboard focus with Tab and shows it with a focus frame; Enter, Space and the
// mnemonic of its text ("&Options": Alt+O) press it too.
#include <QLabel>

class QShortcut;

namespace tw::ui {

class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit LinkLabel(QWidget* parent = nullptr);
  void setUnderlined(bool underlined);
  bool underlined() const { return font().underline(); }
  // Shows text with its mnemonic letter underlined ("&&" is a plain "&"), makes Alt and that
  // letter press the link, and names the link for assistive tools.
  void setLinkText(const QString& text);

 signals:
  void pressed();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QShortcut* shortcut_ = nullptr;
};

}  // namespace tw::ui
