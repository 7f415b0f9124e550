/*
 * Draws and drives a scrolling list of rows whose entries and decoded pictures sit in two parallel
 * vectors, filled by Add and emptied by Clear. Layout is reckoned in twips and turned into pixels
 * only for drawing and placing. The scroll bar's value is the number of rows hidden above, and
 * painting, keys and clicks all work out their rows from it. A change of items or height updates
 * the scroll range first, then Redraw shows or hides the bar and asks for a paint.
 */
#include "ui/stadium_list.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/picture_image.h"

namespace tw::ui {

namespace {

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

StadiumList::StadiumList(QWidget* parent, Twips twips) : QWidget(parent), twips_(twips) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background, so paintEvent must fill the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFont(interfaceFont(8.25));
  vs_ = new QScrollBar(Qt::Vertical, this);
  vs_->setFocusPolicy(Qt::NoFocus);
  vs_->setRange(0, 0);
  vs_->setSingleStep(1);
  vs_->hide();
  // Dragging, the wheel and the keys need only set the value; the repaint follows from here.
  connect(vs_, &QScrollBar::valueChanged, this, [this] { Redraw(); });
  // The focus catcher is shown with the scroll bar; focus given to it lands on the list, so the
  // keys work whether or not the scroll bar is shown.
  picMain_ = new QWidget(this);
  picMain_->setFixedSize(1, 1);
  picMain_->setFocusPolicy(Qt::StrongFocus);
  picMain_->setFocusProxy(this);
  picMain_->hide();
}

int StadiumList::heightTwips() const {
  return twips_.twips(height());
}
int StadiumList::widthTwips() const {
  return twips_.twips(width());
}

bool StadiumList::itemsFit() const {
  // The comparison is strict and not rounded: with 5 items, 3600 twips give 5.0 and do not fit,
  // while 3615 twips do.
  return static_cast<double>(heightTwips()) / kRowPitch > static_cast<double>(items_.size());
}

bool StadiumList::scrollBarVisible() const {
  return !vs_->isHidden();
}
int StadiumList::scrollValue() const {
  return vs_->value();
}
int StadiumList::scrollMaximum() const {
  return vs_->maximum();
}
int StadiumList::firstVisible() const {
  return scrollBarVisible() ? vs_->value() + 1 : 1;
}

void StadiumList::Add(StadiumEntryRef entry) {
  // Decoded once here, so painting never reads a package. It must come before the move below,
  // which empties entry. A null entry still gets a null picture, keeping both vectors in step.
  pictures_.push_back(toQImage(entry ? entry->Picture : nullptr));
  items_.push_back(std::move(entry));
  updateScrollRange();
  Redraw();
}

void StadiumList::Clear() {
  items_.clear();
  pictures_.clear();
  selectedIndex_ = 1;
  // The scroll bar's value is not reset: a list refilled after an installation stays where the
  // user had scrolled it. The bar clamps its value while the new items come in one by one, so
  // the value is kept aside and given back as the range grows again.
  keptScrollValue_ = vs_->value();
  Redraw();
}

StadiumEntryRef StadiumList::Selected() const {
  // After Clear the index is 1 with no items, so the upper bound is what catches the empty list.
  if (selectedIndex_ < 1 || selectedIndex_ > count()) return nullptr;
  return items_[static_cast<size_t>(selectedIndex_ - 1)];
}

void StadiumList::updateScrollRange() {
  const int wholeRows = heightTwips() / kRowPitch;
  // With 3600 twips and 8 items, 5 whole rows fit and the maximum is 3, which brings the last row
  // fully into view.
  const int maximum = itemsFit() ? 0 : count() - wholeRows;
  vs_->setRange(0, std::max(0, maximum));
  vs_->setPageStep(std::max(1, wholeRows));
  if (keptScrollValue_) {
    // Say 4 was kept and 5 rows fit: the sixth item allows a value of 1, the ninth allows 4, and
    // only then is the kept value dropped.
    vs_->setValue(std::min(*keptScrollValue_, vs_->maximum()));
    if (vs_->maximum() >= *keptScrollValue_) keptScrollValue_.reset();
  }
}

void StadiumList::placeChildren() {
  const int barWidth = twips_.px(255);
  vs_->setGeometry(width() - barWidth, 0, barWidth, height());
  picMain_->move(width() - 1, 0);
}

void StadiumList::Redraw() {
  // The rows are drawn, not widgets: assistive tools learn the selected row from the description.
  const StadiumEntryRef selected = Selected();
  setAccessibleDescription(selected ? fromUtf8(selected->Name) + QStringLiteral(", ") +
                                          fromUtf8(selected->Location)
                                    : QString());
  const bool fit = itemsFit();
  if (fit) {
    vs_->hide();
    picMain_->hide();
  } else {
    placeChildren();
    vs_->show();
    picMain_->show();
  }
  // This only schedules a paint, so a run of Add calls can end in a single one.
  update();
}

void StadiumList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The height decides how many rows fit, so the range is renewed before the bar is shown or
  // hidden.
  updateScrollRange();
  Redraw();
}

