#pragma once
// The lock of a game folder, held while a program changes that game (and for the whole life of a
// window program that has it open). It is met by every process that edits the folder, whatever
// its session, user or runtime folder, and it leaves no file anywhere: on POSIX systems an
// flock() on an open descriptor of the folder itself (anyone who can read the folder can take
// it); on Windows a system-wide named semaphore whose name comes from the folder's identity (the
// volume serial number and file index), in the Global\ namespace where it may be created, else
// in the session's. The system drops the lock when its holder ends, even when it crashes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct GameFolderLockAttempt;

class GameFolderLock {
 public:
  // Without waiting. Two tries in one process exclude each other as two processes do.
  static GameFolderLockAttempt tryAcquire(const std::filesystem::path& gameFolder);

  GameFolderLock(GameFolderLock&& other) noexcept;
  GameFolderLock& operator=(GameFolderLock&& other) noexcept;
  GameFolderLock(const GameFolderLock&) = delete;
  GameFolderLock& operator=(const GameFolderLock&) = delete;
  ~GameFolderLock();

  // The folder as it was given.
  const std::filesystem::path& folder() const { return folder_; }

 private:
  GameFolderLock() = default;
  void release();

#ifdef _WIN32
  void* semaphore_ = nullptr;
  void* holderInfo_ = nullptr;  // a section telling those refused who holds the lock
#else
  int fd_ = -1;
#endif
  std::filesystem::path folder_;
};

// What a try to take the lock gave: the lock, or why not.
struct GameFolderLockAttempt {
  std::optional<GameFolderLock> lock;
  bool held = false;  // another holder has it; otherwise the folder could not be opened
};

// nullopt when another holder has it or the folder cannot be opened.
std::optional<GameFolderLock> acquireGameFolderLock(const std::filesystem::path& gameFolder);

// Who holds a game folder's lock, as far as this process can see.
struct GameLockHolder {
  long long processId = 0;
  // The holder's program file name without folder and extension ("turfwright",
  // "turfwright_fifa"); empty when it could not be read.
  std::string program;

  enum class Kind { WindowProgram, CommandLine, Other };
  // By the program's name: the window programs are turfwright_<edition>, the command line is
  // turfwright.
  Kind kind() const;
};
std::optional<GameLockHolder> gameFolderLockHolder(const std::filesystem::path& gameFolder);

// The process holding the flock() of the file (device major:minor, inode) in the text of
// /proc/locks; nullopt when none is listed. Waiters ("->") are not holders.
std::optional<long long> flockHolderInProcLocks(std::string_view procLocks, unsigned deviceMajor,
                                                unsigned deviceMinor, unsigned long long inode);

}  // namespace tw
