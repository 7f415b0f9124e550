/*
 * Shows the current stadium and the list of the others, and starts the work on them: adding
 * packages, replacing the current stadium and launching the game. The constructor fills in the
 * services the caller left empty, builds the controls at positions in twips, then sets the
 * captions and fills the list. Adding and replacing hold busy_ while they run; the handlers that
 * add, replace, open a dialog, take a drop or close the window turn back while it is set.
 * RefreshStadiumList then brings the controls in line with app_.library.
 */
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>

#include "core/library/remove_package.h"
#include "core/program/edition.h"
#include "core/state/game_location.h"
#include "core/use_cases/add_package.h"
#include "core/use_cases/replace_stadium.h"
#include "platform/file_io.h"
#include "platform/game_path.h"
#include "platform/game_running.h"
#include "ui/elevated_restart.h"
#include "ui/header_band.h"
#include "ui/link_label.h"
#include "ui/options_window.h"
#include "ui/picture_box.h"
#include "ui/picture_image.h"
#include "ui/progress_window.h"
#include "ui/stadium_list.h"
#include "ui/ui_text.h"

namespace tw::ui {

namespace {

// Sets only the position. The size follows once a text is known, in ApplyCaptions or
// RefreshStadiumList. An invalid colour, the default, leaves the palette alone.
QLabel* makeLabel(QWidget* parent, const Twips& t, int left, int top, const QFont& font,
                  const QColor& colour = QColor()) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  label->move(t.point(left, top));
  if (colour.isValid()) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
  }
  return label;
}

QPushButton* makeButton(QWidget* parent, const Twips& t, int left, int top, int width, int height) {
  auto* button = new QPushButton(parent);
  button->setGeometry(t.rect(left, top, width, height));
  button->setAutoDefault(false);
  return button;
}

// Widens button to hold its text with room on both sides (at least 180 twips on each side).
void fitToText(QPushButton& button, const Twips& t) {
  // The mnemonic mark takes no room on the button, so it is not measured.
  const QString text = button.text().remove(QLatin1Char('&'));
  // At 15 twips a pixel the margins are 24 pixels together: a text of 70 pixels needs 94, so a
  // button of 1155 twips (77 pixels) grows to 94. A button that is already wide enough keeps its
  // width.
  const int needed = QFontMetrics(button.font()).horizontalAdvance(text) + t.px(360);
  if (button.width() < needed) button.resize(needed, button.height());
}

// What the add dialog offers first: packages and the archives players download them in.
constexpr char kAddablePatterns[] =
    "*.sti *.zip *.7z *.rar *.tar *.tar.gz *.tgz *.tar.bz2 *.tbz2 *.tar.xz *.txz";

// The program's icon: a football pitch seen from above, drawn rather than stored.
QIcon programIcon() {
  QIcon icon;
  // Each size is drawn afresh from fractions of its edge, which keeps the lines sharper than
  // scaling one picture.
  for (int size : {16, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2E, 0x8B, 0x3A));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0.5, size * 0.15, size - 1.0, size * 0.7), size / 10.0,
                            size / 10.0);
    // The line is never thinner than one pixel: at size 16 the division gives 0.67 and 1 is used,
    // at size 48 it gives 2.
    painter.setPen(QPen(Qt::white, std::max(1.0, size / 24.0)));
    painter.setBrush(Qt::NoBrush);
    const QRectF field(size * 0.1, size * 0.23, size * 0.8, size * 0.54);
    painter.drawRect(field);
    painter.drawLine(QPointF(size / 2.0, field.top()), QPointF(size / 2.0, field.bottom()));
    painter.drawEllipse(QPointF(size / 2.0, size / 2.0), size * 0.12, size * 0.12);
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

