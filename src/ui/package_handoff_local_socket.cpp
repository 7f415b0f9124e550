#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "platform/instance_lock.h"
#include "ui/package_handoff.h"
#include "ui/ui_text.h"

// The channel as a local socket (QLocalServer): a socket file in the user's runtime folder.
namespace tw::ui {

namespace {

constexpr int kConnectMilliseconds = 2000;

}  // namespace

std::string packageHandoffChannel(std::string_view editionName) {
  std::filesystem::path socket = instanceLockPath(editionName);
  socket.replace_extension(".socket");
  return socket.string();
}

bool handPackageToOpenWindow(const std::string& channel, const std::filesystem::path& package) {
  QLocalSocket socket;
  socket.connectToServer(fromUtf8(channel), QIODevice::WriteOnly);
  if (!socket.waitForConnected(kConnectMilliseconds)) return false;
  std::error_code ec;
  const std::string path = std::filesystem::absolute(package, ec).string() + '\n';
  if (ec || path.size() > kHandoffMaxBytes) return false;
  socket.write(path.data(), static_cast<qint64>(path.size()));
  // The bytes are in the system's buffer once written; the window reads them from its event loop.
  const bool written =
      socket.waitForBytesWritten(kConnectMilliseconds) || socket.bytesToWrite() == 0;
  socket.disconnectFromServer();
  return written;
}

struct PackageHandoffServer::Channel {
  QLocalServer server;
};

PackageHandoffServer::PackageHandoffServer(const std::string& channel, Received received)
    : channel_(std::make_unique<Channel>()) {
  QLocalServer& server = channel_->server;
  // Only the user's own programs may hand over a file.
  server.setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left by a window program that crashed; the single-instance lock, held by this
  // program, says no other window listens on it.
  QLocalServer::removeServer(fromUtf8(channel));
  if (!server.listen(fromUtf8(channel))) return;
  connect(&server, &QLocalServer::newConnection, this, [this, received = std::move(received)] {
    while (QLocalSocket* peer = channel_->server.nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      auto take = [this, peer, buffer, received] {
        buffer->append(peer->readAll());
        if (buffer->size() > static_cast<qsizetype>(kHandoffMaxBytes)) {
          peer->abort();
          return;
        }
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0) return;
        const std::filesystem::path path(
            std::string(buffer->constData(), static_cast<size_t>(end)));
        buffer->clear();
        peer->disconnectFromServer();
        QTimer::singleShot(0, this, [received, path] { received(path); });
      };
      connect(peer, &QLocalSocket::readyRead, peer, take);
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      if (peer->bytesAvailable() > 0) take();
    }
  });
}

PackageHandoffServer::~PackageHandoffServer() = default;

bool PackageHandoffServer::listening() const {
  return channel_->server.isListening();
}

}  // namespace tw::ui
