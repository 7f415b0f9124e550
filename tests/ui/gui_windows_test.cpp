// The window programs on a sandbox game: start-up, Replace from the list, the Replace button's
// state, the busy window, Add (dialog and drop), Launch, the options and about windows, and a
// screenshot of every window in every shipped language.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>

#include "core/program/phase_progress.h"
#include "core/program/settings.h"
#include "core/state/operation_record.h"
#include "core/use_cases/writable_game.h"
#include "gui_support.h"
#include "platform/file_io.h"
#include "platform/instance_lock.h"
#include "platform/settings_store.h"
#include "sandbox/game_snapshot.h"
#include "sandbox/sandbox_game.h"
#include "support/environment.h"
#include "support/game_prefix.h"
#include "support/program_runner.h"
#include "ui/about_window.h"
#include "ui/game_choice_window.h"
#include "ui/game_not_found_window.h"
#include "ui/link_label.h"
#include "ui/main_window.h"
#include "ui/options_window.h"
#include "ui/picture_box.h"
#include "ui/progress_window.h"
#include "ui/qt_host.h"
#include "ui/stadium_list.h"
#include "ui/ui_text.h"
#include "ui/window_program.h"

namespace tw::ui {
namespace {

using ::testing::IsEmpty;
namespace fs = std::filesystem;

struct Launched {
  QString program;
  QStringList args;
  QString workDir;
  QStringList environment;
};

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    // The single-instance lock lives in the runtime folder: one of our own.
    fs::create_directories(temp_.path() / "run");
    test::setEnv("XDG_RUNTIME_DIR", (temp_.path() / "run").string().c_str());
#ifdef _WIN32
    // There it lives in the temporary folder, and so does the name of the "Open with" channel;
    // the test's own is put back when it ends.
    const std::string run = (temp_.path() / "run").string();
    windowsTemp_.emplace(
        std::vector<std::pair<std::string, std::optional<std::string>>>{{"TMP", run},
                                                                        { "TEMP",
                                                                          run }});
#endif
    BuildGame("sandbox");
  }

  // A fresh sandbox game (with the program's language files) in a folder of its own.
  void BuildGame(const std::string& folder) {
    SandboxOptions options;
    options.localeSource = test::LocaleSource();
    game_ = buildSandboxGame(temp_.path() / folder, kFifaEdition, options);
    aside_ = temp_.path() / folder / "aside";
  }

  WindowProgramOptions Options(const std::vector<std::string>& arguments = {}) {
    WindowProgramOptions options;
    options.startup.appDir = game_.appDir;
    options.startup.gameDir = game_.gameDir;
    options.startup.system = system_;
    options.settingsFile = game_.settingsFile;
    options.command = parseWindowArguments(arguments);
    options.services.gameRunning = [this] { return gameRunning_; };
    options.services.startProgram = [this](const QString& program, const QStringList& args,
                                           const QString& dir, const QStringList& environment) {
      launched_.push_back({program, args, dir, environment});
      return startSucceeds_;
    };
    options.services.openUrl = [this](const QUrl& url) {
      opened_.push_back(url);
      return urlOpens_;
    };
    options.services.webPage = webPage_;
    options.services.chooseFile = [this](QWidget*, const OpenFileRequest& request) {
      requests_.push_back(request);
      return chosenFile_;
    };
    options.services.runModal = [this](QDialog& dialog) {
      modals_.push_back(dialog.windowTitle());
      if (onModal_) onModal_(dialog);
    };
    options.services.restartElevated = restartElevated_;
    return options;
  }

  std::unique_ptr<WindowProgram> Start(const std::vector<std::string>& arguments = {}) {
    auto program = std::make_unique<WindowProgram>(host_, kFifaEdition);
    started_ = program->start(Options(arguments));
    return program;
  }

  // The message text a key gives in the program's language.
  static std::string Text(const App& app, std::string_view key, const MessageArgs& args = {}) {
    return app.messenger().text(key, args);
  }

  // Keeps only the library packages named (plus nothing else); the others move to "aside".
  void KeepPackages(size_t count) {
    fs::create_directories(aside_);
    for (size_t i = count; i < game_.packages.size(); ++i) {
      const fs::path& from = game_.packages[i].path;
      fs::rename(from, aside_ / from.filename());
    }
  }

  static int RowY(const StadiumList& list, int row) {
    return list.twips().px(row * 720 + 300);
  }

  // Whether the window system made a window for widget. Without one Qt keeps the widget "visible"
  // and lets close() succeed without closing it; under Wine that happens when the Wine server's
  // desktop does not run on the X server the tests use.
  static bool HasSystemWindow(const QWidget& widget) {
    return widget.windowHandle() && widget.windowHandle()->handle();
  }

  test::TempDir temp_;
  std::optional<test::detail::ScopedEnvironment> windowsTemp_;
  SandboxGame game_;
  fs::path aside_;  // packages kept out of the library
  test::PumpingHost host_;
  bool started_ = false;
  bool gameRunning_ = false;
  SystemQueries system_;  // the system's answers unless a test stands in its own
  bool startSucceeds_ = true;
  std::vector<Launched> launched_;
  std::vector<QUrl> opened_;
  std::vector<OpenFileRequest> requests_;
  std::optional<fs::path> chosenFile_;
  std::vector<QString> modals_;
  std::function<void(QDialog&)> onModal_;
  std::function<bool()> restartElevated_;  // empty: the real restart
  bool urlOpens_ = true;
  std::optional<QString> webPage_ = QStringLiteral("https://example.net/");
};

TEST_F(WindowsTest, StartOnAFreshGameInstallsTheBasePackageAndShowsTheWindow) {
  auto program = Start();
  ASSERT_TRUE(started_) << ::testing::PrintToString(host_.texts());
  App& app = *program->app();
  MainWindow& window = *program->mainWindow();
  EXPECT_THAT(host_.texts(), IsEmpty());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(HasSystemWindow(window));
  const CurrentStadiumIds ids = loadCurrentStadiumIds(app);
  EXPECT_EQ(ids.h1, 0);
  EXPECT_EQ(ids.h2, kSandboxBaseD2);
  EXPECT_TRUE(fs::exists(game_.backupFile));
  ASSERT_TRUE(app.library.CurrentStadium);
  EXPECT_EQ(window.lblCurrentName()->text().toStdString(), std::string(kSandboxBaseName));
  EXPECT_FALSE(window.currentPicture().isNull());
  // Every other library entry is listed, in library order; Replace is possible.
  ASSERT_EQ(window.sl()->count(), static_cast<int>(app.library.Stadiums.size()) - 1);
  for (int i = 1; i <= window.sl()->count(); ++i)
    EXPECT_NE(window.sl()->item(i), app.library.CurrentStadium);
  EXPECT_TRUE(window.cmdChange()->isEnabled());
  EXPECT_EQ(window.windowTitle().toStdString(),
            Text(app, "MAIN_CAPTION", {app.language.GameTitle}));
  EXPECT_EQ(window.cmdLaunch()->text().toStdString(),
            Text(app, "MAIN_LAUNCH", {app.language.GameTitle}));
  // The options link ends 120 twips before the about link.
  EXPECT_EQ(window.lblOptions()->x() + window.lblOptions()->width() + window.twips().px(120),
            window.lblAbout()->x());
}

