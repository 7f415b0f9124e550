#include "ui/window_program.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <iostream>

#include "core/program/game_session.h"
#include "core/program/phase_progress.h"
#include "core/startup/main_steps.h"
#include "core/startup/startup.h"
#include "locale/locale.h"
#include "platform/instance_lock.h"
#include "platform/settings_store.h"
#include "ui/elevated_restart.h"
#include "ui/game_choice_window.h"
#include "ui/progress_window.h"
#include "ui/qt_host.h"
#include "ui/ui_text.h"

namespace tw::ui {

WindowProgramOptions WindowProgramOptions::fromEnvironment() {
  WindowProgramOptions options;
  options.startup = StartupOptions::fromEnvironment();
  if (const char* v = std::getenv("TURFWRIGHT_SETTINGS"); v && *v) options.settingsFile = v;
  return options;
}

namespace {

// Qt's own texts (the buttons Yes, No, Cancel of the message boxes, the file dialog) in the
// language of the program's language file: "pt-br.txt" takes qtbase_pt_BR, else qtbase_pt, as
// Qt has some languages only for one country. Looked for beside the program first
// (translations/, where the build puts them), then in Qt's own folder.
std::unique_ptr<QTranslator> loadQtTexts(const std::string& localeFile) {
  QString tag = QString::fromStdString(localeFile.substr(0, localeFile.rfind('.')));
  const QLocale locale(tag.replace(QLatin1Char('-'), QLatin1Char('_')));
  if (locale.language() == QLocale::C || locale.language() == QLocale::English) return nullptr;
  auto translator = std::make_unique<QTranslator>();
  const QString name = QStringLiteral("qtbase");
  const QString separator = QStringLiteral("_");
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
  if (!translator->load(locale, name, separator, beside) &&
      !translator->load(locale, name, separator,
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return nullptr;
  QCoreApplication::installTranslator(translator.get());
  return translator;
}

}  // namespace

std::vector<std::string> programArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

QString WindowProgram::phaseText(const std::string& phase) const {
  return tw::ui::phaseText(*app_, phase);
}

WindowProgram::WindowProgram(Host& host, const EditionProfile& edition)
    : host_(host), edition_(edition) {}

WindowProgram::~WindowProgram() {
  // The window refers to the program state: it goes first, after what feeds it.
  handoff_.reset();
  window_.reset();
  addProgress_.reset();
}

void WindowProgram::takeHandedPackage(const std::filesystem::path& package) {
  if (!window_) return;
  if (window_->busy()) {
    QTimer::singleShot(250, window_.get(), [this, package] { takeHandedPackage(package); });
    return;
  }
  window_->raise();
  window_->activateWindow();
  window_->addPackageFiles({package});  // an archive or a folder too
}

bool WindowProgram::start(const WindowProgramOptions& options) {
  // "Open with" while the edition's window is open: that window adds it and shows it in its list.
  if (options.command.kind == WindowCommand::Kind::Package &&
      handPackageToOpenWindow(packageHandoffChannel(edition_.Name), options.command.package))
    return false;
  app_ = std::make_unique<App>(host_, edition_, openSettingsStore(options.settingsFile));
  StartupHooks hooks = gameFileHooks();
  // Several copies found and none chosen before: asked once, unless the command line asks for
  // something that is not about one game (a package to add, the uninstall).
  if (options.command.kind == WindowCommand::Kind::None) {
    hooks.chooseAmongGames = [&options](App& app) -> std::optional<std::filesystem::path> {
      GameChoiceWindow window(app);
      if (options.services.runModal)
        options.services.runModal(window);
      else
        window.exec();
      return window.chosenFolder();
    };
  }
  if (runStartup(*app_, options.startup, hooks) != StartupResult::Ready) return false;
  qtTexts_ = loadQtTexts(app_->preferences.LocaleFile);

  // A package path on the command line is added with a progress window of its own (no owner).
  MainStepsOptions steps;
  steps.decoder = &decoder_;
  steps.random = options.services.random;
  steps.addProgress.go = [this](const std::string& caption) {
    addProgress_ = std::make_unique<ProgressWindow>();
    addProgress_->go(fromUtf8(caption));
  };
  steps.addProgress.MaxProgress = [this](int percent) {
    if (addProgress_) addProgress_->setMaxProgress(percent);
  };
  steps.addProgress.close = [this] { addProgress_.reset(); };
  // The way out of an operation cut off last time shows its phases in the same window.
  steps.recovery.started = [this](const std::string& caption) {
    addProgress_ = std::make_unique<ProgressWindow>();
    addProgress_->go(fromUtf8(caption));
  };
  steps.recovery.phaseProgress = [this](const PhaseProgress& progress) {
    if (addProgress_)
      addProgress_->setPhaseProgress(phaseText(progress.phase), phasePercent(progress));
  };
  steps.recovery.finished = [this] { addProgress_.reset(); };
  steps.chooseGameFolder = [&options](App& app) -> std::optional<std::filesystem::path> {
    GameNotFoundWindow window(app, options.chooseFolder);
    if (options.services.runModal)
      options.services.runModal(window);
    else
      window.exec();
    return window.chosenFolder();
  };

  // The program ends after an uninstall either way; the elevated one does it again.
  steps.restartElevated = [] { (void)restartThisProgramElevated(); };
  const MainOutcome outcome = runMainSteps(*app_, options.command, instanceLock_, steps);
  addProgress_.reset();
  if (outcome != MainOutcome::ShowMainWindow) return false;

  MainWindowServices services = options.services;
  if (!services.decoder) services.decoder = &decoder_;
  if (!services.chooseGameFolder) services.chooseGameFolder = options.chooseFolder;
  // The copy started elevated takes the single-instance lock and the game's as it starts, while
  // this window is still open: this one lets go of both first and takes them back when no copy
  // was started.
  std::function<bool()> restart = services.restartElevated
                                      ? std::move(services.restartElevated)
                                      : std::function<bool()>(restartThisProgramElevated);
  services.restartElevated = [this, restart = std::move(restart)] {
    instanceLock_.reset();
    releaseGameLock(*app_);
    if (restart()) return true;
    instanceLock_ = acquireInstanceLock(edition_.Name);
    (void)holdGameLock(*app_);  // a holder that came meanwhile has been named
    return false;
  };
  window_ = std::make_unique<MainWindow>(*app_, std::move(services));
  window_->show();
  // Without the channel a second start adds the package itself, as it did before there was one.
  handoff_ = std::make_unique<PackageHandoffServer>(
      packageHandoffChannel(edition_.Name),
      [this](const std::filesystem::path& package) { takeHandedPackage(package); });
  return true;
}

int runWindowProgram(int argc, char** argv, const EditionProfile& edition) {
  // The program's own switches answer before any window or game is looked at.
  const WindowCommand command = parseWindowArguments(programArguments(argc, argv));
  const std::string name = "turfwright_" + std::string(edition.Name);
  switch (command.kind) {
    case WindowCommand::Kind::Version:
      std::cout << name << ' ' << kProgramVersionText << '\n';
      return 0;
    case WindowCommand::Kind::Help:
      std::cout << windowProgramUsage(name);
      return 0;
    case WindowCommand::Kind::BadSwitch:
      std::cerr << name << ": unknown option " << command.badSwitch << "\n\n"
                << windowProgramUsage(name);
      return 2;
    default:
      break;
  }
  QApplication application(argc, argv);
  // Ties the windows to their desktop entry (icon and name on Wayland and in task bars).
  QGuiApplication::setDesktopFileName(QString::fromStdString(name));
  QtHost host;
  WindowProgramOptions options = WindowProgramOptions::fromEnvironment();
  // Qt has taken its own options (-platform, -style, ...) out of argv by now.
  options.command = parseWindowArguments(programArguments(argc, argv));
  WindowProgram program(host, edition);
  if (!program.start(options)) return 0;
  return QApplication::exec();
}

}  // namespace tw::ui
