// The main window's library commands beyond the single add: adding several files, folders and
// archives at once, moving a package to the trash, and the search field above the list.
#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <functional>
#include <string>

#include "core/library/add_set.h"
#include "core/library/remove_package.h"
#include "platform/path_text.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "ui/stadium_list.h"
#include "ui/ui_text.h"

namespace tw::ui {

namespace {

// One key on one widget does one thing, before the widget itself sees the key (a shortcut would
// need the window to be the active one).
class KeyAction : public QObject {
 public:
  // The filter is parented to the widget it watches and so dies with it; that is why callers can
  // write a bare new and keep no pointer.
  KeyAction(QWidget* widget, int key, std::function<void()> action)
      : QObject(widget), key_(key), action_(std::move(action)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* press = static_cast<QKeyEvent*>(event);
      // Only the bare key matches: Shift+Delete, or a Delete from the numeric keypad, which
      // carries its own modifier, goes on to the widget. Returning true ends the event here.
      if (press->key() == key_ && press->modifiers() == Qt::NoModifier) {
        action_();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  int key_;
  std::function<void()> action_;
};

}  // namespace

// The stadium list must exist before this runs, as a key filter and a menu handler are attached to
// it.
void MainWindow::setUpLibraryControls() {
  const Twips& t = twips_;
  // Beside the list's heading, as wide as the right half of the list.
  txtFilter_ = new QLineEdit(this);
  txtFilter_->setGeometry(t.rect(2940, 3195, 2775, 300));
  txtFilter_->setClearButtonEnabled(true);
  connect(txtFilter_, &QLineEdit::textChanged, this, [this] { RefreshStadiumList(); });
  auto* find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, this, [this] {
    txtFilter_->setFocus();
    txtFilter_->selectAll();
  });
  // Clearing a field that holds text emits textChanged, which refills the list, so no refresh is
  // needed here.
  new KeyAction(txtFilter_, Qt::Key_Escape, [this] { txtFilter_->clear(); });
  new KeyAction(sl_, Qt::Key_Delete, [this] { removeSelected(); });
  sl_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sl_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (busy_ || !sl_->Selected()) return;
    QMenu menu(this);
    QAction* trash = menu.addAction(msg(app_, "MAIN_REMOVE_PKG"));
    // exec returns null when the menu is dismissed, which never equals trash. removeSelected
    // checks busy_ and the selection again after the menu's own event loop.
    if (menu.exec(sl_->mapToGlobal(at)) == trash) removeSelected();
  });
  if (!services_.moveToTrash) {
    services_.moveToTrash = [](const std::filesystem::path& file) {
      return QFile::moveToTrash(QString::fromStdU16String(file.u16string()));
    };
  }
  txtFilter_->setPlaceholderText(msg(app_, "MAIN_FILTER_HINT"));
}

void MainWindow::addPackageFiles(const std::vector<std::filesystem::path>& files) {
  if (busy_ || files.empty()) return;
  // A lone package leaves before busy_ is set, so addPackageFile starts with the window still
  // idle.
  if (files.size() == 1 && namesPackageFile(files.front())) {
    addPackageFile(files.front());
    return;
  }
  busy_ = true;
  ProgressWindow progress(this, twips_);
  progress.go(msg(app_, "PROGRESS_INSTALLING", {app_.language.AppTitle}));
  AddSetOptions options;
  options.random = services_.random;
  // Runs between packages: 3 of 8 gives 37, and an empty set gives 100 instead of dividing by
  // zero. Pumping events lets user input in, and busy_ turns away a second add or removal.
  options.progress = [&](size_t done, size_t total) {
    progress.setMaxProgress(total ? static_cast<int>(done * 100 / total) : 100);
    app_.messenger().pumpEvents();
  };
  const AddSetReport report = addPackageSet(app_, files, options);
  progress.hide();
  showAddSetReport(app_, report);
  // The library is read again whatever the report says, and busy_ falls only once the list shows
  // the new state.
  ScanLibrary(app_, services_.decoder);
  RefreshStadiumList();
  busy_ = false;
}

void MainWindow::removeSelected() {
  if (busy_) return;
  const StadiumEntryRef selected = sl_->Selected();
  if (!selected) return;
  // Anything but a clear Yes leaves the file alone; the question comes before busy_ is set, so the
  // early returns have nothing to undo.
  if (app_.messenger().show(Icon::Question, Buttons::YesNoDefaultNo, "REMOVE_ASK",
                            {selected->Name}) != Answer::Yes)
    return;
  busy_ = true;
  // removeFromLibrary decides what to remove and calls back for the move itself; a false from
  // moveToTrash becomes an Error it can report.
  const RemoveOutcome removed =
      removeFromLibrary(app_, *selected, [this](const std::filesystem::path& file) -> Status {
        if (services_.moveToTrash(file)) return {};
        return Error{"trash", file, 0};
      });
  if (removed.result != RemoveResult::Removed)
    app_.host().message(Icon::Exclamation, Buttons::Ok, app_.messenger().title(), removed.text);
  ScanLibrary(app_, services_.decoder);
  RefreshStadiumList();
  busy_ = false;
}

}  // namespace tw::ui
