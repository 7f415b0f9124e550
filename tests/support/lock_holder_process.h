#pragma once
// Another process that holds a game folder's lock, started by fork(): it runs under a program
// name of the test's choosing (the name the system shows for it) and with a runtime folder of its
// own, as a second session or user would, and holds the lock until the object goes. POSIX only;
// on Windows a test holds the lock in its own process and lets the program under test meet it.
#ifndef _WIN32
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/game_folder_lock.h"

namespace tw::test {

class LockHolderProcess {
 public:
  LockHolderProcess(const std::filesystem::path& gameFolder, const std::string& programName,
                    const std::filesystem::path& runtimeFolder) {
    int ready[2];
    int stop[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(stop) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      std::filesystem::create_directories(runtimeFolder);
      ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
      ::prctl(PR_SET_NAME, programName.c_str(), 0, 0, 0);
      auto lock = acquireGameFolderLock(gameFolder);
      const char held = lock ? '1' : '0';
      (void)!::write(ready[1], &held, 1);
      char byte;
      (void)!::read(stop[0], &byte, 1);  // until the test closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    char held = '0';
    if (pid_ > 0 && ::read(ready[0], &held, 1) == 1) holding_ = held == '1';
    ::close(ready[0]);
  }
  ~LockHolderProcess() {
    if (stop_ >= 0) ::close(stop_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  LockHolderProcess(const LockHolderProcess&) = delete;
  LockHolderProcess& operator=(const LockHolderProcess&) = delete;

  bool holding() const { return holding_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  bool holding_ = false;
};

}  // namespace tw::test
#endif
