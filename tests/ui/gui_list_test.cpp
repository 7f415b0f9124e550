// The stadium list's keyboard and mouse rules, its scroll range, and the progress window's
// display rule.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "gui_support.h"
#include "sandbox/sandbox_game.h"
#include "ui/open_file_dialog.h"
#include "ui/progress_window.h"
#include "ui/stadium_list.h"

namespace tw::ui {
namespace {

using test::EnsureApplication;

constexpr double kDpi = 96.0;  // 15 twips per pixel

StadiumEntryRef Entry(int n, bool withPicture = true) {
  auto entry = std::make_shared<CStadiumEntry>();
  entry->Id = n;
  entry->Name = "Stadium " + std::to_string(n);
  entry->Location = "Town " + std::to_string(n);
  if (withPicture) {
    auto picture = std::make_shared<StadiumPicture>();
    picture->bytes = makePngPicture(40, 40, static_cast<uint64_t>(n));
    entry->Picture = picture;
  }
  return entry;
}

class StadiumListTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }

  // A list of count items, heightTwips high, shown so it receives events.
  std::unique_ptr<StadiumList> MakeList(int count, int heightTwips = 2895) {
    Twips t(kDpi);
    auto list = std::make_unique<StadiumList>(nullptr, t);
    list->resize(t.px(5475), t.px(heightTwips));
    for (int i = 1; i <= count; ++i) list->Add(Entry(i));
    list->show();
    return list;
  }
  // The pixel row of a twips position.
  static int Y(int twips) { return Twips(kDpi).px(twips); }
  static void Press(StadiumList& list, int yTwips) {
    QTest::mousePress(&list, Qt::LeftButton, {}, QPoint(20, Y(yTwips)));
    QTest::mouseRelease(&list, Qt::LeftButton, {}, QPoint(20, Y(yTwips)));
  }
};

TEST_F(StadiumListTest, ScrollRangeFollowsHowManyRowsFit) {
  struct Case {
    int height;
    int items;
    bool bar;
    int maximum;
  };
  // 2895 twips hold four whole rows and a part: four items fit, a fifth needs one step. With
  // exactly 2880 four items do not count as fitting (4 is not greater than 4).
  for (const Case& c : {Case{2895, 4, false, 0}, Case{2895, 5, true, 1}, Case{2880, 4, true, 0},
                        Case{2895, 9, true, 5}, Case{2895, 0, false, 0}}) {
    auto list = MakeList(c.items, c.height);
    SCOPED_TRACE(testing::Message() << c.height << " twips, " << c.items << " items");
    EXPECT_EQ(list->heightTwips(), c.height);
    EXPECT_EQ(list->scrollBarVisible(), c.bar);
    EXPECT_EQ(list->scrollMaximum(), c.maximum);
  }
}

TEST_F(StadiumListTest, UpAndDownMoveTheSelectionAndScrollAtTheEdges) {
  auto list = MakeList(6);  // four whole rows visible, maximum 2
  ASSERT_TRUE(list->scrollBarVisible());
  QTest::keyClick(list.get(), Qt::Key_Up);  // up on the first item: nothing
  EXPECT_EQ(list->SelectedIndex(), 1);
  EXPECT_EQ(list->scrollValue(), 0);

  for (int expected : {2, 3, 4}) {
    QTest::keyClick(list.get(), Qt::Key_Down);
    EXPECT_EQ(list->SelectedIndex(), expected);
    EXPECT_EQ(list->scrollValue(), 0);
  }
  QTest::keyClick(list.get(), Qt::Key_Down);  // below the last whole row: scrolls one
  EXPECT_EQ(list->SelectedIndex(), 5);
  EXPECT_EQ(list->scrollValue(), 1);
  QTest::keyClick(list.get(), Qt::Key_Down);
  EXPECT_EQ(list->SelectedIndex(), 6);
  EXPECT_EQ(list->scrollValue(), 2);
  QTest::keyClick(list.get(), Qt::Key_Down);  // down on the last item: nothing
  EXPECT_EQ(list->SelectedIndex(), 6);
  EXPECT_EQ(list->scrollValue(), 2);

  for (int expected : {5, 4, 3}) {  // up inside the visible rows: no scrolling
    QTest::keyClick(list.get(), Qt::Key_Up);
    EXPECT_EQ(list->SelectedIndex(), expected);
    EXPECT_EQ(list->scrollValue(), 2);
  }
  QTest::keyClick(list.get(), Qt::Key_Up);  // the top visible item: scrolls back one
  EXPECT_EQ(list->SelectedIndex(), 2);
  EXPECT_EQ(list->scrollValue(), 1);
  EXPECT_EQ(list->Selected()->Name, "Stadium 2");
}

