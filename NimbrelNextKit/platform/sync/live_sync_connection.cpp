/*
 * Runs one TCP connection from socket signals to decoded blueprints, and ends it exactly once.
 * Every ending goes through finish(), which drops the link at once, or close(), which lets queued
 * bytes out; both set closed_ first, and later events then do nothing. The role decides which of
 * the two timers runs.
 */
#include "platform/sync/live_sync_connection.h"

#include <vector>

#include "core/sync/live_sync_frame.h"

namespace nimbrel {

LiveSyncConnection::LiveSyncConnection(QTcpSocket* socket, Role role, QString peerName,
                                       std::chrono::milliseconds idleLimit, QObject* parent)
    : QObject(parent), socket_(socket), role_(role), peerName_(std::move(peerName)) {
  // QTcpServer owns the sockets it accepts; taking over the parent keeps this one alive when the
  // server is deleted.
  socket_->setParent(this);
  connect(socket_, &QTcpSocket::readyRead, this, &LiveSyncConnection::readPending);
  connect(socket_, &QTcpSocket::connected, this, &LiveSyncConnection::connected);
  connect(socket_, &QTcpSocket::disconnected, this,
          [this] { finish(QStringLiteral("the peer closed the connection")); });
  connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) {
      finish(QStringLiteral("the peer closed the connection"));
    } else {
      finish(socket_->errorString());
    }
  });
  if (role_ == Role::accepted) {
    idle_.setSingleShot(true);
    idle_.setInterval(idleLimit);
    connect(&idle_, &QTimer::timeout, this, [this] { finish(QStringLiteral("idle for too long")); });
    // Started here and not at the first byte, so a peer that never sends anything is closed too.
    idle_.start();
  } else {
    // Half the limit leaves room for a late beat: with a limit of 30 s, one goes out every 15 s.
    heartbeat_.setInterval(idleLimit / 2);
    connect(&heartbeat_, &QTimer::timeout, this, [this] {
      if (isOpen()) socket_->write("\n", 1);
    });
    heartbeat_.start();
  }
}

LiveSyncConnection::~LiveSyncConnection() {
  // The socket is deleted as a child after the members are gone, and its last signals must not
  // reach them.
  socket_->disconnect(this);
}

bool LiveSyncConnection::send(std::span<const std::uint8_t> frame) {
  if (closed_) return false;
  // Exactly 1048576 bytes may wait: with 1048000 queued, a frame of 576 bytes passes and one of
  // 577 closes the connection.
  if (socket_->bytesToWrite() + static_cast<qint64>(frame.size()) > kMaxUnsentBytes) {
    finish(QStringLiteral("the peer stopped reading"));
    return false;
  }
  socket_->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
  return true;
}

void LiveSyncConnection::close() {
  if (closed_) return;
  // Set before disconnecting, because the socket's disconnected signal would otherwise reach
  // finish() and report a lost peer.
  closed_ = true;
  idle_.stop();
  heartbeat_.stop();
  // What was already sent still goes out, then the connection ends in order.
  socket_->disconnectFromHost();
  emit closed(QString());
}

void LiveSyncConnection::readPending() {
  if (closed_) return;
  if (role_ == Role::accepted) idle_.start();
  std::vector<Nimbrel3DBlueprint> received;
  char chunk[65536];
  bool flooded = false;
  while (!flooded && socket_->bytesAvailable() > 0) {
    const qint64 n = socket_->read(chunk, sizeof chunk);
    if (n <= 0) break;
    flooded = !frames_.append({reinterpret_cast<const std::uint8_t*>(chunk), static_cast<std::size_t>(n)},
                              [&](std::span<const std::uint8_t> line) {
                                if (auto blueprint = decodeLiveSyncFrame(line))
                                  received.push_back(std::move(*blueprint));
                              });
  }
  // Handed on after reading: a receiver may close this connection (or every connection).
  for (const auto& blueprint : received) {
    if (closed_) break;
    emit blueprintReceived(blueprint);
  }
  // Frames decoded before the flood have been delivered by now; finish() does nothing if a
  // receiver closed the connection meanwhile.
  if (flooded) finish(QStringLiteral("too many overlong lines"));
}

void LiveSyncConnection::finish(const QString& reason) {
  if (closed_) return;
  closed_ = true;
  idle_.stop();
  heartbeat_.stop();
  // abort() can emit disconnected at once, which calls finish() again; closed_ stops that second
  // round.
  socket_->abort();
  emit closed(reason);
}

}  // namespace nimbrel