TEST_F(WindowsTest, SecondInstanceUninstallAndPackagePathEndTheProgram) {
  auto first = Start();
  ASSERT_TRUE(started_);
  const std::string running = Text(*first->app(), "ERR_RUNNING", {first->app()->language.AppTitle});

  auto second = Start();
  EXPECT_FALSE(started_);
  EXPECT_EQ(second->mainWindow(), nullptr);
  EXPECT_EQ(host_.texts(), std::vector<std::string>{running});
  second.reset();
  first.reset();

  // A package path with no window open: it is added, the program ends.
  host_.messages.clear();
  fs::create_directories(aside_);
  const fs::path moved = aside_ / game_.packages.back().path.filename();
  fs::rename(game_.packages.back().path, moved);
  auto adder = Start({moved.string()});
  EXPECT_FALSE(started_);
  EXPECT_TRUE(fs::exists(game_.packagesDir / moved.filename()));
  ASSERT_EQ(host_.messages.size(), 1u);  // the success question, answered No: the source stays
  EXPECT_EQ(host_.messages[0].buttons, Buttons::YesNoDefaultNo);
  EXPECT_TRUE(fs::exists(moved));
  adder.reset();

  // "/uninstall" puts the game back and removes the backup and the settings.
  auto uninstaller = Start({"/UNINSTALL"});
  EXPECT_FALSE(started_);
  EXPECT_FALSE(fs::exists(game_.backupFile));
}

// Runs the event loop until done() holds, for at most five seconds; whether it held.
bool ProcessEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// "Open with" while the window is open: the second start hands the file to the window, which
// adds it as its Add button does and lists it; the second ends without adding anything itself.
TEST_F(WindowsTest, OpenWithWhileTheWindowIsOpenHandsThePackageToIt) {
  fs::create_directories(aside_);
  const fs::path moved = aside_ / game_.packages.back().path.filename();
  fs::rename(game_.packages.back().path, moved);
  auto first = Start();
  ASSERT_TRUE(started_);
  MainWindow& window = *first->mainWindow();
  const int listed = window.sl()->count();

  auto second = Start({moved.string()});
  EXPECT_FALSE(started_);
  EXPECT_EQ(second->mainWindow(), nullptr);
  EXPECT_FALSE(fs::exists(game_.packagesDir / moved.filename()));  // not added by the second
  second.reset();

  EXPECT_TRUE(ProcessEventsUntil([&] { return window.sl()->count() == listed + 1; }))
      << window.sl()->count();
  EXPECT_TRUE(fs::exists(game_.packagesDir / moved.filename()));
  EXPECT_TRUE(fs::exists(moved));  // the Add button's way: nothing asks to delete the original
  EXPECT_THAT(host_.texts(), IsEmpty());
  EXPECT_EQ(first->app()->library.Stadiums.size(), static_cast<size_t>(listed) + 2);
}

// The question after a command-line add, whether to delete the original file, takes No when the
// user just presses Enter: Yes cannot be taken back.
TEST_F(WindowsTest, EnterAtTheDeleteQuestionKeepsTheOriginalFile) {
  fs::create_directories(aside_);
  const fs::path moved = aside_ / game_.packages.back().path.filename();
  fs::rename(game_.packages.back().path, moved);
  QtHost boxes;
  std::vector<QString> asked;
  QTimer enter;
  QObject::connect(&enter, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      asked.push_back(box->text());
      QTest::keyClick(box, Qt::Key_Return);
    }
  });
  enter.start(20);
  WindowProgram program(boxes, kFifaEdition);
  EXPECT_FALSE(program.start(Options({moved.string()})));
  enter.stop();
  EXPECT_TRUE(fs::exists(game_.packagesDir / moved.filename()));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].toStdString(),
            Text(*program.app(), "ERR_SUCCESSINSTALL", {program.app()->language.AppTitle}));
  EXPECT_TRUE(fs::exists(moved));
}

// An installation cut off last time is finished at start-up (the user answers Yes) with the
// progress window showing the work's phases in the program's language, never above 100 %.
TEST_F(WindowsTest, StartUpRecoveryShowsItsPhasesInTheProgressWindow) {
  Start().reset();  // the base package is installed
  ASSERT_TRUE(started_);
  PendingOperation op = pendingInstallOf(*game_.packageByName("Borough Park")->record);
  op.phase = PendingPhase::Writing;
  const std::string record = formatPendingRecord(op);
  ASSERT_TRUE(tw::fs::writeFileAtomic(
      std::filesystem::path(game_.backupFile.string() + ".pending"),
      ByteSpan(reinterpret_cast<const uint8_t*>(record.data()), record.size())));
  host_.messages.clear();
  host_.answers.push_back(Answer::Yes);

  QStringList titles, labels;
  auto look = [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* progress = qobject_cast<ProgressWindow*>(widget);
      if (!progress || !progress->isVisible()) continue;
      if (titles.isEmpty() || titles.back() != progress->windowTitle())
        titles.push_back(progress->windowTitle());
      if (labels.isEmpty() || labels.back() != progress->labelText())
        labels.push_back(progress->labelText());
    }
  };
  QTimer watcher;  // fires whenever the progress window lets events through
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, look);
  watcher.start();
  host_.onPump = look;
  auto program = Start();
  host_.onPump = nullptr;
  watcher.stop();
  ASSERT_TRUE(started_) << ::testing::PrintToString(host_.texts());
  App& app = *program->app();
  EXPECT_EQ(host_.texts().back(), Text(app, "RECOVER_DONE"));
  EXPECT_EQ(loadCurrentStadiumIds(app).h1, op.UniqueD1);

  EXPECT_EQ(titles, QStringList{QString::fromStdString(Text(app, "PROGRESS_RECOVERING"))});
  ASSERT_FALSE(labels.isEmpty());
  const QRegularExpression form(QStringLiteral("^(.+)  (\\d+) %$"));
  int last = 0;
  bool restoring = false;
  for (const QString& label : labels) {
    if (&label == &labels.front() && label == QStringLiteral("0 %")) continue;  // before any phase
    const QRegularExpressionMatch m = form.match(label);
    ASSERT_TRUE(m.hasMatch()) << label.toStdString();
    const int percent = m.captured(2).toInt();
    EXPECT_LE(percent, 100) << label.toStdString();
    EXPECT_GE(percent, last) << label.toStdString();
    last = percent;
    restoring = restoring || m.captured(1).toStdString() == Text(app, "PHASE_RESTORING");
  }
  EXPECT_TRUE(restoring) << labels.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(WindowsTest, DoubleClickInTheListReplacesTheStadium) {
  auto program = Start();
  ASSERT_TRUE(started_);
  MainWindow& window = *program->mainWindow();
  App& app = *program->app();
  StadiumList& list = *window.sl();
  const StadiumEntryRef previous = app.library.CurrentStadium;
  const GameSnapshot before = snapshotGame(game_.gameDir);

  bool progressShown = false;
  std::vector<int> shownPercents;
  host_.onPump = [&] {
    if (ProgressWindow* progress = window.progressWindow()) {
      progressShown = progressShown || progress->isVisible();
      shownPercents.push_back(progress->ShownPercent());
    }
  };
  test::DoubleClick(&list, QPoint(20, RowY(list, 1)));
  host_.onPump = nullptr;
  const StadiumEntryRef chosen = window.InsStadium();
  ASSERT_TRUE(chosen);

  EXPECT_TRUE(progressShown);
  EXPECT_FALSE(shownPercents.empty());
  EXPECT_EQ(window.progressWindow(), nullptr);
  EXPECT_FALSE(window.busy());
  EXPECT_EQ(app.library.CurrentStadium, chosen);
  const CurrentStadiumIds ids = loadCurrentStadiumIds(app);
  EXPECT_EQ(ids.h1, chosen->UniqueD1);
  EXPECT_EQ(ids.h2, chosen->UniqueD2);
  EXPECT_EQ(window.lblCurrentName()->text().toStdString(), chosen->Name);
  // The list now leaves out the new stadium and shows the previous one again.
  bool previousListed = false;
  for (int i = 1; i <= list.count(); ++i) {
    EXPECT_NE(list.item(i), chosen);
    previousListed = previousListed || list.item(i) == previous;
  }
  EXPECT_TRUE(previousListed);
  // The game holds the chosen stadium's files.
  const SandboxPackage* package = game_.packageByName(chosen->Name);
  ASSERT_NE(package, nullptr);
  const DatabaseState db = databaseStateAfter(originalDatabaseState(game_), *package->record, true);
  const GameSnapshot after = snapshotGame(game_.gameDir);
  EXPECT_NE(before.files, after.files);
  EXPECT_THAT(diffSnapshots(expectedGame(game_, package->record.get(), db), after), IsEmpty());
}

