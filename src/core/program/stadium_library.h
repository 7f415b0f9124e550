#pragma once
// The stadium library as the program holds it: the packages of the library folder read by the
// last scan (library.h), and which of them is in the game now.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tw {

class CStadiumEntry;  // packages/stadium_entry.h

// A library file the scan left out, and why (shown by the command line, listed by `list --json`).
struct SkippedPackage {
  std::filesystem::path file;
  std::string reason;
};

struct StadiumLibrary {
  std::vector<std::shared_ptr<CStadiumEntry>> Stadiums;  // sorted by name
  std::shared_ptr<CStadiumEntry> CurrentStadium;         // one of Stadiums, or null
  std::vector<SkippedPackage> skippedPackages;           // what the last scan left out

  // The record with the identity d1:d2, or null.
  std::shared_ptr<CStadiumEntry> find(int32_t d1, int32_t d2) const;
  // The first entry whose UniqueD1 is 0 (the game's own stadium), or null.
  std::shared_ptr<CStadiumEntry> basePackage() const;
};

}  // namespace tw
