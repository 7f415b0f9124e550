#include <windows.h>

#include <QTimer>
#include <QWinEventNotifier>
#include <string>

#include "platform/instance_lock.h"
#include "platform/win32_text.h"
#include "ui/package_handoff.h"

// The channel as a named pipe, watched through an event the system signals when a program has
// connected (the Qt built for Windows here carries no network module, so no QLocalServer).
namespace tw::ui {

namespace {

constexpr DWORD kConnectMilliseconds = 2000;

std::wstring pipePath(const std::string& channel) {
  return L"\\\\.\\pipe\\" + win32::wideFromUtf8(channel);
}

}  // namespace

std::string packageHandoffChannel(std::string_view editionName) {
  // Pipe names are seen by every session: the name carries the path of the user's own lock file
  // (in the user's temporary folder), as a hash.
  std::wstring lock = instanceLockPath(editionName).wstring();
  CharLowerBuffW(lock.data(), static_cast<DWORD>(lock.size()));
  unsigned long long hash = 14695981039346656037ull;  // FNV-1a
  for (wchar_t c : lock) {
    hash ^= static_cast<unsigned long long>(c);
    hash *= 1099511628211ull;
  }
  char hex[17];
  snprintf(hex, sizeof(hex), "%016llx", hash);
  return "turfwright-" + std::string(editionName) + "-" + hex;
}

bool handPackageToOpenWindow(const std::string& channel, const std::filesystem::path& package) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(package, ec);
  if (ec) return false;
  const std::string message = win32::utf8FromWide(absolute.wstring()) + '\n';
  if (message.size() > kHandoffMaxBytes) return false;
  const std::wstring path = pipePath(channel);
  HANDLE pipe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY &&
      WaitNamedPipeW(path.c_str(), kConnectMilliseconds))
    pipe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr) &&
      written == message.size();
  CloseHandle(pipe);
  return ok;
}

struct PackageHandoffServer::Channel {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE connected = nullptr;  // signalled when a program has connected
  OVERLAPPED overlapped{};
  std::unique_ptr<QWinEventNotifier> notifier;

  // Waits for the next program; false when the pipe broke.
  bool listen() {
    ResetEvent(connected);
    overlapped = OVERLAPPED{};
    overlapped.hEvent = connected;
    if (ConnectNamedPipe(pipe, &overlapped)) {
      SetEvent(connected);
      return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) SetEvent(connected);
    return error == ERROR_IO_PENDING || error == ERROR_PIPE_CONNECTED;
  }

  // The message of the program connected now; empty when it sent none or too much.
  std::string read() {
    std::string message;
    char buffer[4096];
    for (;;) {
      OVERLAPPED at{};
      at.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      DWORD got = 0;
      BOOL done = ReadFile(pipe, buffer, sizeof(buffer), &got, &at);
      if (!done && GetLastError() == ERROR_IO_PENDING) {
        // The sender writes its one line right after connecting; it is not waited for longer.
        if (WaitForSingleObject(at.hEvent, kConnectMilliseconds) != WAIT_OBJECT_0) CancelIo(pipe);
        done = GetOverlappedResult(pipe, &at, &got, TRUE);
      }
      CloseHandle(at.hEvent);
      if (!done || got == 0) break;
      message.append(buffer, got);
      if (message.size() > kHandoffMaxBytes) return {};
      if (message.find('\n') != std::string::npos) break;
    }
    const size_t end = message.find('\n');
    return end == std::string::npos ? std::string() : message.substr(0, end);
  }

  ~Channel() {
    notifier.reset();
    if (pipe != INVALID_HANDLE_VALUE) {
      CancelIo(pipe);
      CloseHandle(pipe);
    }
    if (connected) CloseHandle(connected);
  }
};

PackageHandoffServer::PackageHandoffServer(const std::string& channel, Received received)
    : channel_(std::make_unique<Channel>()) {
  Channel& c = *channel_;
  // One instance, the first of its name (a program of another user cannot have made it first
  // and listen in our place); only this computer's programs may connect. The default security
  // lets only this user (and the system) connect.
  c.pipe =
      CreateNamedPipeW(pipePath(channel).c_str(),
                       PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                       static_cast<DWORD>(kHandoffMaxBytes), 0, nullptr);
  if (c.pipe == INVALID_HANDLE_VALUE) return;
  c.connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!c.connected || !c.listen()) {
    CloseHandle(c.pipe);
    c.pipe = INVALID_HANDLE_VALUE;
    return;
  }
  c.notifier = std::make_unique<QWinEventNotifier>(c.connected);
  connect(c.notifier.get(), &QWinEventNotifier::activated, this, [this, received] {
    Channel& ch = *channel_;
    const std::string message = ch.read();
    DisconnectNamedPipe(ch.pipe);
    if (!ch.listen()) ch.notifier->setEnabled(false);
    if (message.empty()) return;
    const std::filesystem::path path(win32::wideFromUtf8(message));
    QTimer::singleShot(0, this, [received, path] { received(path); });
  });
}

PackageHandoffServer::~PackageHandoffServer() = default;

bool PackageHandoffServer::listening() const {
  return channel_->pipe != INVALID_HANDLE_VALUE;
}

}  // namespace tw::ui