TEST_F(WindowsTest, EnterInTheListReplacesTheStadiumWhileTheWindowRefusesEverythingElse) {
  auto program = Start();
  ASSERT_TRUE(started_);
  MainWindow& window = *program->mainWindow();
  ASSERT_TRUE(HasSystemWindow(window));  // else closing it below proves nothing
  App& app = *program->app();
  StadiumList& list = *window.sl();
  QTest::keyClick(&list, Qt::Key_Down);
  const StadiumEntryRef selected = list.Selected();

  // In the middle of the installation: a second Replace, an Add, the options and closing the
  // window are all refused; the window still repaints.
  int checks = 0;
  ProgressWindow* progress = nullptr;
  chosenFile_ = game_.packages.front().path;
  host_.onPump = [&] {
    if (!window.progressWindow() || checks > 0) return;
    ++checks;
    progress = window.progressWindow();
    EXPECT_TRUE(window.busy());
    window.replace();
    QTest::keyClick(&list, Qt::Key_Return);
    window.cmdAddPkg()->click();
    window.showOptions();
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.progressWindow(), progress);
    EXPECT_FALSE(window.grab().isNull());
  };
  QTest::keyClick(&list, Qt::Key_Return);
  host_.onPump = nullptr;
  EXPECT_EQ(checks, 1);
  EXPECT_THAT(requests_, IsEmpty());
  EXPECT_THAT(modals_, IsEmpty());
  // The only message is the installer's about the sandbox's archive that is not a BIG file.
  for (const std::string& text : host_.texts()) EXPECT_THAT(text, ::testing::HasSubstr("junk.big"));
  EXPECT_EQ(app.library.CurrentStadium, selected);
  EXPECT_EQ(loadCurrentStadiumIds(app).h1, selected->UniqueD1);
  for (int i = 1; i <= list.count(); ++i) EXPECT_NE(list.item(i), selected);
  window.close();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowsTest, ReplaceIsRefusedWhileTheGameRunsWithDatabaseEditingOn) {
  auto program = Start();
  ASSERT_TRUE(started_);
  App& app = *program->app();
  MainWindow& window = *program->mainWindow();
  gameRunning_ = true;
  const StadiumEntryRef current = app.library.CurrentStadium;
  window.cmdChange()->click();
  EXPECT_EQ(host_.texts(),
            std::vector<std::string>{Text(app, "MAIN_GAMERUNNING", {app.language.GameTitle})});
  EXPECT_EQ(app.library.CurrentStadium, current);

  app.preferences.DBEditEnabled = false;  // the game is not looked for then
  window.cmdChange()->click();
  EXPECT_EQ(host_.texts().size(), 1u);
  EXPECT_NE(app.library.CurrentStadium, current);
}

TEST_F(WindowsTest, TheElevatedCopyFindsTheSingleInstanceLockFree) {
  // The game folder cannot be written; the user agrees to run the program again elevated.
  system_.folderWritable = [](const fs::path&) { return false; };
  system_.canRestartElevated = [] { return true; };
  struct Case {
    bool started;  // whether the elevated copy could be started
  };
  for (const Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.started);
    std::optional<bool> lockFree;
    restartElevated_ = [&] {
      lockFree = acquireInstanceLock(kFifaEdition.Name).has_value();
      return c.started;
    };
    auto program = Start();
    ASSERT_TRUE(started_);
    host_.answers = {Answer::Ok, Answer::Yes};  // the folder named, then the offer
    program->mainWindow()->cmdChange()->click();
    EXPECT_EQ(lockFree, true);
    // A window that stays open holds the lock again; one that closes has left it to the copy.
    auto second = Start();
    EXPECT_EQ(started_, c.started);
    second.reset();
    program.reset();
  }
}

TEST_F(WindowsTest, ReplaceIsEnabledExactlyWhenTheLibraryHoldsMoreThanOneEntry) {
  struct Case {
    size_t keep;
    bool enabled;
    int listed;
  };
  for (const Case& c : {Case{1, false, 0}, Case{2, true, 1}}) {
    SCOPED_TRACE(c.keep);
    BuildGame("keep" + std::to_string(c.keep));
    KeepPackages(c.keep);
    auto program = Start();
    ASSERT_TRUE(started_);
    EXPECT_EQ(program->app()->library.Stadiums.size(), c.keep);
    EXPECT_EQ(program->mainWindow()->cmdChange()->isEnabled(), c.enabled);
    EXPECT_EQ(program->mainWindow()->sl()->count(), c.listed);
    // Cancelling the open dialog sets the button by the same rule.
    program->mainWindow()->cmdChange()->setEnabled(!c.enabled);
    program->mainWindow()->cmdAddPkg()->click();
    EXPECT_EQ(program->mainWindow()->cmdChange()->isEnabled(), c.enabled);
  }
}

TEST_F(WindowsTest, AddFromTheDialogOrByDroppingAFile) {
  KeepPackages(2);
  auto program = Start();
  ASSERT_TRUE(started_);
  MainWindow& window = *program->mainWindow();
  App& app = *program->app();
  ASSERT_EQ(app.library.Stadiums.size(), 2u);

  chosenFile_ = aside_ / game_.packages[2].path.filename();
  window.cmdAddPkg()->click();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].title, QStringLiteral("Add Stadium"));
  // Packages and archives first, packages alone second.
  EXPECT_TRUE(requests_[0].filter.endsWith(QStringLiteral("|") +
                                           QString::fromStdString(Text(app, "MAIN_STIPKG")) +
                                           QStringLiteral(" (*.sti)|*.sti")))
      << requests_[0].filter.toStdString();
  EXPECT_EQ(requests_[0].defaultExt, QStringLiteral("sti"));
  EXPECT_THAT(host_.texts(), IsEmpty());
  EXPECT_EQ(app.library.Stadiums.size(), 3u);
  EXPECT_EQ(window.sl()->count(), 2);
  EXPECT_TRUE(fs::exists(*chosenFile_));  // the chosen file stays where it was

  // Dropping a package does the same; a second drop of it is a duplicate.
  const fs::path dropped = aside_ / game_.packages[3].path.filename();
  auto drop = [&](const fs::path& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
  };
  drop(dropped);
  EXPECT_THAT(host_.texts(), IsEmpty());
  EXPECT_EQ(app.library.Stadiums.size(), 4u);
  EXPECT_EQ(window.sl()->count(), 3);
  drop(game_.packagesDir / dropped.filename());  // the library's own file
  drop(dropped);                                 // same identity again
  EXPECT_EQ(host_.texts(), (std::vector<std::string>{Text(app, "ERR_PKGSTADFOLDER"),
                                                     Text(app, "ERR_ALREADYINSTALLED")}));
  EXPECT_EQ(app.library.Stadiums.size(), 4u);
}

#ifndef _WIN32
// A stand-in for the Wine command: an executable file that is never run (startProgram records).
static fs::path FakeWine(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path wine = folder / "fake-wine";
  std::ofstream(wine) << "#!/bin/sh\nexit 0\n";
  fs::permissions(wine, fs::perms::owner_all);
  return wine;
}
#endif

