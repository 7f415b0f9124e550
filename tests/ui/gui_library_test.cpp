// The main window's library commands: several packages, archives and folders added through the
// add dialog and by dropping them, the search field over a library of 500 packages, and Delete
// moving a package to the trash after a question. Screenshots under <build>/screenshots.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <iostream>

#include "gui_support.h"
#include "packages/pkg_writer.h"
#include "platform/file_io.h"
#include "sandbox/sandbox_game.h"
#include "support/archive_maker.h"
#include "support/environment.h"
#include "ui/main_window.h"
#include "ui/stadium_list.h"
#include "ui/window_program.h"

namespace tw::ui {
namespace {

namespace fs = std::filesystem;
using tw::fs::readFile;
using tw::fs::writeFileAtomic;

// The fixture builds a sandbox game in a temporary folder and starts the window program on it,
// with the file dialog, the trash and the check for a running game replaced by lambdas over the
// fixture's members. A test sets chosen_ or queues an answer in host_, acts on the window, then
// compares the recorded requests, messages and trashed files with the library's counts. Those
// lambdas and the program refer to the fixture, so a program must end before it does; the tests
// keep theirs in a local variable.
class LibraryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    fs::create_directories(temp_.path() / "run");
    // The single-instance lock lives in the runtime folder. One of its own keeps another running
    // copy from making Start end at once.
    test::setEnv("XDG_RUNTIME_DIR", (temp_.path() / "run").string().c_str());
    SandboxOptions options;
    options.localeSource = test::LocaleSource();
    game_ = buildSandboxGame(temp_.path() / "sandbox", kFifaEdition, options);
    fs::create_directories(downloads_);
  }

  // The result of start() goes to started_, not to the caller. Check it before using mainWindow(),
  // which is null when the program ended without showing a window.
  std::unique_ptr<WindowProgram> Start(const std::vector<std::string>& arguments = {}) {
    WindowProgramOptions options;
    options.command = parseWindowArguments(arguments);
    options.startup.appDir = game_.appDir;
    options.startup.gameDir = game_.gameDir;
    options.settingsFile = game_.settingsFile;
    options.services.gameRunning = [] { return false; };
    options.services.chooseFiles = [this](QWidget*, const OpenFileRequest& request) {
      requests_.push_back(request);
      return chosen_;
    };
    // The file is recorded before the move, so trashed_ counts attempts. A failed rename is
    // returned as false rather than thrown.
    options.services.moveToTrash = [this](const fs::path& file) {
      trashed_.push_back(file);
      fs::create_directories(temp_.path() / "trash");
      std::error_code ec;
      fs::rename(file, temp_.path() / "trash" / file.filename(), ec);
      return !ec;
    };
    auto program = std::make_unique<WindowProgram>(host_, kFifaEdition);
    started_ = program->start(std::move(options));
    return program;
  }

  // A new package's bytes: Arena Alpha's content under another identity, name and location.
  std::vector<uint8_t> Package(const std::string& name, int32_t d1,
                               const std::string& location = "Testtown") {
    // A copy by value, so the sandbox's own record keeps its values. Give each package a different
    // d1: a second one with the same identity is refused as already installed.
    CStadiumEntry copy = *game_.packageByName("Arena Alpha")->record;
    copy.UniqueD1 = d1;
    copy.Name = name;
    copy.Location = location;
    // Each call overwrites this one file. The bytes are read back before returning, so several
    // calls in one archive list do not disturb each other.
    const fs::path made = temp_.path() / "made.sti";
    EXPECT_TRUE(savePackage(made, copy, false));
    const Bytes bytes = *readFile(made);
    return {bytes.begin(), bytes.end()};
  }

  // sendEvent returns only after the window has handled the event, so data may live on the stack
  // and the results can be checked right after the call.
  void Drop(MainWindow& window, const std::vector<fs::path>& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
  }

  // Declared first because downloads_ is initialised from its path, and destroyed last, after the
  // members that refer to files in it.
  test::TempDir temp_;
  SandboxGame game_;
  fs::path downloads_ = temp_.path() / "downloads";
  test::PumpingHost host_;
  std::vector<OpenFileRequest> requests_;
  std::vector<fs::path> chosen_;
  std::vector<fs::path> trashed_;
  bool started_ = false;  // the window was shown (false: the program ended at once)
};

