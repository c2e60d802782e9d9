/*
 * Joins discovery and TCP connections into one object that hosts, browses, connects and
 * broadcasts, and reports its state through change signals. A host listens first and then
 * publishes the port it got; a client browses, resolves a name and opens a connection to the
 * answer. Accepted and opened connections share one list, one limit and one receive path, which
 * ends in the signal and the callback. Discovery is created on first need and may vanish while TCP
 * goes on.
 */
#include "platform/sync/nimbrel_bonjour_bridge.h"

#include <QTcpSocket>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <memory>

#include "core/sync/live_sync_frame.h"
#include "platform/sync/avahi_service_discovery.h"
#include "platform/sync/live_sync_connection.h"

namespace nimbrel {

NimbrelBonjourBridge::NimbrelBonjourBridge(QObject* parent)
    : QObject(parent), lastStatus_(LiveSyncStatus::kIdle) {}

NimbrelBonjourBridge::~NimbrelBonjourBridge() {
  // The connections are children, deleted after this object's members; their closed signal must
  // not reach connections_ by then.
  for (LiveSyncConnection* c : connections_) c->disconnect(this);
}

std::optional<Nimbrel3DBlueprint> NimbrelBonjourBridge::decodeFramedPacket(
    std::span<const std::uint8_t> data) {
  return decodeLiveSyncFrame(data);
}

// Hosting, browsing and connecting share the one discovery object. The signals are wired each time
// a new one is made, and after a loss the next call tries the daemon again.
bool NimbrelBonjourBridge::ensureDiscovery(QString* error) {
  if (discovery_) return true;
  discovery_ = AvahiServiceDiscovery::connect(error);
  if (!discovery_) return false;
  connect(discovery_.get(), &AvahiServiceDiscovery::published, this, [this](const QString& name) {
    // Avahi may have changed the name, so the status shows this one and not the label that was
    // asked for.
    advertisedName_ = name.toStdString();
    if (isHosting_) setStatus(LiveSyncStatus::hosting(advertisedName_));
  });
  connect(discovery_.get(), &AvahiServiceDiscovery::publishFailed, this,
          [this](const QString& reason) { setStatus(LiveSyncStatus::unavailable(reason.toStdString())); });
  connect(discovery_.get(), &AvahiServiceDiscovery::peersChanged, this, [this](const QStringList& names) {
    std::vector<BonjourPeerSummary> peers;
    // The service name serves as both id and name, so either can be given to connectToPeer().
    for (const QString& name : names) peers.push_back({name.toStdString(), name.toStdString()});
    setStatus(LiveSyncStatus::found(peers.size()));
    setPeers(std::move(peers));
  });
  connect(discovery_.get(), &AvahiServiceDiscovery::browseFailed, this, [this](const QString& reason) {
    setBrowsing(false);
    setStatus(LiveSyncStatus::unavailable(reason.toStdString()));
  });
  connect(discovery_.get(), &AvahiServiceDiscovery::resolved, this,
          [this](const QString& name, const QHostAddress& address, quint16 port) {
            connectToEndpoint(address, port, name.toStdString());
          });
  connect(discovery_.get(), &AvahiServiceDiscovery::resolveFailed, this,
          [this](const QString& name, const QString& reason) {
            setStatus(LiveSyncStatus::cannotConnect(name.toStdString(), reason.toStdString()));
            emit peerConnectionFailed(name, reason);
          });
  connect(discovery_.get(), &AvahiServiceDiscovery::daemonLost, this, [this](const QString& reason) {
    // Hosting goes on over TCP; only discovery is gone.
    setBrowsing(false);
    setStatus(LiveSyncStatus::unavailable(reason.toStdString()));
    // Deferred because discovery_ is the sender of the signal being handled and must outlive it.
    QTimer::singleShot(0, this, [this] { discovery_.reset(); });
  });
  return true;
}

void NimbrelBonjourBridge::dropDiscovery() {
  // Cut off first, so that nothing signalled during destruction comes back into this object.
  if (discovery_) discovery_->disconnect(this);
  discovery_.reset();
}

void NimbrelBonjourBridge::startHost(const std::string& deviceLabel, ReceiveCallback onReceive) {
  // Ends browsing and drops every open connection as well, not just an earlier host.
  stop();
  onReceiveBlueprint_ = std::move(onReceive);
  auto listener = std::make_unique<QTcpServer>();
  // Port 0 lets the system pick a free port; serverPort() below tells which one to publish.
  if (!listener->listen(QHostAddress::Any, 0)) {
    setStatus(LiveSyncStatus::unavailable(listener->errorString().toStdString()));
    return;
  }
  // Kept only once it listens, so after a failed start listener_ stays null.
  listener_ = std::move(listener);
  connect(listener_.get(), &QTcpServer::newConnection, this, &NimbrelBonjourBridge::acceptPending);
  connect(listener_.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
    setHosting(false);
    setStatus(LiveSyncStatus::hostStopped(listener_->errorString().toStdString()));
  });
  hostLabel_ = deviceLabel;
  advertisedName_.clear();
  // Set before publishing, because the published handler shows the hosting status only while
  // isHosting_ is true.
  setHosting(true);
  setStatus(LiveSyncStatus::hostStarting(deviceLabel));