// CustomizeWindowHint drops the default title bar buttons, so only the title and the close button
// asked for here remain. The services are completed before the controls are built, because the web
// page decides whether the online button shows.
MainWindow::MainWindow(App& app, MainWindowServices services, Twips twips)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      app_(app),
      services_(std::move(services)),
      twips_(twips) {
  if (!services_.openUrl) services_.openUrl = defaultUrlOpener();
  // An empty page from the caller counts as given and hides the online button; only an absent one
  // falls back to the build's page.
  webPage_ = services_.webPage ? *services_.webPage : projectWebPage();
  // Noted before the default goes in below, because after that chooseFile is never empty.
  const bool chooseFileGiven = static_cast<bool>(services_.chooseFile);
  if (!services_.chooseFile) {
    services_.chooseFile =
        [](QWidget* owner, const OpenFileRequest& request) -> std::optional<std::filesystem::path> {
      auto chosen = ShowOpenFile(owner, request);
      if (!chosen) return std::nullopt;
      return std::filesystem::path(chosen->fileName.toStdU16String());
    };
  }
  if (!services_.chooseFiles) {
    // A caller that supplied only chooseFile gets it used here too, giving no file or one.
    // Otherwise the system dialog for several files opens. The chooser is captured as a copy, so
    // later changes to services_.chooseFile do not reach it.
    services_.chooseFiles = [chooseOne = services_.chooseFile, given = chooseFileGiven](
                                QWidget* owner, const OpenFileRequest& request) {
      std::vector<std::filesystem::path> files;
      if (given) {
        if (auto one = chooseOne(owner, request)) files.push_back(*one);
        return files;
      }
      for (const OpenFileResult& chosen : showOpenFiles(owner, request))
        files.emplace_back(chosen.fileName.toStdU16String());
      return files;
    };
  }
  if (!services_.startProgram) {
    services_.startProgram = [](const QString& program, const QStringList& args,
                                const QString& workDir, const QStringList& environment) {
      QProcess process;
      process.setProgram(program);
      process.setArguments(args);
      process.setWorkingDirectory(workDir);
      QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
      for (const QString& entry : environment) {
        // Splits at the first "=", so "NAME=a=b" sets NAME to "a=b". An entry without "=" or
        // without a name is skipped.
        const qsizetype at = entry.indexOf(QLatin1Char('='));
        if (at > 0) variables.insert(entry.left(at), entry.mid(at + 1));
      }
      process.setProcessEnvironment(variables);
      // Detached, so the started program goes on when this one is closed; false when it could not
      // be started.
      return process.startDetached();
    };
  }
  if (!services_.gameRunning) {
    services_.gameRunning = [this] {
      return isGameRunning(app_.edition().GameExeName, app_.edition().GameWindowTitle);
    };
  }

  const Twips& t = twips_;
  setFont(interfaceFont(8.25));
  // The installed icon of the desktop theme, else the drawn one (a build folder has none).
  setWindowIcon(QIcon::fromTheme(QStringLiteral("turfwright"), programIcon()));
  setFixedSize(t.size(5835, 7080));
  setAcceptDrops(true);

  // Header: a white band whose etched lower edge lies at 585 twips (the white frame fraTop at
  // -60, -690, 6015 x 1275); picTop (555 high) and the band are one white area.
  picTop_ = new HeaderBand(this);
  picTop_->setGeometry(0, 0, width(), t.px(-690 + 1275));
  lblQOR_ =
      makeLabel(picTop_, t, 120, 60, interfaceFont(15.75, true, true), QColor(0x40, 0x40, 0x40));
  lblTW_ = makeLabel(picTop_, t, 900, 60, interfaceFont(15.75, true), QColor(0x3F, 0x6F, 0xC7));
  lblOptions_ = new LinkLabel(picTop_);
  lblOptions_->setFont(interfaceFont(8.25, true));
  // The 0 is provisional: ApplyCaptions places this link once the width of both links is known.
  lblOptions_->move(t.point(0, 60));
  lblAbout_ = new LinkLabel(picTop_);
  lblAbout_->setFont(interfaceFont(8.25, true));
  lblAbout_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lblAbout_->move(t.point(5160, 60));
  lblVersion_ = makeLabel(picTop_, t, 4860, 300, interfaceFont(6.75));
  lblVersion_->setAlignment(Qt::AlignRight | Qt::AlignTop);

  const QFont heading = interfaceFont(8.25, true);
  lblInfo_[2] = makeLabel(this, t, 120, 720, heading);
  cmdAddPkg_ = makeButton(this, t, 240, 1020, 1155, 375);
  cmdAddOnline_ = makeButton(this, t, 1500, 1020, 1155, 375);
  lblInfo_[0] = makeLabel(this, t, 120, 1560, heading);
  picCurrent_ = new PictureBox(this);
  picCurrent_->setGeometry(t.rect(240, 1860, 1200, 1200));
  lblCurrentName_ = makeLabel(this, t, 1560, 1920, interfaceFont(12, true));
  lblCurrentLocation_ = makeLabel(this, t, 1560, 2220, interfaceFont(9, false, true));
  lblCurrentCopy_ = makeLabel(this, t, 1560, 2760, interfaceFont(8.25));
  lblInfo_[1] = makeLabel(this, t, 120, 3240, heading);
  sl_ = new StadiumList(this, t);
  sl_->setGeometry(t.rect(240, 3540, 5475, 2895));
  cmdChange_ = makeButton(this, t, 120, 6600, 1155, 375);
  cmdLaunch_ = makeButton(this, t, 1320, 6600, 2172, 375);
  cmdExit_ = makeButton(this, t, 4560, 6600, 1155, 375);

  cmdAddOnline_->setVisible(!webPage_.isEmpty());
  // Tab goes from the list to the buttons below it, then from the top of the window down.
  setTabOrder(sl_, cmdChange_);
  setTabOrder(cmdChange_, cmdLaunch_);
  setTabOrder(cmdLaunch_, cmdExit_);
  setTabOrder(cmdExit_, lblOptions_);
  setTabOrder(lblOptions_, lblAbout_);
  setTabOrder(lblAbout_, cmdAddPkg_);
  setTabOrder(cmdAddPkg_, cmdAddOnline_);

  connect(cmdAddPkg_, &QPushButton::clicked, this, [this] { addPackage(); });
  connect(cmdAddOnline_, &QPushButton::clicked, this, [this] { online(); });
  connect(cmdChange_, &QPushButton::clicked, this, [this] { replace(); });
  connect(cmdLaunch_, &QPushButton::clicked, this, [this] { launch(); });
  connect(cmdExit_, &QPushButton::clicked, this, [this] { exit(); });
  connect(sl_, &StadiumList::DblClick, this, [this] { replace(); });
  setUpLibraryControls();
  connect(lblOptions_, &LinkLabel::pressed, this, [this] { showOptions(); });
  connect(lblAbout_, &LinkLabel::pressed, this, [this] { showAbout(); });

  // The captions settle the sizes and places of the controls; the list and the current stadium's
  // labels are filled after that.
  ApplyCaptions();
  RefreshStadiumList();
  // The keyboard starts in the list, where the tab order begins.
  sl_->setFocus();
}

