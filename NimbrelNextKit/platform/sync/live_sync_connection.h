// One live-sync TCP connection, accepted by a host or opened to one: splits what arrives into
// frames, decodes them, and sends frames out. It closes itself when the peer goes, when the peer
// floods it with overlong lines, when the peer stops reading what is sent, and (for connections
// a host accepted) when the peer has sent nothing for the idle limit. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <span>

#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/sync/line_frame_buffer.h"

namespace nimbrel {

class LiveSyncConnection final : public QObject {
  Q_OBJECT

 public:
  // Unsent bytes one connection may hold; a peer that lets more pile up is not reading.
  static constexpr qint64 kMaxUnsentBytes = 1 << 20;

  enum class Role { accepted, opened };

  // Takes `socket` (connected, or connecting for an opened one). For an accepted connection,
  // `idleLimit` is how long the peer may stay silent; an opened connection sends an empty line
  // at half that interval so that the host it joined keeps it.
  LiveSyncConnection(QTcpSocket* socket, Role role, QString peerName, std::chrono::milliseconds idleLimit,
                     QObject* parent = nullptr);
  ~LiveSyncConnection() override;

  // Queues one frame; false (and the connection closes) when the peer has stopped reading.
  bool send(std::span<const std::uint8_t> frame);
  // Ends the connection in order once what was sent has gone out.
  void close();
  qint64 unsentBytes() const { return socket_->bytesToWrite(); }

  bool isOpen() const { return !closed_ && socket_->state() == QAbstractSocket::ConnectedState; }
  bool isClosed() const { return closed_; }
  Role role() const { return role_; }
  const QString& peerName() const { return peerName_; }
  std::size_t bufferedBytes() const { return frames_.pendingBytes(); }
  QTcpSocket* socket() const { return socket_; }

 signals:
  void connected();
  void blueprintReceived(const nimbrel::Nimbrel3DBlueprint& blueprint);
  // Emitted once; `reason` is empty when it was closed on purpose.
  void closed(const QString& reason);

 private:
  void readPending();
  void finish(const QString& reason);

  QTcpSocket* socket_;
  Role role_;
  QString peerName_;
  LineFrameBuffer frames_;
  QTimer idle_;       // accepted: closes a silent connection
  QTimer heartbeat_;  // opened: keeps the connection alive at the host
  bool closed_ = false;
};

}  // namespace nimbrel
