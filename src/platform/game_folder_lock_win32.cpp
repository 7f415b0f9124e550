#include <windows.h>

#include <cstring>
#include <string>

#include "platform/game_folder_lock.h"
#include "platform/win32_text.h"

namespace tw {

namespace {

// What the holder leaves in its shared section for those it refuses.
struct HolderRecord {
  DWORD processId;
  char program[128];  // UTF-8, ends with a zero byte
};

// "turfwright-game-<volume serial>-<file index>": the same whichever path (letter case, short
// name, junction) reached the folder. Empty when the folder cannot be opened.
std::wstring lockName(const std::filesystem::path& gameFolder) {
  if (gameFolder.empty()) return {};
  HANDLE h =
      CreateFileW(gameFolder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  const unsigned long long index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return L"turfwright-game-" + std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
         std::to_wstring(index);
}

constexpr const wchar_t* kNamespaces[] = {L"Global\\", L"Local\\"};

std::string ownProgramName() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return win32::utf8FromWide(std::filesystem::path(path).stem().wstring());
}

// The holder's record, in the first namespace where it may be created.
HANDLE writeHolderRecord(const std::wstring& name) {
  for (const wchar_t* space : kNamespaces) {
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(HolderRecord), (space + name).c_str());
    if (!section) continue;
    if (void* view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, sizeof(HolderRecord))) {
      HolderRecord record{};
      record.processId = GetCurrentProcessId();
      const std::string program = ownProgramName();
      std::memcpy(record.program, program.data(),
                  std::min(program.size(), sizeof(record.program) - 1));
      std::memcpy(view, &record, sizeof(record));
      UnmapViewOfFile(view);
    }
    return section;
  }
  return nullptr;
}

}  // namespace

GameFolderLockAttempt GameFolderLock::tryAcquire(const std::filesystem::path& gameFolder) {
  GameFolderLockAttempt attempt;
  const std::wstring name = lockName(gameFolder);
  if (name.empty()) return attempt;
  // A semaphore of one, not a mutex: a mutex taken twice by one thread is simply held twice,
  // while the lock must refuse its own process too. The semaphore goes away with its last handle,
  // and only a holder keeps one, so a holder that crashed leaves nothing behind.
  HANDLE semaphore = nullptr;
  for (const wchar_t* space : kNamespaces) {
    semaphore = CreateSemaphoreW(nullptr, 1, 1, (space + name).c_str());
    if (semaphore) break;
    // There already, made by another user: only a holder keeps it.
    if (GetLastError() == ERROR_ACCESS_DENIED) {
      attempt.held = true;
      return attempt;
    }
  }
  if (!semaphore) return attempt;
  if (WaitForSingleObject(semaphore, 0) != WAIT_OBJECT_0) {
    CloseHandle(semaphore);
    attempt.held = true;
    return attempt;
  }
  GameFolderLock lock;
  lock.semaphore_ = semaphore;
  lock.holderInfo_ = writeHolderRecord(name + L"-holder");
  lock.folder_ = gameFolder;
  attempt.lock = std::move(lock);
  return attempt;
}

void GameFolderLock::release() {
  if (holderInfo_) CloseHandle(static_cast<HANDLE>(holderInfo_));
  if (semaphore_) {
    ReleaseSemaphore(static_cast<HANDLE>(semaphore_), 1, nullptr);
    CloseHandle(static_cast<HANDLE>(semaphore_));
  }
  holderInfo_ = nullptr;
  semaphore_ = nullptr;
}

GameFolderLock::GameFolderLock(GameFolderLock&& other) noexcept
    : semaphore_(other.semaphore_),
      holderInfo_(other.holderInfo_),
      folder_(std::move(other.folder_)) {
  other.semaphore_ = nullptr;
  other.holderInfo_ = nullptr;
}

GameFolderLock& GameFolderLock::operator=(GameFolderLock&& other) noexcept {
  if (this != &other) {
    release();
    semaphore_ = other.semaphore_;
    holderInfo_ = other.holderInfo_;
    folder_ = std::move(other.folder_);
    other.semaphore_ = nullptr;
    other.holderInfo_ = nullptr;
  }
  return *this;
}

GameFolderLock::~GameFolderLock() {
  release();
}

std::optional<GameLockHolder> gameFolderLockHolder(const std::filesystem::path& gameFolder) {
  const std::wstring name = lockName(gameFolder);
  if (name.empty()) return std::nullopt;
  for (const wchar_t* space : kNamespaces) {
    HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, (space + name + L"-holder").c_str());
    if (!section) continue;
    HolderRecord record{};
    const void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(HolderRecord));
    if (view) {
      std::memcpy(&record, view, sizeof(record));
      UnmapViewOfFile(view);
    }
    CloseHandle(section);
    if (!view || record.processId == 0) continue;
    record.program[sizeof(record.program) - 1] = '\0';
    return GameLockHolder{static_cast<long long>(record.processId), record.program};
  }
  return std::nullopt;
}

}  // namespace tw
