#pragma once
// StadiumList: the self-drawn, scrolling list of stadium entries of the main window. Each row
// (720 twips high) shows the entry's small picture, its name in bold and its location in
// italics; the selected row is drawn in the system highlight colours. The list draws everything
// itself; its only children are the vertical scroll bar and a tiny focus catcher.
//
// Indices are 1-based as in the rest of the program: SelectedIndex 1 is the first item.
#include <QImage>
#include <QWidget>
#include <optional>
#include <vector>

#include "packages/stadium_entry.h"
#include "ui/ui_metrics.h"

class QScrollBar;

namespace tw::ui {

class StadiumList : public QWidget {
  Q_OBJECT
 public:
  explicit StadiumList(QWidget* parent = nullptr, Twips twips = Twips::forScreen());

  // Appends an entry, updates the scroll range and redraws.
  void Add(StadiumEntryRef entry);
  // Removes every item and selects the first position again.
  void Clear();
  // The selected entry, or null when the list is empty.
  StadiumEntryRef Selected() const;

  int count() const { return static_cast<int>(items_.size()); }
  const StadiumEntryRef& item(int index) const { return items_.at(static_cast<size_t>(index - 1)); }
  int SelectedIndex() const { return selectedIndex_; }
  bool ClickOnItem() const { return clickOnItem_; }
  // The scroll bar: its value is the number of items scrolled out at the top.
  bool scrollBarVisible() const;
  int scrollValue() const;
  int scrollMaximum() const;
  // First item drawn at the top (1-based).
  int firstVisible() const;
  // Whether all items fit as whole rows (height / 720 twips > number of items).
  bool itemsFit() const;
  // Height and width in twips, as the layout rules count them.
  int heightTwips() const;
  int widthTwips() const;
  const Twips& twips() const { return twips_; }
  QScrollBar* scrollBar() const { return vs_; }

  static constexpr int kRowPitch = 720;
  static constexpr int kBandHeight = 705;
  static constexpr int kRightMargin = 15;
  static constexpr int kPictureLeft = 60;
  static constexpr int kPictureSize = 600;
  static constexpr int kTextLeft = 780;
  static constexpr int kNameTop = 60;
  static constexpr int kLocationTop = 420;

 signals:
  // A double-click after a press on an item, or Enter while the list holds an item.
  void DblClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void updateScrollRange();
  void placeChildren();
  void Redraw();

  Twips twips_;
  std::vector<StadiumEntryRef> items_;
  std::vector<QImage> pictures_;  // decoded small pictures, one per item (null when none)
  int selectedIndex_ = 1;
  bool clickOnItem_ = true;
  QScrollBar* vs_ = nullptr;
  QWidget* picMain_ = nullptr;
  // The scroll value at the last Clear, until the new items let the bar take it again.
  std::optional<int> keptScrollValue_;
};

}  // namespace tw::ui
