#pragma once
// The window programs' way to run again as administrator when the game folder may not be written:
// the same program with the same arguments, started through the system's elevation prompt.

namespace tw::ui {

// Starts this program again elevated with the arguments it was given (without the program
// itself); true when it was started. The caller then ends this one.
bool restartThisProgramElevated();

}  // namespace tw::ui