MainWindow::~MainWindow() {
  // Covers a window destroyed while progress is showing. The finished callback sets the pointer to
  // null, so nothing is deleted twice.
  delete progressWindow_;
}

// Works in a fixed order: a text is set, its control is sized to it, and then whatever stands
// beside it is moved. Changing a caption later without this method would leave the neighbours
// where the old text put them.
void MainWindow::ApplyCaptions() {
  const Twips& t = twips_;
  const std::string gameTitle = app_.language.GameTitle;
  setWindowTitle(msg(app_, "MAIN_CAPTION", {gameTitle}));
  lblQOR_->setText(msg(app_, "MAIN_QOR"));
  autoSize(*lblQOR_);
  lblTW_->setText(msg(app_, "MAIN_TW"));
  autoSize(*lblTW_);
  lblOptions_->setLinkText(msg(app_, "MAIN_OPTIONS"));
  autoSize(*lblOptions_);
  lblAbout_->setLinkText(msg(app_, "MAIN_ABOUT"));
  autoSize(*lblAbout_);
  // Must come before the options link is moved, since that one is placed from this label's final
  // left edge.
  keepInside(*lblAbout_, width(), t.px(60));
  // The options link ends 120 twips before the about link.
  lblOptions_->move(lblAbout_->x() - lblOptions_->width() - t.px(120), lblOptions_->y());
  lblVersion_->setText(
      msg(app_, "MAIN_VERSION",
          {std::to_string(kProgramMajorVersion), std::to_string(kProgramMinorVersion)}));
  autoSize(*lblVersion_);
  keepInside(*lblVersion_, width(), t.px(60));
  lblInfo_[2]->setText(msg(app_, "MAIN_ADDST"));
  autoSize(*lblInfo_[2]);
  cmdAddPkg_->setText(msg(app_, "MAIN_ADDST_PKG"));
  cmdAddOnline_->setText(msg(app_, "MAIN_ADDST_ONLINE"));
  lblInfo_[0]->setText(msg(app_, "MAIN_CURST"));
  autoSize(*lblInfo_[0]);
  lblInfo_[1]->setText(msg(app_, "MAIN_REPST"));
  autoSize(*lblInfo_[1]);
  cmdChange_->setText(msg(app_, "MAIN_REPLACE"));
  cmdLaunch_->setText(msg(app_, "MAIN_LAUNCH", {gameTitle}));
  cmdExit_->setText(msg(app_, "MAIN_EXIT"));
  // A longer translation widens its button (never past the window): a text must not touch the
  // button's edges.
  for (QPushButton* button : {cmdAddPkg_, cmdAddOnline_, cmdChange_, cmdLaunch_, cmdExit_})
    fitToText(*button, t);
  // Online stands beside From file; Launch between Replace and Exit.
  cmdAddOnline_->move(std::max(cmdAddOnline_->x(), cmdAddPkg_->geometry().right() + t.px(105)),
                      cmdAddOnline_->y());
  // right() is the button's last pixel. At 15 twips a pixel, Replace starts at 8 and is 77 wide,
  // so it ends at 84; 84 + 3 is less than Launch's own 88 and Launch stays. Widened to 100,
  // Replace ends at 107 and Launch moves to 110.
  cmdLaunch_->move(std::max(cmdLaunch_->x(), cmdChange_->geometry().right() + t.px(45)),
                   cmdLaunch_->y());
  // Placed after Launch has moved, because it is measured from Launch's new right edge.
  cmdExit_->move(std::max(cmdExit_->x(), cmdLaunch_->geometry().right() + t.px(45)), cmdExit_->y());
  // Comes last, so that the moves above cannot leave Exit beyond the window's edge.
  keepInside(*cmdExit_, width(), t.px(120));
  // The list has no caption of its own, so the heading above it names it for assistive tools.
  sl_->setAccessibleName(lblInfo_[1]->text());
}

