// main() of turfwright_fifa and turfwright_tcm: the target defines which edition this is.
#include "core/program/built_edition.h"
#include "ui/window_program.h"

int main(int argc, char** argv) {
  return tw::ui::runWindowProgram(argc, argv, tw::BuiltEdition);
}
