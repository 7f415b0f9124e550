#pragma once
// Choosing the game's folder by hand, as the "game not found" window and the options' game list
// do it: the folder dialog, then the folder is taken only when it holds this edition's program
// file and can be written to (a refused folder is explained in a message).
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/program/app.h"

class QWidget;

namespace tw::ui {

// Asks the user for a folder; nullopt when cancelled. Default: the system's folder dialog.
using FolderChooser =
    std::function<std::optional<std::filesystem::path>(QWidget* owner, const QString& title)>;

// The system's folder dialog.
FolderChooser systemFolderChooser();

// Asks with chooseFolder (the system's dialog when empty) and checks the folder; the folder
// when it holds the game, nullopt when cancelled or refused (the refusal has been shown).
// Nothing is remembered here.
std::optional<std::filesystem::path> chooseCheckedGameFolder(App& app,
                                                             const FolderChooser& chooseFolder,
                                                             QWidget* owner);

}  // namespace tw::ui
