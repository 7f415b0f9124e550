#pragma once
// frmProgress: a small window with a title and a bar with a percentage, shown while a stadium is
// installed or a package from the command line is added. While the way out of an operation cut
// off runs at start-up it shows that work's weighted phases: the phase's name before the percent.
// The work runs on the user-interface thread; the display follows every reported percentage at once
// and, in addition, a 100 ms timer. The user cannot close it; its caller closes it when the work is
// done.
#include <QDialog>
#include <QString>

#include "ui/ui_metrics.h"

class QLabel;
class QTimer;

namespace tw::ui {

class ProgressBox;

class ProgressWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ProgressWindow(QWidget* owner = nullptr, Twips twips = Twips::forScreen());

  // Sets the title, shows the window, repaints it, reports 0 and starts the timer. A subject
  // (the stadium being installed) is shown in bold above the bar. The window grows to show its
  // whole title.
  void go(const QString& title, const QString& subject = QString());
  // Stores percent, lets the window system process pending events once, updates the display.
  void setMaxProgress(int percent);
  // The weighted progress of a phase (core/phase_progress.h): phase is shown before the percent,
  // which is held between 0 and 100. An empty phase shows the percent alone.
  void setPhaseProgress(const QString& phase, int percent);
  int MaxProgress() const { return maxProgress_; }
  int ShownPercent() const { return shownPercent_; }

  // What the display shows: the label's text, the bar's width and the box's width (pixels).
  QString labelText() const;
  QString subjectText() const;
  double barWidth() const { return barWidth_; }
  int boxWidth() const;
  bool timerActive() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void updateDisplay();

  Twips twips_;
  ProgressBox* picProgress_ = nullptr;
  QLabel* lblProgress_ = nullptr;
  QLabel* lblSubject_ = nullptr;
  QTimer* tmrEvents_ = nullptr;
  int labelCentre_ = 0;  // the label keeps its centre as its text changes
  int maxProgress_ = 0;
  QString phase_;
  int shownPercent_ = 0;
  double barWidth_ = 0;

  friend class ProgressBox;
};

}  // namespace tw::ui