// Rebuilds the list and the current stadium's fields from app_.library, so it can be called after
// any change to the library. Null entries, the current stadium and entries the filter does not
// match are left out.
void MainWindow::RefreshStadiumList() {
  // Without a current stadium an empty record stands in (Id 0 matches no library entry); it is
  // only shown here and never becomes the program's current stadium.
  StadiumEntryRef current =
      app_.library.CurrentStadium ? app_.library.CurrentStadium : std::make_shared<CStadiumEntry>();
  sl_->Clear();
  // The filter field may not exist; an empty filter is used then.
  const std::string filter = txtFilter_ ? txtFilter_->text().toStdString() : std::string();
  for (const StadiumEntryRef& entry : app_.library.Stadiums) {
    // Compared by Id and not by pointer, so another record of the current stadium is left out as
    // well.
    if (entry && entry->Id != current->Id && matchesLibraryFilter(*entry, filter)) sl_->Add(entry);
  }
  picCurrent_->setImage(toQImage(current->PictureBig));
  lblCurrentName_->setText(fromUtf8(current->Name));
  autoSize(*lblCurrentName_);
  lblCurrentLocation_->setText(fromUtf8(current->Location));
  autoSize(*lblCurrentLocation_);
  lblCurrentCopy_->setText(fromUtf8(current->Copyright));
  autoSize(*lblCurrentCopy_);
  updateChangeEnabled();
}