void StadiumList::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& pal = palette();
  const Twips& t = twips_;
  const int heightT = heightTwips();
  const bool fit = itemsFit();
  int bandRight = 0;
  int rows = 0;
  int first = 1;
  if (fit) {
    bandRight = widthTwips() - kRightMargin;
    rows = count();
  } else {
    bandRight = widthTwips() - t.twips(vs_->width()) - kRightMargin;
    // One row more than fits whole, for the row cut off at the bottom; last below keeps it within
    // the items.
    rows = heightT / kRowPitch + 1;
    first = vs_->value() + 1;
  }
  painter.fillRect(rect(), pal.color(QPalette::Base));
  const int last = std::min(first + rows - 1, count());

  const QFont nameFont = interfaceFont(10, true, false);
  const QFont locationFont = interfaceFont(8, false, true);
  const int textLeft = t.px(kTextLeft);
  const int textWidth = std::max(0, t.px(bandRight) - textLeft);
  int y = 0;
  for (int i = first; i <= last; ++i, y += kRowPitch) {
    const bool selected = i == selectedIndex_;
    // QRect's corner points are inclusive, hence the -1. Both edges are converted from twips for
    // each row, so rounding does not add up down the list.
    const QRect band(QPoint(0, t.px(y)), QPoint(t.px(bandRight) - 1, t.px(y + kBandHeight) - 1));
    painter.fillRect(band, pal.color(selected ? QPalette::Highlight : QPalette::Base));
    painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
    const CStadiumEntry* entry = items_[static_cast<size_t>(i - 1)].get();
    const QImage& picture = pictures_[static_cast<size_t>(i - 1)];
    if (!picture.isNull()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(t.rect(kPictureLeft, y + kPictureLeft, kPictureSize, kPictureSize),
                        picture);
    }
    // A null entry keeps its band and its place; only the text is left out.
    if (!entry) continue;
    painter.setFont(nameFont);
    const QFontMetrics nameMetrics(nameFont);
    painter.drawText(QRect(textLeft, t.px(y + kNameTop), textWidth, nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignTop,
                     nameMetrics.elidedText(fromUtf8(entry->Name), Qt::ElideRight, textWidth));
    painter.setFont(locationFont);
    const QFontMetrics locationMetrics(locationFont);
    painter.drawText(
        QRect(textLeft, t.px(y + kLocationTop), textWidth, locationMetrics.height()),
        Qt::AlignLeft | Qt::AlignTop,
        locationMetrics.elidedText(fromUtf8(entry->Location), Qt::ElideRight, textWidth));
  }
  // Keyboard focus shows as the style's focus frame around the selected row (the whole list
  // when it is empty or the selected row is scrolled out of sight).
  if (hasFocus()) {
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = rect().adjusted(0, 0, fit ? 0 : -vs_->width(), 0);
    if (selectedIndex_ >= first && selectedIndex_ <= last && count() > 0) {
      // Counted from the first drawn row: with first 3 and row 5 selected, the frame starts at
      // 1440 twips.
      const int top = (selectedIndex_ - first) * kRowPitch;
      frame.rect =
          QRect(QPoint(0, t.px(top)), QPoint(t.px(bandRight) - 1, t.px(top + kBandHeight) - 1));
    }
    frame.backgroundColor = pal.color(QPalette::Highlight);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
    // Some styles draw no focus frame at all: a dotted line in the text colour always shows.
    painter.setPen(QPen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel past the rectangle's width and height, so these offsets
    // leave a margin of one pixel on all sides.
    painter.drawRect(frame.rect.adjusted(1, 1, -2, -2));
  }
}

void StadiumList::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void StadiumList::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void StadiumList::keyPressEvent(QKeyEvent* event) {
  const int wholeRows = heightTwips() / kRowPitch;
  switch (event->key()) {
    case Qt::Key_Up:
      if (selectedIndex_ < 2) break;
      // Scrolls only when the selected row is the top one, and tests that before the index
      // changes.
      if (scrollBarVisible() && selectedIndex_ == vs_->value() + 1) vs_->setValue(vs_->value() - 1);
      --selectedIndex_;
      Redraw();
      break;
    case Qt::Key_Down:
      if (selectedIndex_ >= count()) break;
      ++selectedIndex_;
      // The difference is the row's place in the view. With 5 whole rows and value 2, moving to
      // item 8 gives 6, so the list scrolls by one.
      if (scrollBarVisible() && wholeRows < selectedIndex_ - vs_->value())
        vs_->setValue(vs_->value() + 1);
      Redraw();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A held key repeats; only the press itself counts, or one press would install again and
      // again.
      if (count() > 0 && !event->isAutoRepeat()) emit DblClick();
      break;
    default:
      // Other keys go to the base class and skip the accept below, so a parent can still handle
      // them.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void StadiumList::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  // Read before any scrolling below, so the row picked is the one that was under the pointer.
  const int first = firstVisible();
  const int yTwips = twips_.twips(event->position().y());
  const int row = yTwips / kRowPitch;
  // A press below the last row keeps the selection but clears the flag, so a double-click there
  // emits nothing. With 3 items, row 3 gives 3 < 4.
  if (yTwips < 0 || count() < first + row) {
    clickOnItem_ = false;
    return;
  }
  // The press hit the row cut off at the bottom; scrolling by one brings it fully into view.
  if (heightTwips() / kRowPitch < row + 1) vs_->setValue(vs_->value() + 1);
  selectedIndex_ = first + row;
  clickOnItem_ = true;
  Redraw();
}

void StadiumList::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  // Qt delivers the first press before the double-click, so the flag tells whether that press hit
  // an item. The base class is not called, as it would run mousePressEvent again.
  if (clickOnItem_) emit DblClick();
}

void StadiumList::wheelEvent(QWheelEvent* event) {
  if (!scrollBarVisible()) {
    // With nothing to scroll, the event is left for the parent widget.
    event->ignore();
    return;
  }
  // Qt reports 120 for one notch of a common wheel, positive when turned away from the user: 240
  // moves the list up two rows.
  const int steps = event->angleDelta().y() / 120;
  vs_->setValue(vs_->value() - steps);
  event->accept();
}

}  // namespace tw::ui
