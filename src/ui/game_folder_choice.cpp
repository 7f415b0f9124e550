/*
 * Asks for a folder and lets it through only when checkChosenGameFolder reports Found. Cancelling
 * and refusal both return nullopt, so a caller cannot tell them apart.
 */
#include "ui/game_folder_choice.h"

#include <QFileDialog>

#include "core/state/game_location.h"
#include "platform/game_discovery.h"
#include "ui/ui_text.h"

namespace tw::ui {

FolderChooser systemFolderChooser() {
  return [](QWidget* owner, const QString& title) -> std::optional<std::filesystem::path> {
    const QString dir = QFileDialog::getExistingDirectory(owner, title);
    if (dir.isEmpty()) return std::nullopt;
    return std::filesystem::path(dir.toStdU16String());
  };
}

std::optional<std::filesystem::path> chooseCheckedGameFolder(App& app,
                                                             const FolderChooser& chooseFolder,
                                                             QWidget* owner) {
  // One arm is a reference and the other a new object, so the result is a temporary that lives as
  // long as the reference.
  const FolderChooser& ask = chooseFolder ? chooseFolder : systemFolderChooser();
  const std::optional<std::filesystem::path> folder =
      ask(owner, msg(app, "NOTFOUND_DIALOG", {app.language.GameTitle}));
  if (!folder) return std::nullopt;
  std::error_code ec;
  // Removes "." and ".." steps, so /games/a/../b is checked and returned as /games/b. If absolute
  // fails, the folder is used as it was given.
  const std::filesystem::path absolute = std::filesystem::absolute(*folder, ec).lexically_normal();
  const std::filesystem::path dir = ec ? *folder : absolute;
  const SearchOutcome outcome = checkChosenGameFolder(dir, std::string(app.edition().GameExeName));
  if (outcome != SearchOutcome::Found) {
    const MessageText refusal = chosenFolderRefusal(app, dir, outcome);
    app.messenger().show(Icon::Exclamation, Buttons::Ok, refusal.key, refusal.args);
    return std::nullopt;
  }
  return dir;
}

}  // namespace tw::ui