QImage MainWindow::currentPicture() const {
  return picCurrent_->image();
}

void MainWindow::updateChangeEnabled() {
  // The count takes in the current stadium, which the list leaves out: one entry offers nothing to
  // change to, two do. The filter plays no part, so the button can be enabled over an empty list;
  // replace then finds no selection and returns.
  cmdChange_->setEnabled(app_.library.Stadiums.size() > 1);
}

void MainWindow::addPackage() {
  if (busy_) return;
  OpenFileRequest request;
  const QString patterns = QString::fromLatin1(kAddablePatterns);
  // The filter is made of pairs "description|patterns". The description shows the patterns with
  // spaces, while the pattern part needs semicolons: "*.sti *.zip" becomes "*.sti;*.zip". The
  // second pair offers packages alone. replace works in place, hence the copy of patterns.
  request.filter = msg(app_, "MAIN_ADD_FILTER") + QStringLiteral(" (") + patterns +
                   QStringLiteral(")|") + QString(patterns).replace(u' ', u';') +
                   QStringLiteral("|") + msg(app_, "MAIN_STIPKG") +
                   QStringLiteral(" (*.sti)|*.sti");
  request.filterIndex = 1;
  request.title = msg(app_, "MAIN_ADDDIALOG");
  request.defaultExt = QStringLiteral("sti");
  const std::vector<std::filesystem::path> chosen = services_.chooseFiles(this, request);
  if (chosen.empty()) {
    updateChangeEnabled();
    return;
  }
  addPackageFiles(chosen);
}

void MainWindow::addPackageFile(const std::filesystem::path& file) {
  if (busy_) return;
  // Held until the add has returned, so a click, drop or close that arrives meanwhile is turned
  // away by its handler's own test.
  busy_ = true;
  AddPackageOptions options;
  options.random = services_.random;
  options.decoder = services_.decoder;
  // The namespace is needed: without it the name would mean this class's own addPackage, which
  // takes no arguments.
  const auto added = tw::addPackage(app_, file, options);
  // With any other result the list is left as it is.
  if (added.detail.added.result == AddResult::Added) {
    RefreshStadiumList();
    updateChangeEnabled();
  }
  busy_ = false;
}

void MainWindow::online() {
  if (webPage_.isEmpty()) return;
  openWebPage(app_, services_.openUrl, webPage_);
}

// Runs the whole replacement inside this call, while the callbacks in sink drive the progress
// window. They hold the local variables selected and restarted by reference, so they must not be
// called after this method has returned.
void MainWindow::replace() {
  if (busy_) return;
  // A reference of its own, so the choice does not depend on what is selected in the list later.
  const StadiumEntryRef selected = sl_->Selected();
  if (!selected) return;
  busy_ = true;
  OperationSink sink;
  sink.gameRunning = services_.gameRunning;
  sink.started = [this, &selected](const std::string& caption) {
    insStadium_ = selected;
    progressWindow_ = new ProgressWindow(this, twips_);
    progressWindow_->go(fromUtf8(caption), fromUtf8(selected->Name));
  };
  // The progress weighted by bytes, with its phase: the installation's step count passes 100
  // long before the slow end (databases, archives compressed back) is done, and a full bar
  // then stood still.
  sink.phaseProgress = [this](const PhaseProgress& progress) {
    // Progress reported before started or after finished has no window to go to and is dropped.
    if (progressWindow_)
      progressWindow_->setPhaseProgress(phaseText(app_, progress.phase), phasePercent(progress));
  };
  sink.finished = [this] {
    // The null lets later progress calls and the destructor see that the window is gone.
    delete progressWindow_;
    progressWindow_ = nullptr;
  };
  // A game folder this user may not write: the user may agree to run the program again as
  // administrator, with the same arguments; this one closes once the replace has returned.
  bool restarted = false;
  // Only notes that the other program was started. Closing here would fail, as closeEvent refuses
  // while busy_ is set.
  sink.restartElevated = [this, &restarted] {
    restarted =
        services_.restartElevated ? services_.restartElevated() : restartThisProgramElevated();
  };
  // Only a completed installation changes the current stadium; one that stopped has left the
  // stored current stadium as it was.
  (void)replaceStadium(app_, selected, sink);  // its messages have been shown
  // Done whatever the outcome, so the window shows the library as the operation left it.
  RefreshStadiumList();
  busy_ = false;
  // Must follow the reset of busy_, or closeEvent would ignore the request and both programs would
  // stay open.
  if (restarted) close();
}

