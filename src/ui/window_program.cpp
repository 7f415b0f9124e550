#include "ui/window_program.h"

#include <QApplication>
#include <cstdlib>

#include "core/game_session.h"
#include "core/main_steps.h"
#include "platform/settings_store.h"
#include "ui/progress_window.h"
#include "ui/qt_host.h"
#include "ui/ui_text.h"

namespace tw::ui {

WindowProgramOptions WindowProgramOptions::FromEnvironment() {
  WindowProgramOptions options;
  options.startup = StartupOptions::FromEnvironment();
  if (const char* v = std::getenv("TURFWRIGHT_SETTINGS"); v && *v) options.settingsFile = v;
  return options;
}

std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

WindowProgram::WindowProgram(Host& host, const EditionProfile& edition)
    : host_(host), edition_(edition) {}

WindowProgram::~WindowProgram() {
  // The window refers to the program state: it goes first.
  window_.reset();
  addProgress_.reset();
}

bool WindowProgram::Start(const WindowProgramOptions& options) {
  app_ = std::make_unique<App>(host_, edition_, openSettingsStore(options.settingsFile));
  if (RunStartup(*app_, options.startup, GameFileHooks()) != StartupResult::Ready) return false;

  // A package path on the command line is added with a progress window of its own (no owner).
  MainStepsOptions steps;
  steps.decoder = &decoder_;
  steps.random = options.services.random;
  steps.addProgress.Go = [this](const std::string& caption) {
    addProgress_ = std::make_unique<ProgressWindow>();
    addProgress_->Go(FromUtf8(caption));
  };
  steps.addProgress.MaxProgress = [this](int percent) {
    if (addProgress_) addProgress_->setMaxProgress(percent);
  };
  steps.addProgress.Close = [this] { addProgress_.reset(); };

  const MainOutcome outcome = RunMainSteps(*app_, options.commandLine, instanceLock_, steps);
  addProgress_.reset();
  if (outcome != MainOutcome::ShowMainWindow) return false;

  MainWindowServices services = options.services;
  if (!services.decoder) services.decoder = &decoder_;
  window_ = std::make_unique<MainWindow>(*app_, std::move(services));
  window_->show();
  return true;
}

int RunWindowProgram(int argc, char** argv, const EditionProfile& edition) {
  QApplication application(argc, argv);
  QtHost host;
  WindowProgramOptions options = WindowProgramOptions::FromEnvironment();
  options.commandLine = JoinCommandLine(argc, argv);
  WindowProgram program(host, edition);
  if (!program.Start(options)) return 0;
  return QApplication::exec();
}

}  // namespace tw::ui
