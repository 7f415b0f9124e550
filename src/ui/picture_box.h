#pragma once
// picCurrent: the current stadium's big picture stretched over the whole box, on the
// window-background colour of the system, which is the colour the stadium list is drawn on
// (QPalette::Base), not the colour of dialogs (QPalette::Window).
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace tw::ui {

class PictureBox : public QWidget {
 public:
  explicit PictureBox(QWidget* parent) : QWidget(parent) {}
  void setImage(QImage image) {
    image_ = std::move(image);
    update();
  }
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    if (!image_.isNull()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(rect(), image_);
    }
  }

 private:
  QImage image_;
};

}  // namespace tw::ui
