#pragma once
// The white band across the top of the main and about windows, closed by an etched line (the
// lower edge of a white frame that lies mostly outside the window).
#include <QWidget>

namespace tw::ui {

class HeaderBand : public QWidget {
 public:
  explicit HeaderBand(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tw::ui
