#pragma once
// What the window tests share: one QApplication on the offscreen platform, a recording host that
// also lets Qt process events (so timers and repaints run during an installation), a sandbox
// game with the program's language files, and the folder the screenshots go to.
#include <QApplication>
#include <QImage>
#include <QString>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/environment.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tw::test {

inline QApplication& EnsureApplication() {
  static QApplication* application = [] {
#ifndef _WIN32
    if (!std::getenv("QT_QPA_PLATFORM")) test::setEnv("QT_QPA_PLATFORM", "offscreen");
#endif
    // On Windows the offscreen platform finds no fonts at all (every letter a box): the window
    // tests use the windows platform there, which under Wine needs an X server (xvfb-run).
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

// Records every message like RecordingHost and lets Qt process events on every pump; onPump runs
// at each pump (tests look at the windows in the middle of an installation there).
class PumpingHost : public RecordingHost {
 public:
  void pumpEvents() override {
    RecordingHost::pumpEvents();
    QCoreApplication::processEvents();
    if (onPump) onPump();
  }
  std::function<void()> onPump;
};

// A double-click as the window system delivers it: press and release, then the double-click
// event in place of the second press.
inline void DoubleClick(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

// Makes widget's window the active one, so it takes the keyboard focus. A window system without a
// window manager (an X server of its own under Wine) may not activate it when asked: then Qt is
// told directly.
inline void ActivateWindow(QWidget* widget) {
  widget->activateWindow();
  if (!QTest::qWaitForWindowActive(widget, 1000)) QApplication::setActiveWindow(widget->window());
}

inline std::filesystem::path ScreenshotDir() {
  return std::filesystem::path(TW_SCREENSHOT_DIR);
}
inline std::filesystem::path LocaleSource() {
  return tw::test::localeSourceDir();
}

// Saves a picture of widget as <name>.png in the screenshot folder; the path when written.
inline std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(ScreenshotDir());
  const std::filesystem::path file = ScreenshotDir() / (name + ".png");
  widget.grab().save(QString::fromStdString(file.string()), "PNG");
  return file;
}

}  // namespace tw::test
