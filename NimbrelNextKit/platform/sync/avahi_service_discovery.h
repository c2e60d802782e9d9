// DNS-SD through the system's Avahi daemon: publishes one live-sync service, browses for the
// others and resolves a browsed name to an address and port. Lives on, and signals on, the
// thread that made it (Avahi runs on that thread's Qt event loop).
#pragma once

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/sync/qt_avahi_poll.h"

namespace nimbrel {

class AvahiServiceDiscovery final : public QObject {
  Q_OBJECT

 public:
  // Connected to the daemon, or nothing with the reason in `error` (no daemon, no system bus).
  static std::unique_ptr<AvahiServiceDiscovery> connect(QString* error);
  ~AvahiServiceDiscovery() override;

  // Publishes `name` for a TCP port; replaces an earlier publication. The name may change when
  // another device already uses it (see published()). False, with the reason, when Avahi refuses
  // the name at once.
  bool publish(const QString& name, quint16 port, QString* error);
  void unpublish();

  // Starts (or restarts) browsing; peersChanged reports every change of the list.
  bool browse(QString* error);
  void stopBrowsing();
  QStringList peers() const;

  // Looks up where a browsed service listens; the answer comes as resolved() or resolveFailed().
  void resolve(const QString& name);

 signals:
  // The service is announced under `name` (the asked name, or the alternative taken after a
  // name conflict).
  void published(const QString& name);
  void publishFailed(const QString& reason);
  void peersChanged(const QStringList& names);
  void browseFailed(const QString& reason);
  void resolved(const QString& name, const QHostAddress& address, quint16 port);
  void resolveFailed(const QString& name, const QString& reason);
  // The connection to the daemon is gone (the daemon stopped); nothing here works any more.
  void daemonLost(const QString& reason);

 private:
  struct BrowseEntry {
    AvahiIfIndex interface;
    AvahiProtocol protocol;
    QString name;
    QByteArray domain;
  };
  struct Resolver;

  AvahiServiceDiscovery() = default;
  static void onClientState(AvahiClient* client, AvahiClientState state, void* self);
  static void onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
  static void onBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                       AvahiLookupResultFlags flags, void* self);
  static void onResolve(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                        const char* host, const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                        AvahiLookupResultFlags flags, void* self);
  bool addService(QString* error);
  void takeAlternativeName();
  QString lastError() const;

  QtAvahiPoll poll_;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;
  AvahiServiceBrowser* browser_ = nullptr;
  std::vector<AvahiServiceResolver*> resolvers_;
  std::vector<BrowseEntry> entries_;
  QByteArray name_;  // the name being published, UTF-8
  quint16 port_ = 0;
  bool wantPublished_ = false;
};

}  // namespace nimbrel