// planGameLaunch decides what to start and reports what is missing. This method turns a problem
// into its message, or hands the plan's program, arguments, folder and environment to
// startProgram.
void MainWindow::launch() {
  const LaunchPlan plan = planGameLaunch(app_);
  // Goes through UTF-16, so folder names outside ASCII reach Qt unchanged.
  auto text = [](const std::filesystem::path& p) {
    return QString::fromStdU16String(p.u16string());
  };
  switch (plan.problem) {
    case LaunchPlan::Problem::GameProgramMissing:
      app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_CANTFINDFILE",
                            {plan.exe.string()});
      return;
    case LaunchPlan::Problem::WineMissing:
      app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_WINENOTFOUND",
                            {plan.wineCommand, app_.language.GameTitle});
      return;
    case LaunchPlan::Problem::None:
      break;
  }
  QStringList args;
  for (const std::string& arg : plan.args) args << fromUtf8(arg);
  // Holds only additions: the default startProgram puts them on top of the system's environment. A
  // prefix /data/p gives the entry "WINEPREFIX=/data/p"; without a prefix the list stays empty.
  QStringList environment;
  // The game runs in the prefix that holds it, in its own folder so it finds its files.
  if (plan.winePrefix) environment << QStringLiteral("WINEPREFIX=") + text(*plan.winePrefix);
  // The message names the program that was to be started, which need not be the game's own file.
  if (!services_.startProgram(fromUtf8(plan.program), args, text(plan.workDir), environment))
    app_.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_CANTFINDFILE", {plan.program});
}

void MainWindow::exit() {
  // Goes through closeEvent, so the exit button is refused during an operation just like the title
  // bar's close button.
  close();
}

// A supplied runModal takes the place of exec. It must be finished with the dialog when it
// returns, because showOptions passes one that lives on its stack.
void MainWindow::runModal(QDialog& dialog) {
  if (services_.runModal)
    services_.runModal(dialog);
  else
    dialog.exec();
}

void MainWindow::showOptions() {
  if (busy_) return;
  lblOptions_->setUnderlined(false);
  OptionsWindow options(app_, this, twips_);
  options.setFolderChooser(services_.chooseGameFolder);
  runModal(options);
}

void MainWindow::showAbout() {
  if (busy_) return;
  lblAbout_->setUnderlined(false);
  // Built at the first call and kept for later ones, unlike the options window, which is made anew
  // each time. It gets the opener and page settled in the constructor.
  if (!about_)
    about_ = std::make_unique<AboutWindow>(app_, this, twips_, services_.openUrl, webPage_);
  runModal(*about_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // An ignored close event keeps the window open, so a running add or replace does not lose it.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first showing centres the window; one that was moved, hidden and shown again keeps
  // its place.
  if (centred_) return;
  centred_ = true;
  // The available area leaves out task bars and panels. For an area of 1920 x 1040 at 0,0 and a
  // window of 389 x 472, the centres are 959,519 and 194,235, so the window goes to 765,284.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

// Packages, folders and archives alike: what they hold is found out once they are dropped.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (busy_ || !event->mimeData()->hasUrls()) return;
  // One local file is enough to take the drag; dropEvent sorts out the rest.
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  // Tested again, since an operation may have begun after the drag entered the window.
  if (busy_) return;
  std::vector<std::filesystem::path> files;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Web addresses in a mixed drop are passed over. If no local file remains, the drop is not
    // accepted.
    if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdU16String());
  }
  if (files.empty()) return;
  event->acceptProposedAction();
  addPackageFiles(files);
}

}  // namespace tw::ui
