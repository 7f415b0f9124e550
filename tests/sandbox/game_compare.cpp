// tw_game_compare: tells whether a game folder holds, byte for byte, what one of the reference
// folders holds: every archive entry's content, loose files, the FAT index and the databases.
// Used by scripts/fault-sweep after each cut and recovery of the command-line program.
//
//   tw_game_compare GAME REFERENCE...
//
// Exit 0 when GAME equals a reference (its name is printed; "(stray bytes)" when an archive
// keeps unreferenced bytes of an entry's old place that could not be zeroed), 1 when it equals
// none (the differences from the closest are printed), 2 on bad usage.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sandbox/game_snapshot.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: tw_game_compare GAME REFERENCE...\n";
    return 2;
  }
  try {
    const tw::GameSnapshot actual = tw::snapshotGame(argv[1]);
    std::vector<std::string> closest;
    std::string closestName;
    for (int i = 2; i < argc; ++i) {
      auto diff = tw::diffSnapshots(tw::snapshotGame(argv[i]), actual);
      const size_t all = diff.size();
      std::erase_if(diff, [](const std::string& line) {
        return line.find(": non-zero byte at ") != std::string::npos;
      });
      if (diff.empty()) {
        std::cout << argv[i] << (all > 0 ? " (stray bytes)" : "") << '\n';
        return 0;
      }
      if (closestName.empty() || diff.size() < closest.size()) {
        closest = diff;
        closestName = argv[i];
      }
    }
    std::cout << "differs; closest: " << closestName << '\n';
    for (size_t i = 0; i < closest.size() && i < 10; ++i) std::cout << "  " << closest[i] << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tw_game_compare: " << e.what() << '\n';
    return 1;
  }
}