// The library counts build on each other: two packages dropped (before + 2), two from the dialog
// (before + 4), one deleted (before + 3).
TEST_F(LibraryWindowTest, DropAndDialogAddArchivesAndFoldersAndDeleteAsksFirst) {
  const fs::path zip = downloads_ / "two stadiums.zip";
  // The text file is there to be passed over: three entries, but the summary must say two packages
  // found.
  ASSERT_TRUE(test::makeArchive(zip, test::ArchiveFormat::Zip,
                                {{"north.sti", Package("North Ground", 6001)},
                                 {"south.sti", Package("South Ground", 6002)},
                                 {"readme.txt", {'h', 'i'}}}));
  const fs::path sevenZip = downloads_ / "east.7z";
  ASSERT_TRUE(test::makeArchive(sevenZip, test::ArchiveFormat::SevenZip,
                                {{"east.sti", Package("East Ground", 6003)}}));
  const fs::path folder = downloads_ / "unpacked";
  fs::create_directories(folder);
  ASSERT_TRUE(writeFileAtomic(folder / "west.sti", Bytes(Package("West Ground", 6004))));

  auto program = Start();
  ASSERT_TRUE(started_) << ::testing::PrintToString(host_.texts());
  MainWindow& window = *program->mainWindow();
  App& app = *program->app();
  const size_t before = app.library.Stadiums.size();

  // Dropped: one message with a line per package and the summary.
  Drop(window, {zip});
  ASSERT_EQ(host_.texts().size(), 1u);
  const std::string dropped = host_.texts().back();
  std::cout << "drop of " << zip.filename() << ":\n" << dropped << '\n';
  EXPECT_NE(dropped.find("north.sti: added as "), std::string::npos) << dropped;
  EXPECT_NE(dropped.find("south.sti: added as "), std::string::npos) << dropped;
  // The comma ends the number, so "added: 2," cannot match "added: 20". The rest of the summary is
  // left open.
  EXPECT_NE(dropped.find("Stadium packages found: 2; added: 2,"), std::string::npos) << dropped;
  EXPECT_EQ(app.library.Stadiums.size(), before + 2);
  std::cout << "screenshot: " << test::SaveScreenshot(window, "main_after_drop_en").string()
            << '\n';

  // The dialog offers packages and archives first, and takes several at once.
  chosen_ = {sevenZip, folder};
  window.cmdAddPkg()->click();
  ASSERT_EQ(requests_.size(), 1u);
  // rfind with position 0 matches only at the very start, so a result of 0 means the filter begins
  // with this text.
  EXPECT_EQ(requests_[0].filter.toStdString().rfind(
                app.messenger().text("MAIN_ADD_FILTER") + " (*.sti *.zip *.7z *.rar", 0),
            0u)
      << requests_[0].filter.toStdString();
  ASSERT_EQ(host_.texts().size(), 2u);
  std::cout << "add dialog with " << sevenZip.filename() << " and " << folder.filename() << ":\n"
            << host_.texts().back() << '\n';
  EXPECT_NE(host_.texts().back().find("Stadium packages found: 2; added: 2,"), std::string::npos);
  EXPECT_EQ(app.library.Stadiums.size(), before + 4);

  // The search field: Ctrl+F goes to it, typing filters by name or location, Escape empties it.
  const int all = window.sl()->count();
  window.show();
  window.activateWindow();
  // Qt gives keyboard focus only in the active window; without this wait the hasFocus check below
  // could fail.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Focus starts on the list, so finding it in the field afterwards proves that Ctrl+F moved it.
  window.sl()->setFocus();
  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(window.txtFilter()->hasFocus());
  QTest::keyClicks(window.txtFilter(), "north");
  EXPECT_EQ(window.sl()->count(), 1);
  QTest::keyClick(window.txtFilter(), Qt::Key_Escape);
  EXPECT_TRUE(window.txtFilter()->text().isEmpty());
  EXPECT_EQ(window.sl()->count(), all);

  // Delete asks; No keeps the package, Yes moves it to the trash.
  window.txtFilter()->setText(QStringLiteral("East Ground"));
  ASSERT_EQ(window.sl()->count(), 1);
  window.sl()->setFocus();
  // A row is 720 twips high, so 300 lies inside the first one, the only row the filter leaves.
  QTest::mouseClick(window.sl(), Qt::LeftButton, {}, QPoint(20, window.twips().px(300)));
  ASSERT_TRUE(window.sl()->Selected());
  // No answer is queued for this first question, and the host then does not say Yes.
  QTest::keyClick(window.sl(), Qt::Key_Delete);
  EXPECT_TRUE(trashed_.empty());
  host_.answers.push_back(Answer::Yes);
  QTest::keyClick(window.sl(), Qt::Key_Delete);
  ASSERT_EQ(trashed_.size(), 1u);
  EXPECT_EQ(trashed_[0].filename(), "east.sti");
  EXPECT_EQ(app.library.Stadiums.size(), before + 3);
  // The filter still reads "East Ground", so zero rows means that package is gone, not that the
  // library is empty.
  EXPECT_EQ(window.sl()->count(), 0);
}