  QString error;
  if (!ensureDiscovery(&error) ||
      !discovery_->publish(QString::fromStdString(deviceLabel), listener_->serverPort(), &error)) {
    // Only the announcement failed: the listener stays open and isHosting_ stays true, so a peer
    // that knows the address and port can still connect.
    setStatus(LiveSyncStatus::unavailable(error.toStdString()));
  }
}

// Does not call stop(), so a running host goes on. The callback is shared, however, and the new
// one also receives what the host's connections deliver.
void NimbrelBonjourBridge::startBrowsing(ReceiveCallback onReceive) {
  onReceiveBlueprint_ = std::move(onReceive);
  QString error;
  if (!ensureDiscovery(&error) || !discovery_->browse(&error)) {
    // An earlier browse may have been running; browse() ends it before trying to start the new
    // one.
    setBrowsing(false);
    setStatus(LiveSyncStatus::unavailable(error.toStdString()));
    return;
  }
  setBrowsing(true);
  setStatus(std::string(LiveSyncStatus::kScanningStarted));
}

// Only starts the lookup. The resolved handler goes on to connectToEndpoint(), and a failed lookup
// is signalled later, so "connecting" is always shown before the outcome.
void NimbrelBonjourBridge::connectToPeer(const std::string& name) {
  QString error;
  if (!ensureDiscovery(&error)) {
    setStatus(LiveSyncStatus::unavailable(error.toStdString()));
    emit peerConnectionFailed(QString::fromStdString(name), error);
    return;
  }
  setStatus(LiveSyncStatus::connecting(name));
  discovery_->resolve(QString::fromStdString(name));
}

void NimbrelBonjourBridge::connectToEndpoint(const QHostAddress& address, quint16 port,
                                             const std::string& name) {
  const QString peer = QString::fromStdString(name);
  // Accepted and opened connections both count, including those still connecting.
  if (connections_.size() >= kMaxConnections) {
    const QString reason = QStringLiteral("too many connections");
    setStatus(LiveSyncStatus::cannotConnect(name, reason.toStdString()));
    emit peerConnectionFailed(peer, reason);
    return;
  }
  auto* socket = new QTcpSocket;
  auto* connection = new LiveSyncConnection(socket, LiveSyncConnection::Role::opened, peer, idleLimit_, this);
  // Shared by the two handlers below, which outlive this call. It tells a failed attempt from the
  // end of a working connection: a refused one closes with reached false and is reported, while a
  // peer leaving later is not.
  auto reached = std::make_shared<bool>(false);
  connect(connection, &LiveSyncConnection::connected, this, [this, reached, name, peer] {
    *reached = true;
    setStatus(LiveSyncStatus::connected(name));
    emit peerConnected(peer);
  });
  connect(connection, &LiveSyncConnection::closed, this, [this, reached, name, peer](const QString& reason) {
    // An empty reason means close() was called on purpose, which is no failure either.
    if (*reached || reason.isEmpty()) return;
    setStatus(LiveSyncStatus::cannotConnect(name, reason.toStdString()));
    emit peerConnectionFailed(peer, reason);
  });
  // Comes after the handlers above, so on a failure they run before the connection leaves the
  // list; connecting starts last, when all handlers are in place.
  adopt(connection);
  setStatus(LiveSyncStatus::connecting(name));
  socket->connectToHost(address, port);
}

