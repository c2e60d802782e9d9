/*
 * Parses "host:port" text into endpoints and exchanges datagrams between one bound socket and the
 * peer list. bind() opens the socket and wires its readyRead signal to readPending(), which passes
 * on just the datagrams isPeer() accepts. Until setPeers() has succeeded the peer list is empty,
 * so arriving datagrams are dropped and sends reach nobody.
 */
#include "platform/peer/udp_match.h"

#include <QHostInfo>
#include <QNetworkDatagram>

namespace nimbrel {

namespace {

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

}  // namespace

std::optional<UdpEndpoint> parseUdpEndpoint(const QString& hostPort, QString* error, bool allowAnyPort) {
  const int colon = hostPort.lastIndexOf(QLatin1Char(':'));
  // Splitting at the last colon keeps those inside an IPv6 literal: "[::1]:4000" splits at index
  // 5. The test refuses both a missing colon (-1) and an empty host (0).
  if (colon <= 0) {
    setError(error, QStringLiteral("expected host:port, got \"%1\"").arg(hostPort));
    return std::nullopt;
  }
  QString host = hostPort.left(colon);
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    host = host.mid(1, host.size() - 2);
  bool ok = false;
  const uint port = hostPort.mid(colon + 1).toUInt(&ok, 10);
  // The range is checked before the cast to quint16, where 70000 would wrap to 4464.
  if (!ok || port > 65535 || (port == 0 && !allowAnyPort)) {
    setError(error, QStringLiteral("bad port in \"%1\"").arg(hostPort));
    return std::nullopt;
  }
  QHostAddress address;
  if (!address.setAddress(host)) {
    // Only a host that is not a literal address is looked up, and the lookup blocks the calling
    // thread.
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
      setError(error, QStringLiteral("cannot resolve host \"%1\"").arg(host));
      return std::nullopt;
    }
    address = info.addresses().constFirst();
  }
  return UdpEndpoint{address, static_cast<quint16>(port)};
}

std::shared_ptr<UdpMatch> UdpMatch::bind(const QString& localHostPort, QString* error) {
  const auto local = parseUdpEndpoint(localHostPort, error, /*allowAnyPort=*/true);
  if (!local) return nullptr;
  std::shared_ptr<UdpMatch> match(new UdpMatch());
  if (!match->socket_.bind(local->address, local->port)) {
    setError(error, QStringLiteral("cannot bind %1: %2").arg(localHostPort, match->socket_.errorString()));
    return nullptr;
  }
  connect(&match->socket_, &QUdpSocket::readyRead, match.get(), &UdpMatch::readPending);
  return match;
}

UdpMatch::~UdpMatch() {
  // Disconnected before closing, so no signal from the socket can reach readPending() during
  // destruction.
  socket_.disconnect(this);
  socket_.close();
}

bool UdpMatch::setPeers(const QStringList& peers, QString* error) {
  std::vector<UdpEndpoint> parsed;
  parsed.reserve(static_cast<std::size_t>(peers.size()));
  for (const QString& peer : peers) {
    auto endpoint = parseUdpEndpoint(peer, error);
    if (!endpoint) return false;
    parsed.push_back(*endpoint);
  }
  peers_ = std::move(parsed);
  return true;
}

bool UdpMatch::sendToAllUnreliable(std::span<const std::uint8_t> data) {
  bool allQueued = true;
  for (const auto& peer : peers_) {
    const qint64 written = socket_.writeDatagram(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<qint64>(data.size()), peer.address, peer.port);
    // One failed peer does not stop the sends to the others. True means the socket took each
    // datagram whole, not that it arrived; with no peers it is also true.
    allQueued = allQueued && written == static_cast<qint64>(data.size());
  }
  return allQueued;
}

bool UdpMatch::isPeer(const QHostAddress& address, quint16 port) const {
  for (const auto& peer : peers_) {
    if (peer.port == port && peer.address.isEqual(address, QHostAddress::TolerantConversion)) return true;
  }
  return false;
}

void UdpMatch::readPending() {
  while (socket_.hasPendingDatagrams()) {
    // Read each datagram whole: a longer one must reach the decoder at its real length rather
    // than cut down to something that looks like a packet.
    const QNetworkDatagram datagram = socket_.receiveDatagram();
    if (!datagram.isValid() ||
        !isPeer(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()))) {
      continue;
    }
    // Without a handler the datagram is already consumed and is not kept for a later one.
    if (!handler_) continue;
    // A copy, so the handler may replace itself (a session re-attaching) while it runs.
    const DataHandler handler = handler_;
    // Owns the memory the span points into, so the span is valid only during the handler call.
    const QByteArray bytes = datagram.data();
    handler(*this, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size())));
  }
}

}  // namespace nimbrel