TEST_F(WindowsTest, LaunchStartsTheGameInItsFolderAndReportsAFailure) {
#ifndef _WIN32
  const fs::path wine = FakeWine(temp_.path() / "bin");
  test::setEnv("TURFWRIGHT_WINE", wine.string().c_str());
  test::unsetEnv("WINEPREFIX");
#endif
  auto program = Start();
  ASSERT_TRUE(started_);
  App& app = *program->app();
  MainWindow& window = *program->mainWindow();
  window.cmdLaunch()->click();
  ASSERT_EQ(launched_.size(), 1u);
  const QString exe = QString::fromStdString(game_.exePath.string());
#ifdef _WIN32
  EXPECT_EQ(launched_[0].program, exe);
#else
  EXPECT_EQ(launched_[0].program, QString::fromStdString(wine.string()));
  EXPECT_EQ(launched_[0].args, QStringList{exe});
  EXPECT_THAT(launched_[0].environment, IsEmpty());  // not inside a prefix: Wine's own default
#endif
  EXPECT_EQ(fs::path(launched_[0].workDir.toStdString()), game_.gameDir);
  EXPECT_THAT(host_.texts(), IsEmpty());

  startSucceeds_ = false;
  window.cmdLaunch()->click();
  fs::remove(game_.exePath);
  startSucceeds_ = true;
  window.cmdLaunch()->click();
  EXPECT_EQ(launched_.size(), 2u);  // a missing program is not started
  const std::string missing = Text(app, "ERR_CANTFINDFILE", {game_.exePath.string()});
#ifdef _WIN32
  EXPECT_EQ(host_.texts(), (std::vector<std::string>{missing, missing}));
#else
  const std::string notStarted = Text(app, "ERR_CANTFINDFILE", {wine.string()});
  EXPECT_EQ(host_.texts(), (std::vector<std::string>{notStarted, missing}));
  test::unsetEnv("TURFWRIGHT_WINE");
#endif
}

#ifndef _WIN32
// The game inside a prefix that is not ~/.wine: it starts in that prefix, through the Wine
// command of the settings (or TURFWRIGHT_WINE); without Wine the message says so.
TEST_F(WindowsTest, LaunchUsesThePrefixHoldingTheGameAndTheConfiguredWine) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine prefixes and the wine command exist only on Linux";
#endif
  test::unsetEnv("TURFWRIGHT_WINE");
  test::setEnv("WINEPREFIX", (temp_.path() / "some-other-prefix").string().c_str());
  const fs::path prefix = temp_.path() / "Games" / "fifa-2004";
  fs::create_directories(prefix / "drive_c");
  std::ofstream(prefix / "system.reg") << "WINE REGISTRY Version 2\n";
  BuildGame("Games/fifa-2004/drive_c/EA SPORTS");
  const fs::path wine = FakeWine(temp_.path() / "bin");
  auto program = Start();
  ASSERT_TRUE(started_);
  App& app = *program->app();
  ASSERT_TRUE(app.settings().set(ProgramTitle, settingsSection(kFifaEdition), "WineCommand",
                                 wine.string()));
  program->mainWindow()->cmdLaunch()->click();
  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(launched_[0].program, QString::fromStdString(wine.string()));
  EXPECT_EQ(launched_[0].environment,
            QStringList{QString::fromStdString("WINEPREFIX=" + prefix.string())});

  // TURFWRIGHT_WINE wins over the setting; a Wine command that is nowhere gives its own message.
  test::setEnv("TURFWRIGHT_WINE", "no-such-wine-command");
  program->mainWindow()->cmdLaunch()->click();
  test::unsetEnv("TURFWRIGHT_WINE");
  test::unsetEnv("WINEPREFIX");
  EXPECT_EQ(launched_.size(), 1u);
  EXPECT_EQ(host_.texts(),
            std::vector<std::string>{
                Text(app, "ERR_WINENOTFOUND", {"no-such-wine-command", app.language.GameTitle})});
  EXPECT_THAT(host_.texts()[0], ::testing::HasSubstr("Wine"));
  EXPECT_THAT(host_.texts()[0], ::testing::Not(::testing::HasSubstr("could not be found")));
}
#endif

// A Wine prefix as Wine lays it out, whose registry names C:\<folder> for the game of key.
static void MakePrefix(const fs::path& prefix, const std::string& key, const std::string& folder) {
  fs::create_directories(prefix / "drive_c" / folder);
  fs::create_directories(prefix / "dosdevices");
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  std::ofstream(prefix / "system.reg")
      << "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
      << "[Software\\\\Wow6432Node\\\\EA Sports\\\\" << key
      << "] 1700000000\n\"Install Dir\"=\"C:\\\\" << folder << "\"\n";
}

// No game anywhere: the window lists where it looked and offers a folder. A folder of the other
// edition is refused with its reason, the right one is taken, remembered, and the program goes
// on to the main window; the next start finds the game without asking.
TEST_F(WindowsTest, GameNotFoundOffersAFolderCheckedAndRemembered) {
#ifdef _WIN32
  GTEST_SKIP() << "the game is looked for in Wine prefixes under HOME only on Linux";
#endif
  // A player's home with three prefixes, none holding FIFA 2004.
  const fs::path home = temp_.path() / "home";
  MakePrefix(home / ".wine", "Total Club Manager 2004", "TCM");
  MakePrefix(home / ".local/share/Steam/steamapps/compatdata/3141592/pfx", "FIFA 2004", "FIFA");
  MakePrefix(home / ".local/share/bottles/bottles/Games", "Total Club Manager 2004", "TCM");
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  test::setEnv("HOME", home.string().c_str());
  for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) test::unsetEnv(name);

  const fs::path wrong = temp_.path() / "tcm-game";
  fs::create_directories(wrong);
  std::ofstream(wrong / "tcm2004.exe") << "MZ";
  std::vector<std::optional<fs::path>> answers = {wrong, game_.gameDir};
  size_t asked = 0;
  fs::path screenshot;
  std::vector<std::string> places;
  onModal_ = [&](QDialog& dialog) {
    auto* window = dynamic_cast<GameNotFoundWindow*>(&dialog);
    ASSERT_NE(window, nullptr);
    places.push_back(window->txtPlaces()->toPlainText().toStdString());
    window->show();
    QApplication::processEvents();
    screenshot = test::SaveScreenshot(*window, "game_not_found_en");
    window->cmdChoose()->click();  // the other edition's game: refused, the window stays
    EXPECT_FALSE(window->chosenFolder());
    window->cmdChoose()->click();
    EXPECT_TRUE(window->chosenFolder());
  };
  WindowProgramOptions options = Options();
  options.startup.gameDir.reset();
  options.chooseFolder = [&](QWidget*, const QString&) { return answers.at(asked++); };
  auto program = std::make_unique<WindowProgram>(host_, kFifaEdition);
  const bool started = program->start(options);
  test::setEnv("HOME", savedHome.c_str());
  ASSERT_TRUE(started) << ::testing::PrintToString(host_.texts());
  App& app = *program->app();
  EXPECT_EQ(asked, 2u);
  EXPECT_FALSE(screenshot.empty());
  ASSERT_EQ(places.size(), 1u);
  const std::string exe =
      (home / ".local/share/Steam/steamapps/compatdata/3141592/pfx/drive_c/FIFA").string();
  EXPECT_THAT(places[0], ::testing::HasSubstr("~/.wine prefix " + (home / ".wine").string() + ": " +
                                              Text(app, "SEARCH_NOENTRY")));
  EXPECT_THAT(
      places[0],
      ::testing::HasSubstr("Steam Proton prefix " +
                           (home / ".local/share/Steam/steamapps/compatdata/3141592/pfx").string() +
                           ": " + Text(app, "SEARCH_NOPROGRAM", {"fifa2004.exe", exe})));
  EXPECT_THAT(places[0], ::testing::HasSubstr("Bottles prefix "));
  EXPECT_EQ(host_.texts(), std::vector<std::string>{
                               Text(app, "ERR_GAMEFOLDERNOGAME",
                                    {wrong.string(), app.language.GameTitle, "fifa2004.exe"})});
  EXPECT_EQ(app.paths.GamePath, game_.gameDir);
  ASSERT_TRUE(app.library.CurrentStadium);  // the base package was installed into the chosen game
  EXPECT_EQ(app.settings().get(ProgramTitle, settingsSection(kFifaEdition), "GameDir"),
            game_.gameDir.string());
  program.reset();

  // Next start: found through the settings, no window.
  host_.messages.clear();
  places.clear();
  options.startup.winePrefix = temp_.path() / "no-prefix";
  auto again = std::make_unique<WindowProgram>(host_, kFifaEdition);
  ASSERT_TRUE(again->start(options));
  EXPECT_TRUE(places.empty());
  EXPECT_EQ(again->app()->paths.GamePath, game_.gameDir);
  EXPECT_THAT(host_.texts(), IsEmpty());
}

