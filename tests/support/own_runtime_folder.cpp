// Linked into every test program (tw_add_test): the program gets a runtime folder of its own
// before its first test, removed when it ends. The editions' single-instance locks and the game
// folders' locks live in the runtime folder ($XDG_RUNTIME_DIR; on Windows the temporary folder),
// which is shared by everything the user runs: a window program open on this machine, or another
// test program running beside this one, would otherwise hold a lock a test means to take. The
// programs a test starts inherit the folder, so they still meet the test's own locks.
#include <filesystem>

#include "support/environment.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

class OwnRuntimeFolder {
 public:
  OwnRuntimeFolder() {
    std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_all);
    const std::string path = folder_.path().string();
#ifdef _WIN32
    setEnv("TMP", path.c_str());
    setEnv("TEMP", path.c_str());
#else
    setEnv("XDG_RUNTIME_DIR", path.c_str());
#endif
  }

 private:
  TempDir folder_;
};

[[maybe_unused]] const OwnRuntimeFolder kOwnRuntimeFolder;

}  // namespace
}  // namespace tw::test
