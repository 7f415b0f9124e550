#pragma once
// The step that comes before the first change to the game, in every program that changes it (the
// window program's start-up, install, switch, uninstall): it makes sure the program knows what is
// installed and has the package of the game's own stadium, and, where the caller asks for it,
// installs that package when nothing is current. It runs after the checks that refuse a command
// (the game is running, its folders cannot be written), never before, and changes nothing when it
// refuses:
// - the settings cannot be read: what is current is unknown ("ERR_READFILE" with the store);
// - the stored H1/H2 name a stadium whose package the library holds but cannot read (or a
//   library file that cannot be read at all may be it): that stadium is installed, not nothing
//   ("ERR_CURRENTUNREADABLE" with the file and the reason);
// - the library has no base package, nothing is current and no backup exists (the game holds its
//   own content), and a database of the game cannot be read ("ERR_NOALPI" naming it). Otherwise
//   the base package is made from the game then (base_package.h).
#include "core/program/app.h"

namespace tw {

enum class BaseInstall {
  WhenNothingCurrent,  // the base package is installed when nothing is current (the window)
  Never,               // only checked and made: the command itself changes the game next
};

enum class BaseStep {
  Ready,    // the command may go on
  Refused,  // the reason has been shown; nothing was changed
  NoSpace,  // the base package's installation needs space a disk lacks ("ERR_NOSPACE" shown)
  Failed,   // the base package's installation stopped (reported where it failed)
};

// app.library must hold the scanned library (ScanLibrary).
BaseStep prepareBasePackage(App& app, BaseInstall install);

}  // namespace tw