// Closing the window without a folder ends the program as before.
TEST_F(WindowsTest, GameNotFoundClosedEndsTheProgram) {
  onModal_ = [](QDialog& dialog) { dynamic_cast<GameNotFoundWindow&>(dialog).cmdClose()->click(); };
  WindowProgramOptions options = Options();
  options.startup.gameDir = temp_.path() / "nothing-here";
  auto program = std::make_unique<WindowProgram>(host_, kFifaEdition);
  EXPECT_FALSE(program->start(options));
  EXPECT_EQ(program->mainWindow(), nullptr);
  EXPECT_EQ(modals_.size(), 1u);
  EXPECT_EQ(host_.texts(), std::vector<std::string>{Text(*program->app(), "ERR_NOTINSTALLED",
                                                         {program->app()->language.GameTitle})});
}

// A home with the game in four kinds of Wine prefix: the first start asks once which copy to
// change and remembers it; the options' game list shows the copies and takes another folder.
TEST_F(WindowsTest, SeveralGamesAreAskedForOnceAndTheOptionsChooseAnother) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine prefixes are searched on Linux only";
#endif
  const fs::path home = temp_.path() / "home";
  std::vector<SandboxGame> copies;
  for (const char* prefix : {".wine", "Games/fifa-2004", ".local/share/bottles/bottles/Fifa",
                             ".local/share/Steam/steamapps/compatdata/3141592/pfx"})
    copies.push_back(test::MakeGamePrefix(home / prefix, kFifaEdition, "FIFA 2004"));
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  test::setEnv("HOME", home.string().c_str());
  for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) test::unsetEnv(name);

  std::vector<QString> listed;
  fs::path choiceShot;
  onModal_ = [&](QDialog& dialog) {
    auto* window = dynamic_cast<GameChoiceWindow*>(&dialog);
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < window->lstGames()->count(); ++i)
      listed.push_back(window->lstGames()->item(i)->text());
    window->show();
    QApplication::processEvents();
    choiceShot = test::SaveScreenshot(*window, "game_choice_en");
    window->lstGames()->setCurrentRow(2);
    window->cmdOK()->click();
  };
  WindowProgramOptions options = Options();
  options.startup.gameDir.reset();
  options.chooseFolder = [&](QWidget*, const QString&) -> std::optional<fs::path> {
    return game_.gameDir;
  };
  auto program = std::make_unique<WindowProgram>(host_, kFifaEdition);
  const bool started = program->start(options);
  ASSERT_TRUE(started) << ::testing::PrintToString(host_.texts());
  App& app = *program->app();
  ASSERT_EQ(listed.size(), copies.size());
  EXPECT_EQ(listed[3], QString::fromStdString("Steam Proton: " + copies[3].gameDir.string()));
  EXPECT_FALSE(choiceShot.empty());
  EXPECT_EQ(app.paths.GamePath, copies[2].gameDir);
  EXPECT_EQ(app.settings().get(ProgramTitle, settingsSection(kFifaEdition), "GameDir"),
            copies[2].gameDir.string());
  EXPECT_THAT(host_.texts(), IsEmpty());

  {  // The options list the copies, the one in use chosen, and "Choose the game folder..." last.
    OptionsWindow window(app, program->mainWindow());
    window.setFolderChooser(options.chooseFolder);
    EXPECT_EQ(window.cboGame()->count(), 5);
    EXPECT_EQ(window.cboGame()->currentIndex(), 2);
    EXPECT_EQ(window.cboGame()->itemText(4), withoutMnemonic(msg(app, "NOTFOUND_CHOOSE")));
    window.show();
    QApplication::processEvents();
    const fs::path optionsShot = test::SaveScreenshot(window, "options_game_chooser_en");
    window.cboGame()->showPopup();  // the list open: every copy and the folder choice
    QApplication::processEvents();
    test::SaveScreenshot(*window.cboGame()->view()->window(), "options_game_list_en");
    window.cboGame()->hidePopup();
    std::cout << "screenshots: " << choiceShot.string() << ", " << optionsShot.string() << '\n';
    // Another folder chosen by hand joins the list, and OK remembers it for the next start.
    window.cboGame()->setCurrentIndex(4);
    emit window.cboGame()->activated(4);
    EXPECT_EQ(window.cboGame()->currentIndex(), 4);
    EXPECT_EQ(window.cboGame()->currentText().toStdString(), game_.gameDir.string());
    window.cmdOK()->click();
    EXPECT_EQ(host_.texts(), std::vector<std::string>{Text(app, "OPT_GAMERESTART")});
    EXPECT_EQ(app.settings().get(ProgramTitle, settingsSection(kFifaEdition), "GameDir"),
              game_.gameDir.string());
    EXPECT_EQ(app.paths.GamePath, copies[2].gameDir);  // from the next start on
  }
  program.reset();

  // The next start asks nothing and uses the folder remembered.
  host_.messages.clear();
  listed.clear();
  auto again = std::make_unique<WindowProgram>(host_, kFifaEdition);
  ASSERT_TRUE(again->start(options));
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(again->app()->paths.GamePath, game_.gameDir);

  // In German, with the choice forgotten: asked again, in the program's language.
  const std::string section = settingsSection(kFifaEdition);
  ASSERT_TRUE(again->app()->settings().set(ProgramTitle, section, "GameDir", ""));
  ASSERT_TRUE(again->app()->settings().set(ProgramTitle, section, "Locale", "de-de.txt"));
  again.reset();
  QString germanText;
  onModal_ = [&](QDialog& dialog) {
    auto& window = dynamic_cast<GameChoiceWindow&>(dialog);
    germanText = window.lblText()->text();
    window.show();
    QApplication::processEvents();
    test::SaveScreenshot(window, "game_choice_de");
    window.cmdOK()->click();
  };
  auto german = std::make_unique<WindowProgram>(host_, kFifaEdition);
  ASSERT_TRUE(german->start(options));
  test::setEnv("HOME", savedHome.c_str());
  EXPECT_EQ(germanText.toStdString(),
            Text(*german->app(), "GAMECHOICE_TEXT", {german->app()->language.GameTitle}));
  EXPECT_THAT(germanText.toStdString(), ::testing::HasSubstr("an mehreren Orten"));
  EXPECT_EQ(german->app()->paths.GamePath, copies[0].gameDir);
}

