#pragma once
// Package records built by code for the tests of the core, and written with the package writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "packages/pkg_writer.h"
#include "packages/stadium_entry.h"
#include "sandbox/sandbox_game.h"

namespace tw::test {

// Builds a package record: each file is (archive or "", name, content, fsh); identical contents
// share one data entry.
struct PackageFile {
  std::string big;
  std::string name;
  Bytes content;
  bool fsh = false;
  int32_t replaceIndex = -2;  // -2: the data entry of content; anything else is taken as given
};

inline StadiumEntryRef makePackage(const std::string& name, int32_t d1, int32_t d2,
                                   const std::vector<PackageFile>& files, int32_t reqVersion = 32) {
  auto e = std::make_shared<CStadiumEntry>();
  e->Name = name;
  e->Location = "Somewhere";
  e->Copyright = "(c) test";
  e->UniqueD1 = d1;
  e->UniqueD2 = d2;
  e->ReqVersion = reqVersion;
  e->HasExtended = true;
  e->Capacity = 30000 + d2;
  e->yearbuilt = 1900 + d2;
  e->HomeTeamId = 100 + d2;
  for (const auto& f : files) {
    int32_t index = -1;
    for (size_t k = 0; k < e->data->size(); ++k) {
      const auto held = (*e->data)[k]->view();
      if (held && held->size() == f.content.size() &&
          std::equal(f.content.begin(), f.content.end(), held->begin()))
        index = static_cast<int32_t>(k);
    }
    if (index < 0) {
      index = static_cast<int32_t>(e->data->size());
      e->data->push_back(std::make_shared<CBinaryData>(f.content));
    }
    auto s = std::make_shared<CScriptEntry>();
    s->FSHScript = f.fsh;
    s->BigFilename = f.big;
    s->Filename = f.name;
    if (f.fsh) s->FSHName = "pic";
    s->ReplaceIndex = f.replaceIndex == -2 ? index : f.replaceIndex;
    e->Script.push_back(s);
  }
  return e;
}

// Writes the package into the library (or anywhere).
inline void savePackageOrFail(const std::filesystem::path& file, const CStadiumEntry& record,
                              bool compressed = false) {
  ASSERT_TRUE(savePackage(file, record, compressed));
}

// The game's own stadium as the sandbox builder's databases hold it: UniqueD1 0, no script.
inline StadiumEntryRef sandboxBasePackage() {
  auto base = makePackage(std::string(kSandboxBaseName), 0, 7, {});
  base->Capacity = kSandboxBaseProperties.capacity;
  base->HomeTeamId = kSandboxBaseProperties.homeTeamId;
  base->yearbuilt = kSandboxBaseProperties.yearBuilt;
  return base;
}

}  // namespace tw::test