TEST_F(StadiumListTest, KeysWorkWithoutAScrollBar) {
  auto list = MakeList(3);
  ASSERT_FALSE(list->scrollBarVisible());
  QTest::keyClick(list.get(), Qt::Key_Down);
  QTest::keyClick(list.get(), Qt::Key_Down);
  QTest::keyClick(list.get(), Qt::Key_Down);
  EXPECT_EQ(list->SelectedIndex(), 3);
  EXPECT_EQ(list->scrollValue(), 0);
}

TEST_F(StadiumListTest, PressOnAnItemSelectsItAndThePartlyVisibleRowScrollsIntoView) {
  auto list = MakeList(6);
  Press(*list, 2 * 720 + 300);  // third row
  EXPECT_EQ(list->SelectedIndex(), 3);
  EXPECT_TRUE(list->ClickOnItem());
  EXPECT_EQ(list->scrollValue(), 0);

  Press(*list, 4 * 720);  // the partly visible fifth row: scrolls by one, then it is whole
  EXPECT_EQ(list->scrollValue(), 1);
  EXPECT_EQ(list->SelectedIndex(), 5);
  EXPECT_EQ(list->firstVisible(), 2);
  EXPECT_GE(list->heightTwips() / 720, list->SelectedIndex() - list->scrollValue());

  Press(*list, 0);  // first visible row is now item 2
  EXPECT_EQ(list->SelectedIndex(), 2);
}

TEST_F(StadiumListTest, PressBelowTheLastItemChangesNothingAndADoubleClickThenRaisesNothing) {
  auto list = MakeList(2);
  QSignalSpy dbl(list.get(), &StadiumList::DblClick);
  Press(*list, 720 + 100);
  ASSERT_EQ(list->SelectedIndex(), 2);
  Press(*list, 3 * 720 + 100);  // below item 2
  EXPECT_FALSE(list->ClickOnItem());
  EXPECT_EQ(list->SelectedIndex(), 2);
  test::DoubleClick(list.get(), QPoint(20, Y(3 * 720 + 100)));
  EXPECT_EQ(dbl.count(), 0);

  test::DoubleClick(list.get(), QPoint(20, Y(100)));
  EXPECT_EQ(list->SelectedIndex(), 1);
  EXPECT_EQ(dbl.count(), 1);
  QTest::keyClick(list.get(), Qt::Key_Return);
  EXPECT_EQ(dbl.count(), 2);
}

TEST_F(StadiumListTest, EmptyListSelectsNothingAndRaisesNothing) {
  auto list = MakeList(0);
  QSignalSpy dbl(list.get(), &StadiumList::DblClick);
  EXPECT_EQ(list->Selected(), nullptr);
  Press(*list, 100);
  EXPECT_FALSE(list->ClickOnItem());
  test::DoubleClick(list.get(), QPoint(20, Y(100)));
  QTest::keyClick(list.get(), Qt::Key_Return);
  QTest::keyClick(list.get(), Qt::Key_Down);
  EXPECT_EQ(dbl.count(), 0);
  EXPECT_EQ(list->SelectedIndex(), 1);
}

TEST_F(StadiumListTest, ClearKeepsTheScrollValueForTheNewItems) {
  auto list = MakeList(6);
  for (int i = 0; i < 5; ++i) QTest::keyClick(list.get(), Qt::Key_Down);
  ASSERT_EQ(list->scrollValue(), 2);
  list->Clear();
  for (int i = 10; i < 16; ++i) list->Add(Entry(i));
  EXPECT_EQ(list->SelectedIndex(), 1);
  EXPECT_EQ(list->Selected()->Name, "Stadium 10");
  // The refilled list stays where the user had scrolled it.
  EXPECT_EQ(list->scrollValue(), 2);
  EXPECT_EQ(list->firstVisible(), 3);
  // Fewer items than before: as far down as the new range allows.
  list->Clear();
  for (int i = 20; i < 25; ++i) list->Add(Entry(i));
  EXPECT_EQ(list->scrollValue(), 1);
}

TEST_F(StadiumListTest, SelectedRowIsDrawnInTheHighlightColour) {
  auto list = MakeList(3);
  QTest::keyClick(list.get(), Qt::Key_Down);
  const QImage image = list->grab().toImage();
  const QColor highlight = list->palette().color(QPalette::Highlight);
  const QColor base = list->palette().color(QPalette::Base);
  // A point in the band right of the text, in the first and second rows.
  const int x = image.width() - 5;
  EXPECT_EQ(image.pixelColor(x, Y(720 + 30)), highlight);
  EXPECT_EQ(image.pixelColor(x, Y(30)), base);
  EXPECT_EQ(image.pixelColor(x, Y(712)), base);  // the gap between two rows
}