TEST_F(WindowsTest, OptionsOkStoresBothSettingsAndAnnouncesANewLanguageOnce) {
  // A third language file too old to use is left out of the list.
  std::ofstream(game_.localeDir / "old.txt")
      << "@LANGNAME = Old\r\n@REQVER = 25\r\n@BEGIN\r\n@END\r\n";
  auto program = Start();
  ASSERT_TRUE(started_);
  App& app = *program->app();
  const auto stored = [&](const char* key) {
    return app.settings().get(ProgramTitle, settingsSection(app.edition()), key);
  };

  {  // Cancel stores nothing.
    OptionsWindow options(app, program->mainWindow());
    // Every shipped language, by file name, each under its own name for itself.
    EXPECT_EQ(options.localeFiles(),
              (QStringList{"de-de.txt", "en-us.txt", "es-es.txt", "fr-fr.txt", "it-it.txt",
                           "nl-nl.txt", "pt-br.txt"}));
    QStringList shown;
    for (int i = 0; i < options.cboLocale()->count(); ++i)
      shown << options.cboLocale()->itemText(i);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Deutsch"), QStringLiteral("English"),
                                  QStringLiteral("Espa\u00f1ol"), QStringLiteral("Fran\u00e7ais"),
                                  QStringLiteral("Italiano"), QStringLiteral("Nederlands"),
                                  QStringLiteral("Portugu\u00eas (Brasil)")}));
    EXPECT_EQ(options.cboLocale()->currentText(), QStringLiteral("English"));
    EXPECT_TRUE(options.chkDBEdit()->isChecked());
    options.cboLocale()->setCurrentIndex(0);
    options.chkDBEdit()->setChecked(false);
    options.cmdCancel()->click();
    EXPECT_EQ(stored("DBEdit"), std::nullopt);
    EXPECT_EQ(stored("Locale"), std::nullopt);
    EXPECT_TRUE(app.preferences.DBEditEnabled);
    EXPECT_EQ(app.preferences.LocaleFile, "en-us.txt");
  }
  {  // The same language and OK: no message, both stored.
    OptionsWindow options(app, program->mainWindow());
    options.chkDBEdit()->setChecked(false);
    options.cmdOK()->click();
    EXPECT_THAT(host_.texts(), IsEmpty());
    EXPECT_EQ(stored("DBEdit"), "False");
    EXPECT_EQ(stored("Locale"), "en-us.txt");
    EXPECT_FALSE(app.preferences.DBEditEnabled);
  }
  {  // Another language: the message once, the new file stored, the texts in use unchanged.
    OptionsWindow options(app, program->mainWindow());
    EXPECT_FALSE(options.chkDBEdit()->isChecked());
    options.cboLocale()->setCurrentIndex(options.cboLocale()->findText(QStringLiteral("Deutsch")));
    options.chkDBEdit()->setChecked(true);
    options.cmdOK()->click();
    EXPECT_EQ(host_.texts(), std::vector<std::string>{Text(app, "OPT_LOCALERESTART")});
    EXPECT_EQ(host_.messages[0].icon, Icon::Information);
    EXPECT_EQ(stored("Locale"), "de-de.txt");
    EXPECT_EQ(stored("DBEdit"), "True");
    EXPECT_EQ(app.preferences.LocaleFile, "de-de.txt");
    EXPECT_EQ(program->mainWindow()->cmdExit()->text().toStdString(), Text(app, "MAIN_EXIT"));
    EXPECT_EQ(Text(app, "MAIN_EXIT"), "E&xit");
  }
}

TEST_F(WindowsTest, HeaderLinksOpenOptionsAndAboutAndTheAboutLinkOpensTheWebPage) {
  auto program = Start();
  ASSERT_TRUE(started_);
  App& app = *program->app();
  MainWindow& window = *program->mainWindow();
  onModal_ = [&](QDialog& dialog) {
    if (auto* about = qobject_cast<AboutWindow*>(&dialog)) {
      QTest::mousePress(about->link(), Qt::LeftButton);
      // Each value starts 120 twips after its heading.
      for (int i : {1, 3, 7})
        EXPECT_EQ(
            about->lblAbout(i)->x(),
            about->lblAbout(i - 1)->x() + about->lblAbout(i - 1)->width() + window.twips().px(120));
    }
  };
  QTest::mousePress(window.lblOptions(), Qt::LeftButton);
  QTest::mousePress(window.lblAbout(), Qt::LeftButton);
  EXPECT_EQ(modals_, (std::vector<QString>{QString::fromStdString(Text(app, "OPT_CAPTION")),
                                           QString::fromStdString(Text(app, "ABT_CAPTION"))}));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl(*webPage_));
  window.cmdAddOnline()->click();
  EXPECT_EQ(opened_.size(), 2u);
}

// The progress window of a replace names the stadium and the phase at work in the language of
// the program, and shows 100 % only once the work is done: the installation's step count passes
// 100 long before the archives are closed, and a full bar then stood still for seconds.
TEST_F(WindowsTest, ReplaceProgressNamesTheStadiumAndThePhaseAndIsFullOnlyWhenDone) {
  for (const char* language : {"en-us.txt", "de-de.txt", "fr-fr.txt"}) {
    const std::string tag = std::string(language).substr(0, 2);
    SCOPED_TRACE(tag);
    {
      IniSettingsStore store(game_.settingsFile);
      ASSERT_TRUE(store.set(ProgramTitle, settingsSection(kFifaEdition), "Locale", language));
    }
    auto program = Start();
    ASSERT_TRUE(started_);
    MainWindow& window = *program->mainWindow();
    App& app = *program->app();
    StadiumList& list = *window.sl();
    QTest::keyClick(&list, Qt::Key_Down);
    const StadiumEntryRef selected = list.Selected();
    ASSERT_TRUE(selected);
    const QString writing = phaseText(app, kPhaseWriting);
    std::vector<QString> labels;
    std::vector<int> percents;
    QString subject;
    bool pictured = false;
    host_.onPump = [&] {
      ProgressWindow* progress = window.progressWindow();
      if (!progress) return;
      labels.push_back(progress->labelText());
      percents.push_back(progress->ShownPercent());
      subject = progress->subjectText();
      if (!pictured && progress->labelText().startsWith(writing)) {
        pictured = true;
        test::SaveScreenshot(*progress, "replacing_" + tag);
        const QFontMetrics title(progress->font());
        EXPECT_GE(progress->width(),
                  title.horizontalAdvance(progress->windowTitle()) + window.twips().px(1800));
      }
    };
    QTest::keyClick(&list, Qt::Key_Return);
    host_.onPump = nullptr;
    EXPECT_EQ(window.progressWindow(), nullptr);
    EXPECT_EQ(subject, fromUtf8(selected->Name));
    EXPECT_TRUE(pictured) << ::testing::PrintToString(labels.size());
    for (const std::string& phase : {kPhaseRestoring, kPhaseBackingUp, kPhaseWriting})
      EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QString& l) {
        return l.startsWith(phaseText(app, phase));
      })) << phase;
    ASSERT_FALSE(percents.empty());
    EXPECT_LT(*std::max_element(percents.begin(), percents.end()), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    program.reset();
    fs::remove(game_.settingsFile);
  }
}

// Every text the windows show comes from the language file: with a language file whose every
// text starts with a mark, every caption carries the mark (the stadiums' own texts and the
// program's version number aside).
TEST_F(WindowsTest, EveryTextOfTheWindowsComesFromTheLanguageFile) {
  const fs::path english = game_.appDir / "Locale" / "en-us.txt";
  std::ifstream in(english, std::ios::binary);
  std::string line;
  std::string marked;
  while (std::getline(in, line)) {
    const size_t eq = line.find(" = ");
    if (!line.empty() && line[0] != ';' && line[0] != '@' && eq != std::string::npos)
      line.insert(eq + 3, "\xA4");  // the currency sign in Windows-1252
    if (line.rfind("@LANGNAME", 0) == 0) line = "@LANGNAME = Marked\r";
    marked += line + "\n";
  }
  {
    std::ofstream out(game_.appDir / "Locale" / "xx-xx.txt", std::ios::binary);
    out << marked;
  }
  {
    IniSettingsStore store(game_.settingsFile);
    ASSERT_TRUE(store.set(ProgramTitle, settingsSection(kFifaEdition), "Locale", "xx-xx.txt"));
  }
  auto program = Start();
  ASSERT_TRUE(started_);
  App& app = *program->app();
  ASSERT_EQ(app.preferences.LocaleFile, "xx-xx.txt");
  MainWindow& window = *program->mainWindow();
  const QString mark = QString(QChar(0xA4));
  auto expectMarked = [&](QWidget& w) {
    EXPECT_TRUE(w.windowTitle().contains(mark)) << w.windowTitle().toStdString();
    for (QLabel* label : w.findChildren<QLabel*>()) {
      if (label->text().isEmpty() || label == window.lblCurrentName() ||
          label == window.lblCurrentLocation() || label == window.lblCurrentCopy())
        continue;
      EXPECT_TRUE(label->text().contains(mark)) << label->text().toStdString();
    }
    for (QAbstractButton* button : w.findChildren<QAbstractButton*>()) {
      // A line edit's own clear button is Qt's, an icon without a text.
      if (qobject_cast<QLineEdit*>(button->parentWidget())) continue;
      EXPECT_TRUE(button->text().contains(mark)) << button->text().toStdString();
    }
    for (QLineEdit* edit : w.findChildren<QLineEdit*>())
      EXPECT_TRUE(edit->placeholderText().contains(mark)) << edit->placeholderText().toStdString();
  };
  expectMarked(window);
  OptionsWindow options(app, &window, window.twips());
  expectMarked(options);
  AboutWindow about(
      app, &window, window.twips(), [](const QUrl&) { return true; },
      QStringLiteral("https://example.net/"));
  for (int i = 0; i < 7; ++i)
    EXPECT_TRUE(about.lblAbout(i)->text().contains(mark))
        << about.lblAbout(i)->text().toStdString();
  EXPECT_TRUE(about.windowTitle().contains(mark));
  EXPECT_TRUE(about.cmdOk()->text().contains(mark));
  window.addPackage();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_TRUE(requests_[0].title.contains(mark)) << requests_[0].title.toStdString();
}