// "Open with" on an archive with no window open: its packages are added, one message says so, the
// program ends and the archive stays.
TEST_F(LibraryWindowTest, OpenWithAnArchiveAddsItsPackagesAndEnds) {
  const fs::path zip = downloads_ / "opened.zip";
  ASSERT_TRUE(test::makeArchive(zip, test::ArchiveFormat::Zip,
                                {{"a/north.sti", Package("North Ground", 6101)},
                                 {"a/south.sti", Package("South Ground", 6102)}}));
  auto program = Start({zip.string()});
  // False is the expected outcome here: the work is done inside start() and no window follows.
  EXPECT_FALSE(started_);
  EXPECT_EQ(program->mainWindow(), nullptr);
  ASSERT_EQ(host_.texts().size(), 1u) << ::testing::PrintToString(host_.texts());
  EXPECT_NE(host_.texts()[0].find("Stadium packages found: 2; added: 2,"), std::string::npos)
      << host_.texts()[0];
  // The archive's inner folder "a" is dropped; the package lands directly in the packages folder.
  EXPECT_TRUE(fs::exists(game_.packagesDir / "north.sti"));
  EXPECT_TRUE(fs::exists(game_.packagesDir / "south.sti"));
  EXPECT_TRUE(fs::exists(zip));
}

// The packages are written straight into the library folder before Start, so they are read at
// start-up instead of passing through the add command.
TEST_F(LibraryWindowTest, SearchFieldOverFiveHundredPackages) {
  for (int i = 0; i < 500; ++i) {
    char name[64];
    // Three digits with leading zeros make number 12 "Stadium 012", which keeps it out of the
    // search for "Stadium 12" below.
    std::snprintf(name, sizeof name, "Stadium %03d %s", i, i % 2 ? "Park" : "Arena");
    // Every fifth package, i = 0, 5, ... 495, is in Bremen: 100 of 500. The identities run from
    // 7000 to 7499 without a repeat.
    const std::vector<uint8_t> bytes = Package(name, 7000 + i, i % 5 ? "Lisbon" : "Bremen");
    char file[32];
    std::snprintf(file, sizeof file, "s%03d.sti", i);
    ASSERT_TRUE(writeFileAtomic(game_.packagesDir / file, Bytes(bytes.begin(), bytes.end())));
  }
  auto program = Start();
  ASSERT_TRUE(started_) << ::testing::PrintToString(host_.texts());
  MainWindow& window = *program->mainWindow();
  // At least, not exactly: the sandbox's own packages are listed too.
  ASSERT_GE(window.sl()->count(), 500);
  window.show();
  window.txtFilter()->setText(QStringLiteral("bremen"));
  // The names hold no "Bremen", so these rows match by location, and in spite of the lower-case b.
  EXPECT_EQ(window.sl()->count(), 100);
  window.txtFilter()->setText(QStringLiteral("Stadium 12"));
  EXPECT_EQ(window.sl()->count(), 10);  // 120 to 129
  std::cout << "screenshot: " << test::SaveScreenshot(window, "main_search_500_en").string()
            << '\n';
}

}  // namespace
}  // namespace tw::ui