void NimbrelBonjourBridge::acceptPending() {
  // One signal may stand for several waiting sockets. listener_ is tested each round because
  // adopt() emits a signal, and a receiver that calls stop() deletes the listener.
  while (listener_ && listener_->hasPendingConnections()) {
    QTcpSocket* socket = listener_->nextPendingConnection();
    if (connections_.size() >= kMaxConnections) {
      // Refused sockets are still taken off the queue, otherwise they would wait there and the
      // loop would not end.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    const QString peer = socket->peerAddress().toString() + ':' + QString::number(socket->peerPort());
    adopt(new LiveSyncConnection(socket, LiveSyncConnection::Role::accepted, peer, idleLimit_, this));
  }
}

void NimbrelBonjourBridge::adopt(LiveSyncConnection* connection) {
  connections_.push_back(connection);
  connect(connection, &LiveSyncConnection::blueprintReceived, this, &NimbrelBonjourBridge::received);
  connect(connection, &LiveSyncConnection::closed, this, [this, connection] {
    // A closed connection leaves the list, so that it neither counts as a peer nor holds a place.
    std::erase(connections_, connection);
    // Deleted later, since this runs inside a signal of the connection itself, possibly with
    // readPending() still on the stack.
    connection->deleteLater();
    emit activeConnectionsChanged();
  });
  emit activeConnectionsChanged();
}

void NimbrelBonjourBridge::received(const Nimbrel3DBlueprint& blueprint) {
  setTitle(blueprint.title);
  setStatus(LiveSyncStatus::synced(blueprint.title));
  // A blueprint that cannot be written as JSON skips the signal but still reaches the callback.
  if (auto json = writeBlueprintJson(blueprint)) emit blueprintReceived(QString::fromStdString(*json));
  if (onReceiveBlueprint_) {
    const ReceiveCallback callback = onReceiveBlueprint_;  // the callback may replace it
    callback(blueprint);
  }
}

// The returned package tells whether encoding worked, not whether anyone received it. An invalid
// one returns at once, leaving title and status as they were.
BlueprintSharePackage NimbrelBonjourBridge::broadcastBlueprint(const Nimbrel3DBlueprint& blueprint) {
  BlueprintSharePackage package = NimbrelUGCShareCodec::encode(blueprint);
  if (!package.isValid) return package;
  const std::vector<std::uint8_t> frame = liveSyncFrame(package.shareCode);
  std::size_t sent = 0;
  // A copy: a connection that stopped reading closes, and leaves the list, while we send.
  const std::vector<LiveSyncConnection*> targets = connections_;
  for (LiveSyncConnection* c : targets) {
    // Counts frames queued, not delivered. With three connections, one still connecting and one
    // over its unsent limit, sent ends as 1. Pointers in the copy stay valid because closed
    // connections are deleted later.
    if (c->isOpen() && c->send(frame)) ++sent;
  }
  setTitle(blueprint.title);
  setStatus(LiveSyncStatus::broadcasted(package.compressedBytes, sent));
  return package;
}

void NimbrelBonjourBridge::stop() {
  if (discovery_) {
    discovery_->unpublish();
    discovery_->stopBrowsing();
  }
  dropDiscovery();
  listener_.reset();
  // The list is emptied before any connection is closed, so a receiver that looks at it meanwhile
  // finds no dying ones.
  const std::vector<LiveSyncConnection*> all = std::move(connections_);
  connections_.clear();
  for (LiveSyncConnection* c : all) {
    // Without this, each close() would run the handler from adopt() and signal a change per
    // connection; one signal follows for all.
    c->disconnect(this);
    c->close();
    c->deleteLater();
  }
  if (!all.empty()) emit activeConnectionsChanged();
  advertisedName_.clear();
  setHosting(false);
  setBrowsing(false);
  // Set last, so idle is the final word; startHost() then overwrites it with its own status.
  setStatus(std::string(LiveSyncStatus::kIdle));
}

std::size_t NimbrelBonjourBridge::bufferedBytes() const {
  std::size_t total = 0;
  // Sums received bytes that do not yet form a complete line, over all connections.
  for (const LiveSyncConnection* c : connections_) total += c->bufferedBytes();
  return total;
}

std::int64_t NimbrelBonjourBridge::unsentBytes() const {
  std::int64_t total = 0;
  for (const LiveSyncConnection* c : connections_) total += c->unsentBytes();
  return total;
}

QVariantList NimbrelBonjourBridge::discoveredPeersList() const {
  QVariantList list;
  for (const auto& peer : discoveredPeers_) {
    list.push_back(QVariantMap{{QStringLiteral("id"), QString::fromStdString(peer.id)},
                               {QStringLiteral("name"), QString::fromStdString(peer.name)}});
  }
  return list;
}

QString NimbrelBonjourBridge::lastSyncedBlueprintTitleText() const {
  return lastSyncedBlueprintTitle_ ? QString::fromStdString(*lastSyncedBlueprintTitle_) : QString();
}

// Like the setters below, it returns on an equal value and stores before it signals, so slots run
// only on a change and read the new value.
void NimbrelBonjourBridge::setHosting(bool value) {
  if (isHosting_ == value) return;
  isHosting_ = value;
  emit isHostingChanged();
}

void NimbrelBonjourBridge::setBrowsing(bool value) {
  if (isBrowsing_ == value) return;
  isBrowsing_ = value;
  emit isBrowsingChanged();
}

void NimbrelBonjourBridge::setStatus(std::string status) {
  if (lastStatus_ == status) return;
  lastStatus_ = std::move(status);
  emit lastStatusChanged();
}

void NimbrelBonjourBridge::setTitle(const std::string& title) {
  // An unset title differs from every string, so the first blueprint signals a change even if its
  // title is empty.
  if (lastSyncedBlueprintTitle_ == title) return;
  lastSyncedBlueprintTitle_ = title;
  emit lastSyncedBlueprintTitleChanged();
}

void NimbrelBonjourBridge::setPeers(std::vector<BonjourPeerSummary> peers) {
  // Order counts in this comparison: the same peers in another order are a change.
  if (discoveredPeers_ == peers) return;
  discoveredPeers_ = std::move(peers);
  emit discoveredPeersChanged();
}

}  // namespace nimbrel