// The windows fit their texts in every language file: buttons leave room on both sides of
// their text, the about window's lines follow one another and break only between words.
TEST_F(WindowsTest, WindowsFitTheirTextsInEveryLanguageFile) {
  for (const auto& item : fs::directory_iterator(test::LocaleSource())) {
    const std::string language = item.path().filename().string();
    if (item.path().extension() != ".txt") continue;
    SCOPED_TRACE(language);
    {
      IniSettingsStore store(game_.settingsFile);
      ASSERT_TRUE(store.set(ProgramTitle, settingsSection(kFifaEdition), "Locale", language));
    }
    auto program = Start();
    ASSERT_TRUE(started_);
    App& app = *program->app();
    MainWindow& window = *program->mainWindow();
    const Twips& t = window.twips();
    {  // the windows owned by the main window go before it
      OptionsWindow options(app, &window, t);
      AboutWindow about(
          app, &window, t, [](const QUrl&) { return true; },
          QStringLiteral("https://example.net/"));
      // The longest title of a progress window fits its title bar, beside icon and buttons.
      for (const char* key : {"PROGRESS_REPLACING", "PROGRESS_INSTALLING", "PROGRESS_UNINSTALLING",
                              "PROGRESS_RECOVERING"}) {
        ProgressWindow progress(&window, t);
        progress.go(msg(app, key, {app.language.AppTitle}), QStringLiteral("Stadium"));
        EXPECT_GE(
            progress.width(),
            QFontMetrics(progress.font()).horizontalAdvance(progress.windowTitle()) + t.px(1800))
            << key;
        // Every phase's name fits the bar beside the percentage.
        for (const std::string& phase : {kPhaseChecking, kPhaseRestoring, kPhaseBackingUp,
                                         kPhaseWriting, kPhaseDatabases, kPhaseClosing}) {
          progress.setPhaseProgress(phaseText(app, phase), 100);
          EXPECT_LE(
              QFontMetrics(progress.font()).horizontalAdvance(progress.labelText()) + t.px(120),
              progress.boxWidth())
              << phase;
        }
      }
      for (QWidget* w : std::initializer_list<QWidget*>{&window, &options, &about}) {
        // No label reaches past its window.
        for (QLabel* label : w->findChildren<QLabel*>()) {
          if (label->text().isEmpty() || label->window() != w || label->isHidden()) continue;
          const QRect r(label->mapTo(w, QPoint(0, 0)), label->size());
          EXPECT_TRUE(w->rect().contains(r)) << label->text().toStdString();
        }
        for (QPushButton* button : w->findChildren<QPushButton*>()) {
          if (button->window() != w) continue;
          const QString text = button->text().remove(QLatin1Char('&'));
          const int needed = QFontMetrics(button->font()).horizontalAdvance(text) + t.px(240);
          EXPECT_GE(button->width(), needed) << text.toStdString();
          EXPECT_TRUE(w->rect().contains(button->geometry()))
              << text.toStdString() << " " << button->x() << "," << button->width() << " in "
              << w->width();
        }
        // A field's hint is read whole before anything is typed.
        for (QLineEdit* edit : w->findChildren<QLineEdit*>()) {
          if (edit->window() != w || edit->placeholderText().isEmpty()) continue;
          const int needed =
              QFontMetrics(edit->font()).horizontalAdvance(edit->placeholderText()) + t.px(180);
          EXPECT_GE(edit->width(), needed) << edit->placeholderText().toStdString();
        }
      }
      for (int i : {4, 5}) {
        const QStringList lines = about.lblAbout(i)->text().split(QLatin1Char('\n'));
        for (const QString& line : lines) {
          EXPECT_FALSE(line.endsWith(QLatin1Char('-'))) << line.toStdString();
          EXPECT_LE(QFontMetrics(about.lblAbout(i)->font()).horizontalAdvance(line),
                    about.lblAbout(i)->width());
        }
      }
      // The rights notice follows the zlib credit without an empty line between them.
      const QLabel* zlib = about.lblAbout(4);
      const int zlibBottom = zlib->y() + zlib->sizeHint().height();
      EXPECT_LE(about.lblAbout(5)->y() - zlibBottom, QFontMetrics(zlib->font()).height() / 2);
      EXPECT_GE(about.lblAbout(5)->y(), zlibBottom);
    }
    program.reset();
    fs::remove(game_.settingsFile);
  }
}

// The web page is a build setting: without one, "Online..." and the about window's link are
// hidden; a page the system cannot open is reported.
TEST_F(WindowsTest, WebPageHiddenWhenNoneIsSetAndAFailureToOpenItIsShown) {
  urlOpens_ = false;
  webPage_ = QString();
  {
    auto program = Start();
    ASSERT_TRUE(started_);
    MainWindow& window = *program->mainWindow();
    EXPECT_TRUE(window.cmdAddOnline()->isHidden());
    AboutWindow about(
        *program->app(), &window, window.twips(), [](const QUrl&) { return true; }, QString());
    EXPECT_TRUE(about.link()->isHidden());
    EXPECT_TRUE(about.lblAbout(6)->isHidden());
  }
  webPage_ = QStringLiteral("https://example.net/stadiums");
  auto program = Start();
  ASSERT_TRUE(started_);
  MainWindow& window = *program->mainWindow();
  EXPECT_FALSE(window.cmdAddOnline()->isHidden());
  host_.messages.clear();
  window.cmdAddOnline()->click();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl(*webPage_));
  ASSERT_EQ(host_.texts().size(), 1u);
  EXPECT_EQ(host_.texts()[0],
            Text(*program->app(), "ERR_OPENURL", {"https://example.net/stadiums"}));
}

