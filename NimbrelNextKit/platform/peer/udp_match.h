// A co-op match over plain UDP: one datagram per message, sent to a fixed list of peers given
// as "host:port". Only datagrams from those peers are delivered; the session decides whether
// their bytes are a state packet. Lives on, and delivers on, the thread that created it.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUdpSocket>
#include <memory>
#include <optional>
#include <vector>

#include "core/peer/match.h"

namespace nimbrel {

struct UdpEndpoint {
  QHostAddress address;
  quint16 port = 0;
};

// "127.0.0.1:4000", "[::1]:4000" or "name:4000" (names are resolved once, here). With
// allowAnyPort, port 0 is accepted (for binding: the system picks a free port).
std::optional<UdpEndpoint> parseUdpEndpoint(const QString& hostPort, QString* error,
                                            bool allowAnyPort = false);

class UdpMatch final : public QObject, public Match {
  Q_OBJECT

 public:
  // Binds a socket to `localHostPort`; nothing on failure, with the reason in `error`.
  static std::shared_ptr<UdpMatch> bind(const QString& localHostPort, QString* error = nullptr);
  ~UdpMatch() override;

  // Replaces the peer list. On any bad entry the list is left unchanged and false is returned.
  bool setPeers(const QStringList& peers, QString* error = nullptr);
  quint16 localPort() const { return socket_.localPort(); }
  QHostAddress localAddress() const { return socket_.localAddress(); }

  std::size_t playerCount() const override { return peers_.size(); }
  bool sendToAllUnreliable(std::span<const std::uint8_t> data) override;
  void setDataHandler(DataHandler handler) override { handler_ = std::move(handler); }

 private:
  UdpMatch() = default;
  void readPending();
  bool isPeer(const QHostAddress& address, quint16 port) const;

  QUdpSocket socket_;
  std::vector<UdpEndpoint> peers_;
  DataHandler handler_;
};

}  // namespace nimbrel
