#pragma once
// "Open with" while a window program of the same edition is open: the second start hands the
// package's path to the first, which adds it as its Add button does and shows it in its list; the
// second then ends. The channel is named per user and edition: a local socket in the user's
// runtime folder beside the single-instance lock (POSIX), a pipe named after that lock's path,
// which lies in the user's own temporary folder (Windows). A sandbox with a runtime folder of its
// own therefore never meets another's window.
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tw::ui {

std::string packageHandoffChannel(std::string_view editionName);

// True when a window program listening on channel took the path (made absolute first: the
// window runs in another working folder). False when none listens; the caller adds it itself.
bool handPackageToOpenWindow(const std::string& channel, const std::filesystem::path& package);

// The window program's end: every path handed over is given to received, on the window's thread,
// from the event loop (never inside the call that handed it over).
class PackageHandoffServer : public QObject {
 public:
  using Received = std::function<void(const std::filesystem::path&)>;
  PackageHandoffServer(const std::string& channel, Received received);
  ~PackageHandoffServer() override;

  // False when the channel could not be opened (the window works on without it).
  bool listening() const;

 private:
  struct Channel;
  std::unique_ptr<Channel> channel_;
};

// The longest path a handed-over message may carry; longer ones are dropped.
inline constexpr size_t kHandoffMaxBytes = size_t{32} * 1024;

}  // namespace tw::ui