// Every control is reached with Tab, the links included, and has a mnemonic from the language
// file; the links answer Enter and their shortcut.
TEST_F(WindowsTest, EveryControlIsReachedWithTabAndHasAMnemonic) {
  auto program = Start();
  ASSERT_TRUE(started_);
  App& app = *program->app();
  MainWindow& window = *program->mainWindow();
  window.show();
  test::ActivateWindow(&window);
  window.sl()->setFocus(Qt::OtherFocusReason);
  std::vector<QWidget*> reached;
  for (int i = 0; i < 12; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && std::find(reached.begin(), reached.end(), focus) == reached.end())
      reached.push_back(focus);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  for (QWidget* control : std::initializer_list<QWidget*>{
           window.sl(), window.cmdAddPkg(), window.cmdAddOnline(), window.cmdChange(),
           window.cmdLaunch(), window.cmdExit(), window.lblOptions(), window.lblAbout()})
    EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end())
        << control->objectName().toStdString() << " " << control->accessibleName().toStdString();
  for (QPushButton* button : window.findChildren<QPushButton*>())
    EXPECT_TRUE(button->text().contains(QLatin1Char('&'))) << button->text().toStdString();
  EXPECT_FALSE(window.sl()->accessibleName().isEmpty());
  EXPECT_FALSE(window.lblOptions()->accessibleName().isEmpty());
  EXPECT_EQ(window.lblAbout()->accessibleName(), msg(app, "MAIN_ABOUT").remove(QLatin1Char('&')));

  // The buttons of the other windows too (the options and about windows', and those shown when
  // no game or several games are found).
  OptionsWindow options(app, nullptr, window.twips());
  AboutWindow aboutWindow(
      app, nullptr, window.twips(), [](const QUrl&) { return true; },
      QStringLiteral("https://example.net/"));
  GameNotFoundWindow notFound(app, {});
  GameChoiceWindow choice(app);
  for (QWidget* w : std::initializer_list<QWidget*>{&options, &aboutWindow, &notFound, &choice})
    for (QAbstractButton* button : w->findChildren<QAbstractButton*>())
      EXPECT_TRUE(button->text().contains(QLatin1Char('&'))) << button->text().toStdString();
  EXPECT_EQ(aboutWindow.link()->accessibleName(), QStringLiteral("https://example.net/"));

  window.lblOptions()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(window.lblOptions(), Qt::Key_Return);
  const QKeySequence about = QKeySequence::mnemonic(msg(app, "MAIN_ABOUT"));
  ASSERT_FALSE(about.isEmpty());
  QTest::keySequence(&window, about);
  EXPECT_EQ(modals_, (std::vector<QString>{msg(app, "OPT_CAPTION"), msg(app, "ABT_CAPTION")}));
}

TEST(WindowProgramOptionsTest, EnvironmentPointsAtOtherFoldersAndSettings) {
  test::setEnv("TURFWRIGHT_APP_DIR", "/x/app");
  test::setEnv("TURFWRIGHT_GAME_DIR", "/x/game");
  test::setEnv("TURFWRIGHT_SETTINGS", "/x/settings.ini");
  const WindowProgramOptions options = WindowProgramOptions::fromEnvironment();
  test::unsetEnv("TURFWRIGHT_APP_DIR");
  test::unsetEnv("TURFWRIGHT_GAME_DIR");
  test::unsetEnv("TURFWRIGHT_SETTINGS");
  EXPECT_EQ(options.startup.appDir, fs::path("/x/app"));
  EXPECT_EQ(options.startup.gameDir, fs::path("/x/game"));
  EXPECT_EQ(options.settingsFile, fs::path("/x/settings.ini"));
  const char* argv[] = {"turfwright_fifa", "C:\\My", "Packages\\x.sti"};
  EXPECT_EQ(programArguments(3, argv), (std::vector<std::string>{"C:\\My", "Packages\\x.sti"}));
  EXPECT_THAT(programArguments(1, argv), IsEmpty());
}

// A package named by its absolute path, as a shell or a file manager passes it: one argument,
// no quotes, starting with "/".
TEST_F(WindowsTest, AbsolutePackagePathFromARealArgvIsAdded) {
  fs::create_directories(aside_);
  const fs::path moved = aside_ / game_.packages.back().path.filename();
  fs::rename(game_.packages.back().path, moved);
  ASSERT_TRUE(moved.is_absolute());
  const std::string arg = moved.string();
  const char* argv[] = {"turfwright_fifa", arg.c_str(), nullptr};
  auto program = Start(programArguments(2, argv));
  EXPECT_FALSE(started_);
  EXPECT_TRUE(fs::exists(game_.packagesDir / moved.filename()));
  ASSERT_EQ(host_.messages.size(), 1u);  // the success question
  EXPECT_EQ(host_.messages[0].buttons, Buttons::YesNoDefaultNo);
}

TEST_F(WindowsTest, CurrentPictureBoxIsDrawnInTheListsBackgroundColour) {
  auto program = Start();
  ASSERT_TRUE(started_);
  MainWindow& window = *program->mainWindow();
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(0x20, 0x40, 0x60));
  palette.setColor(QPalette::Base, QColor(0xF0, 0xE0, 0xD0));
  window.setPalette(palette);
  window.picCurrent()->setImage(QImage());  // nothing drawn over the background
  const QImage box = window.picCurrent()->grab().toImage();
  const QColor listBackground = window.sl()->palette().color(QPalette::Base);
  EXPECT_EQ(box.pixelColor(box.width() / 2, box.height() / 2), listBackground);
}

// A picture of every window, in English and in German.
// The message boxes' own buttons speak the language chosen: Qt's texts for it are loaded,
// for a country when Qt has the language only for one (Brazilian Portuguese).
TEST_F(WindowsTest, QtsOwnButtonTextsFollowTheLanguageFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"en-us.txt", "&Yes"},     {"de-de.txt", "&Ja"},      {"fr-fr.txt", "&Oui"},
      {"es-es.txt", "&S\u00ed"}, {"it-it.txt", "&S\u00ec"}, {"pt-br.txt", "&Sim"},
      {"nl-nl.txt", "&Ja"},
  };
  for (const auto& [language, yes] : cases) {
    SCOPED_TRACE(language);
    {
      IniSettingsStore store(game_.settingsFile);
      ASSERT_TRUE(store.set(ProgramTitle, settingsSection(kFifaEdition), "Locale", language));
    }
    auto program = Start();
    ASSERT_TRUE(started_);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString::fromUtf8(yes));
    program.reset();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
  }
}

TEST_F(WindowsTest, Screenshots) {
  for (const char* language : {"en-us.txt", "de-de.txt", "fr-fr.txt", "es-es.txt", "it-it.txt",
                               "pt-br.txt", "nl-nl.txt"}) {
    const std::string tag = std::string(language).substr(0, 2);
    {
      IniSettingsStore store(game_.settingsFile);
      ASSERT_TRUE(store.set(ProgramTitle, settingsSection(kFifaEdition), "Locale", language));
    }
    auto program = Start();
    ASSERT_TRUE(started_);
    App& app = *program->app();
    ASSERT_EQ(app.preferences.LocaleFile, language);
    ASSERT_EQ(app.library.Stadiums.size(), 4u);
    MainWindow& window = *program->mainWindow();
    window.sl()->setFocus();
    test::SaveScreenshot(window, "main_" + tag);

    {  // the windows owned by the main window go before it
      ProgressWindow progress(&window, window.twips());
      progress.go(QString::fromStdString(Text(app, "PROGRESS_REPLACING")),
                  fromUtf8(app.library.Stadiums.back()->Name));
      progress.setPhaseProgress(phaseText(app, kPhaseClosing), 50);
      test::SaveScreenshot(progress, "progress_" + tag);
      progress.hide();

      OptionsWindow options(app, &window, window.twips());
      options.show();
      test::SaveScreenshot(options, "options_" + tag);
      AboutWindow about(
          app, &window, window.twips(), [](const QUrl&) { return true; },
          QStringLiteral("https://example.net/"));
      about.show();
      test::SaveScreenshot(about, "about_" + tag);
      // A warning box with one of the longest warnings, as the window programs show it.
      const auto box = makeMessageBox(
          Icon::Exclamation, Buttons::Ok, app.language.AppTitle,
          Text(app, "ERR_GAMELOCKED_OTHER", {"/home/player/Games/FIFA 2004", "4242", "turfwright"}),
          &window);
      box->show();
      test::SaveScreenshot(*box, "warning_" + tag);
      box->hide();
      // No label reaches past its window.
      for (QWidget* w : std::initializer_list<QWidget*>{&window, &options, &about}) {
        for (QLabel* label : w->findChildren<QLabel*>()) {
          if (label->text().isEmpty() || label->window() != w) continue;
          const QRect r(label->mapTo(w, QPoint(0, 0)), label->size());
          EXPECT_TRUE(w->rect().contains(r)) << label->text().toStdString() << " in " << tag;
        }
      }
    }
    program.reset();
    fs::remove(game_.settingsFile);
  }
}

}  // namespace
}  // namespace tw::ui
