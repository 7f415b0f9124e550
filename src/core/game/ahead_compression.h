#pragma once
// AheadCompression: the script entries of an installation that go into compressed entries of
// archives already open, compressed while the entries before them are written (plain entries
// are copied from file to file meanwhile, and two compressed entries share the cores). Each is
// still written in its turn, with the block it would have been given then.
#include <cstddef>
#include <vector>

#include "core/program/app.h"
#include "packages/script_entry.h"

namespace tw {

class AheadCompression {
 public:
  // The entries of script that writable allows and that compressesAhead (script_ops.h) takes;
  // the first two start compressing at once.
  AheadCompression(App& app, const ScriptCollection& script, const std::vector<bool>& writable,
                   DataCollectionRef data);
  // Before script entry i is written: starts compressing the next of those entries, i itself
  // included, while fewer than two blocks are held.
  void before(size_t i);

 private:
  App& app_;
  const ScriptCollection& script_;
  DataCollectionRef data_;
  std::vector<size_t> entries_;
  size_t next_ = 0;
};

}  // namespace tw
