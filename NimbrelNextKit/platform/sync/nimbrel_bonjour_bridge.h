// Live sync of blueprints between devices on one local network. A host advertises itself over
// DNS-SD (service type "_nimbrel-sync._tcp"), accepts TCP connections and pushes every blueprint
// it broadcasts to each of them; a browsing device lists the hosts it sees and may connect to one,
// after which blueprints flow both ways. Blueprints travel as share codes, one per line. The
// published state below is what a user interface shows. Main thread only: Avahi and the sockets
// run on the Qt event loop of the thread that made the bridge.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QVariantList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/blueprint/nimbrel_3d_blueprint.h"
#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "core/sync/bonjour_peer_summary.h"

namespace nimbrel {

class AvahiServiceDiscovery;
class LiveSyncConnection;

class NimbrelBonjourBridge : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isHosting READ isHosting NOTIFY isHostingChanged)
  Q_PROPERTY(bool isBrowsing READ isBrowsing NOTIFY isBrowsingChanged)
  // A list of {id, name} maps, one per host seen.
  Q_PROPERTY(QVariantList discoveredPeers READ discoveredPeersList NOTIFY discoveredPeersChanged)
  // Empty before any blueprint was sent or received.
  Q_PROPERTY(QString lastSyncedBlueprintTitle READ lastSyncedBlueprintTitleText NOTIFY
                 lastSyncedBlueprintTitleChanged)
  Q_PROPERTY(QString lastStatus READ lastStatusText NOTIFY lastStatusChanged)
  Q_PROPERTY(int activeConnectionCount READ activeConnectionCount NOTIFY activeConnectionsChanged)
  // The TCP port the host listens on; 0 while not hosting.
  Q_PROPERTY(int listeningPort READ listeningPort NOTIFY isHostingChanged)

 public:
  using ReceiveCallback = std::function<void(const Nimbrel3DBlueprint&)>;

  static constexpr std::string_view serviceType = "_nimbrel-sync._tcp";
  // Connections kept at once; a host closes further ones as they arrive.
  static constexpr std::size_t kMaxConnections = 64;
  static constexpr std::chrono::milliseconds kDefaultIdleLimit = std::chrono::minutes(10);

  explicit NimbrelBonjourBridge(QObject* parent = nullptr);
  ~NimbrelBonjourBridge() override;

  // Listens on any TCP port and advertises it under `deviceLabel`; replaces any earlier host.
  // Without an Avahi daemon it still listens, and lastStatus says discovery is unavailable.
  void startHost(const std::string& deviceLabel, ReceiveCallback onReceive);
  // Lists the hosts on the network in discoveredPeers; runs beside hosting.
  void startBrowsing(ReceiveCallback onReceive);
  // Resolves a discovered host and opens a connection to it that carries frames both ways.
  void connectToPeer(const std::string& name);
  // The same connection to a known address, without discovery.
  void connectToEndpoint(const QHostAddress& address, quint16 port, const std::string& name);
  // Sends a valid blueprint to every connection; an invalid one changes nothing. Returns the
  // blueprint's package either way.
  BlueprintSharePackage broadcastBlueprint(const Nimbrel3DBlueprint& blueprint);
  // Stops hosting and browsing and closes every connection; the peers seen and the last title stay.
  void stop();

  // The blueprint in one received frame, or nothing when it is not UTF-8 or not a share code.
  static std::optional<Nimbrel3DBlueprint> decodeFramedPacket(std::span<const std::uint8_t> data);

  bool isHosting() const { return isHosting_; }
  bool isBrowsing() const { return isBrowsing_; }
  const std::vector<BonjourPeerSummary>& discoveredPeers() const { return discoveredPeers_; }
  const std::optional<std::string>& lastSyncedBlueprintTitle() const { return lastSyncedBlueprintTitle_; }
  const std::string& lastStatus() const { return lastStatus_; }
  int activeConnectionCount() const { return static_cast<int>(connections_.size()); }
  int listeningPort() const { return listener_ ? listener_->serverPort() : 0; }
  bool hasListener() const { return listener_ != nullptr; }
  // The name the host is announced under: the label, or the alternative taken after a conflict.
  const std::string& advertisedName() const { return advertisedName_; }
  // Bytes held for partly received lines, over all connections (bounded by the line limit).
  std::size_t bufferedBytes() const;
  // Bytes broadcast but not yet handed to the network, over all connections.
  std::int64_t unsentBytes() const;

  // How long a connection the host accepted may stay silent before it is closed.
  void setIdleLimit(std::chrono::milliseconds limit) { idleLimit_ = limit; }

  QVariantList discoveredPeersList() const;
  QString lastSyncedBlueprintTitleText() const;
  QString lastStatusText() const { return QString::fromStdString(lastStatus_); }

 signals:
  void isHostingChanged();
  void isBrowsingChanged();
  void discoveredPeersChanged();
  void lastSyncedBlueprintTitleChanged();
  void lastStatusChanged();
  void activeConnectionsChanged();
  // Every received blueprint, as its JSON text, for QML.
  void blueprintReceived(const QString& blueprintJson);
  // A connection opened with connectToPeer or connectToEndpoint is ready, or failed.
  void peerConnected(const QString& name);
  void peerConnectionFailed(const QString& name, const QString& reason);

 private:
  bool ensureDiscovery(QString* error);
  void dropDiscovery();
  void acceptPending();
  void adopt(LiveSyncConnection* connection);
  void received(const Nimbrel3DBlueprint& blueprint);
  void setHosting(bool value);
  void setBrowsing(bool value);
  void setStatus(std::string status);
  void setTitle(const std::string& title);
  void setPeers(std::vector<BonjourPeerSummary> peers);

  bool isHosting_ = false;
  bool isBrowsing_ = false;
  std::vector<BonjourPeerSummary> discoveredPeers_;
  std::optional<std::string> lastSyncedBlueprintTitle_;
  std::string lastStatus_;
  ReceiveCallback onReceiveBlueprint_;

  std::unique_ptr<QTcpServer> listener_;
  std::unique_ptr<AvahiServiceDiscovery> discovery_;
  std::vector<LiveSyncConnection*> connections_;  // owned (children), in order of arrival
  std::string hostLabel_;
  std::string advertisedName_;
  std::chrono::milliseconds idleLimit_ = kDefaultIdleLimit;
};

}  // namespace nimbrel