// A held Enter key repeats: only the first press may start a replace.
TEST_F(StadiumListTest, AutoRepeatedEnterRaisesNothing) {
  auto list = MakeList(3);
  QSignalSpy dbl(list.get(), &StadiumList::DblClick);
  for (bool repeat : {false, true, true, true}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(list.get(), &press);
  }
  EXPECT_EQ(dbl.count(), 1);
}

// The list draws its rows itself: its name and the selected row are told to assistive tools,
// and a focused list shows a focus frame.
TEST_F(StadiumListTest, AccessibleNameSelectedRowAndVisibleFocus) {
  auto list = MakeList(3);
  list->setAccessibleName(QStringLiteral("Replace the stadium with"));
  QTest::keyClick(list.get(), Qt::Key_Down);
  EXPECT_EQ(list->accessibleDescription(), QStringLiteral("Stadium 2, Town 2"));
  list->Clear();
  EXPECT_TRUE(list->accessibleDescription().isEmpty());
  list->Add(Entry(7));
  EXPECT_EQ(list->accessibleDescription(), QStringLiteral("Stadium 7, Town 7"));

  list->clearFocus();
  const QImage unfocused = list->grab().toImage();
  test::ActivateWindow(list.get());
  list->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(list->hasFocus());
  const QImage focused = list->grab().toImage();
  EXPECT_NE(focused, unfocused);
}

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }
};

TEST_F(ProgressWindowTest, DisplayFollowsTheReportedPercentUntilTheBarIsFull) {
  ProgressWindow window(nullptr, Twips(kDpi));
  window.go(QStringLiteral("Replacing stadium"));
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.timerActive());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Replacing stadium"));
  EXPECT_EQ(window.labelText(), QStringLiteral("0 %"));
  EXPECT_EQ(window.barWidth(), 0.0);
  const double box = window.boxWidth();
  EXPECT_EQ(box, Twips(kDpi).px(3615));

  struct Step {
    int percent;
    const char* label;
    double bar;  // in box widths
  };
  for (const Step& s :
       {Step{50, "50 %", 0.5}, Step{30, "30 %", 0.3},       // a lower value shortens the bar
        Step{120, "100 %", 1.2},                            // clipped by the box
        Step{40, "40 %", 1.2}, Step{150, "100 %", 1.2}}) {  // a full bar stays
    window.setMaxProgress(s.percent);
    SCOPED_TRACE(s.percent);
    EXPECT_EQ(window.MaxProgress(), s.percent);
    EXPECT_EQ(window.ShownPercent(), s.percent);
    EXPECT_EQ(window.labelText(), QString::fromLatin1(s.label));
    EXPECT_DOUBLE_EQ(window.barWidth(), s.bar * box);
  }
}

TEST_F(ProgressWindowTest, HalfWayScreenshotAndBar) {
  ProgressWindow window(nullptr, Twips(kDpi));
  window.go(QStringLiteral("Replacing stadium"));
  window.setMaxProgress(50);
  // The bar covers the left half of the white box.
  const QImage image = window.grab().toImage();
  const int top = Twips(kDpi).px(120) + 3;
  const int left = Twips(kDpi).px(120);
  EXPECT_NE(image.pixelColor(left + 2, top), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(left + window.boxWidth() - 3, top), QColor(Qt::white));
}

TEST(OpenFileFilterTest, PairsAndQtNames) {
  struct Case {
    const char* filter;
    std::vector<std::pair<QString, QString>> pairs;
    QStringList qtNames;
  };
  const std::vector<Case> cases = {
      {"Stadium packages (*.sti)|*.sti",
       {{"Stadium packages (*.sti)", "*.sti"}},
       {"Stadium packages (*.sti)"}},
      {"Packages|*.sti;*.stb|All|*.*",
       {{"Packages", "*.sti;*.stb"}, {"All", "*.*"}},
       {"Packages (*.sti *.stb)", "All (*.*)"}},
      // A colon separates like '|': the part after it is taken as the pattern.
      {"Pakete: Stadien (*.sti)|*.sti",
       {{"Pakete", " Stadien (*.sti)"}},
       {"Pakete (Stadien (*.sti))"}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const std::vector<FilterPair> pairs = parseFilter(QString::fromUtf8(c.filter));
    ASSERT_EQ(pairs.size(), c.pairs.size());
    QStringList names;
    for (size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(pairs[i].description, c.pairs[i].first);
      EXPECT_EQ(pairs[i].pattern, c.pairs[i].second);
      names << qtNameFilter(pairs[i]);
    }
    EXPECT_EQ(names, c.qtNames);
  }
}

}  // namespace
}  // namespace tw::ui
