/*
 * Wraps one Avahi client and turns its C callbacks into Qt signals. The static callbacks get the
 * object back through the self pointer, so the object must stay at one address while the client
 * lives. Publishing goes through one entry group, which is emptied and filled again when the host
 * or service name collides. Browsing fills entries_, and resolve() picks its target from there, so
 * a name has to be browsed before it can be resolved.
 */
#include "platform/sync/avahi_service_discovery.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <net/if.h>

#include <QTimer>
#include <algorithm>

#include "core/sync/live_sync_frame.h"

namespace nimbrel {
namespace {

const std::string kType(kLiveSyncServiceType);

QString avahiError(int code) {
  return QString::fromUtf8(avahi_strerror(code));
}

}  // namespace

std::unique_ptr<AvahiServiceDiscovery> AvahiServiceDiscovery::connect(QString* error) {
  std::unique_ptr<AvahiServiceDiscovery> d(new AvahiServiceDiscovery);
  int code = 0;
  // The state callback runs once inside avahi_client_new, before client_ is set.
  d->client_ =
      avahi_client_new(d->poll_.poll(), static_cast<AvahiClientFlags>(0), &onClientState, d.get(), &code);
  // On failure the half-built object is destroyed with client_ still null, which the destructor
  // allows for.
  if (!d->client_) {
    if (error) *error = avahiError(code);
    return nullptr;
  }
  return d;
}

// The client is freed in the body because poll_, which it runs on, is destroyed only afterwards.
AvahiServiceDiscovery::~AvahiServiceDiscovery() {
  // Freeing the client frees its groups, browsers and resolvers too.
  if (client_) avahi_client_free(client_);
}

QString AvahiServiceDiscovery::lastError() const {
  return avahiError(client_ ? avahi_client_errno(client_) : AVAHI_ERR_DISCONNECTED);
}

void AvahiServiceDiscovery::onClientState(AvahiClient* client, AvahiClientState state, void* self) {
  auto* d = static_cast<AvahiServiceDiscovery*>(self);
  switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
      // The host name is settled: (re)announce the service.
      if (d->client_ && d->wantPublished_ && d->group_ && avahi_entry_group_is_empty(d->group_)) {
        QString error;
        if (!d->addService(&error)) emit d->publishFailed(error);
      }
      break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      // The daemon is renaming the host; the service is announced again once it runs.
      if (d->group_) avahi_entry_group_reset(d->group_);
      break;
    case AVAHI_CLIENT_FAILURE: {
      const QString reason = avahiError(avahi_client_errno(client));
      // Reported from the event loop: the receiver may well delete this object.
      QTimer::singleShot(0, d, [d, reason] { emit d->daemonLost(reason); });
      break;
    }
    case AVAHI_CLIENT_CONNECTING:
      break;
  }
}

// Success means the request was accepted, not that the name is live: the network may still report
// a collision, and published() gives the final name.
bool AvahiServiceDiscovery::publish(const QString& name, quint16 port, QString* error) {
  // Must come before wantPublished_ is set, since unpublish() clears that flag along with the old
  // group.
  unpublish();
  name_ = name.toUtf8();
  port_ = port;
  wantPublished_ = true;
  group_ = avahi_entry_group_new(client_, &onGroupState, this);
  if (!group_) {
    if (error) *error = lastError();
    wantPublished_ = false;
    return false;
  }
  if (avahi_client_get_state(client_) != AVAHI_CLIENT_S_RUNNING) return true;  // announced once running
  if (!addService(error)) {
    unpublish();
    return false;
  }
  return true;
}

// Needs an existing, empty group_. It adds the service under name_ and commits the group; until
// the commit nothing is announced.
bool AvahiServiceDiscovery::addService(QString* error) {
  for (;;) {
    const int code = avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                   static_cast<AvahiPublishFlags>(0), name_.constData(),
                                                   kType.c_str(), nullptr, nullptr, port_, nullptr);
    if (code == AVAHI_ERR_COLLISION) {
      // Another service on this machine has the name already.
      takeAlternativeName();
      continue;
    }
    if (code < 0) {
      if (error) *error = avahiError(code);
      return false;
    }
    break;
  }
  const int code = avahi_entry_group_commit(group_);
  if (code < 0) {
    if (error) *error = avahiError(code);
    return false;
  }
  return true;
}

void AvahiServiceDiscovery::takeAlternativeName() {
  char* alternative = avahi_alternative_service_name(name_.constData());
  name_ = alternative;
  // Avahi allocated the string, so it goes back through avahi_free once name_ holds a copy.
  avahi_free(alternative);
}

void AvahiServiceDiscovery::onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
  auto* d = static_cast<AvahiServiceDiscovery*>(self);
  // Drops news of a group that has since been replaced. A null group_ is let through because the
  // callback can run inside avahi_entry_group_new, before publish() has stored the result.
  if (group != d->group_ && d->group_) return;
  switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
      emit d->published(QString::fromUtf8(d->name_));
      break;
    case AVAHI_ENTRY_GROUP_COLLISION: {
      // A device on the network has the name: take the alternative Avahi proposes and go on.
      d->takeAlternativeName();
      // The group still holds the entry with the rejected name, so it is emptied before the new
      // name is added.
      avahi_entry_group_reset(group);
      QString error;
      if (!d->addService(&error)) emit d->publishFailed(error);
      break;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
      emit d->publishFailed(avahiError(avahi_client_errno(avahi_entry_group_get_client(group))));
      break;
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
      break;
  }
}

void AvahiServiceDiscovery::unpublish() {
  wantPublished_ = false;
  if (group_) avahi_entry_group_free(group_);
  group_ = nullptr;
}

bool AvahiServiceDiscovery::browse(QString* error) {
  stopBrowsing();
  browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kType.c_str(), nullptr,
                                       static_cast<AvahiLookupFlags>(0), &onBrowse, this);
  if (!browser_) {
    if (error) *error = lastError();
    return false;
  }
  return true;
}

void AvahiServiceDiscovery::stopBrowsing() {
  if (browser_) avahi_service_browser_free(browser_);
  browser_ = nullptr;
  // The sightings belong to the browser just freed; a new one reports everything again, and
  // resolve() finds no name until it does.
  entries_.clear();
}

QStringList AvahiServiceDiscovery::peers() const {
  // One row per name, in the order the names first appeared: a service seen on several
  // interfaces or over IPv4 and IPv6 is one device.
  QStringList names;
  for (const auto& e : entries_) {
    if (!names.contains(e.name)) names.push_back(e.name);
  }
  return names;
}

void AvahiServiceDiscovery::onBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface,
                                     AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                                     const char*, const char* domain, AvahiLookupResultFlags, void* self) {
  auto* d = static_cast<AvahiServiceDiscovery*>(self);
  // Events from any browser but the current one would mix foreign sightings into entries_.
  if (browser != d->browser_) return;
  switch (event) {
    case AVAHI_BROWSER_NEW:
    case AVAHI_BROWSER_REMOVE: {
      // The name list is compared before and after because entries_ changes more often than the
      // devices do. If "Desk" is seen over IPv4 and then IPv6, the second sighting adds an entry
      // but sends no signal; likewise only the removal of its last entry reports it gone.
      const QStringList before = d->peers();
      BrowseEntry entry{interface, protocol, QString::fromUtf8(name), QByteArray(domain)};
      // All four fields identify a sighting, so losing a device on one interface leaves its
      // entries on the others.
      auto same = [&](const BrowseEntry& e) {
        return e.interface == entry.interface && e.protocol == entry.protocol && e.name == entry.name &&
               e.domain == entry.domain;
      };
      const auto found = std::find_if(d->entries_.begin(), d->entries_.end(), same);
      if (event == AVAHI_BROWSER_NEW && found == d->entries_.end()) d->entries_.push_back(entry);
      if (event == AVAHI_BROWSER_REMOVE && found != d->entries_.end()) d->entries_.erase(found);
      const QStringList after = d->peers();
      if (after != before) emit d->peersChanged(after);
      break;
    }
    case AVAHI_BROWSER_FAILURE:
      emit d->browseFailed(d->lastError());
      break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
      break;
  }
}

// Failures found here are signalled through a zero timer, so the caller has returned from
// resolve() before resolveFailed() arrives, just as with an answer from the daemon.
void AvahiServiceDiscovery::resolve(const QString& name) {
  // Prefer an IPv4 sighting: its address needs no interface scope.
  const BrowseEntry* chosen = nullptr;
  for (const auto& e : entries_) {
    if (e.name != name) continue;
    // The first match is taken, and replaced only while it is not IPv4. With sightings IPv6 on
    // eth0, IPv4 on wlan0, IPv4 on eth0, the choice moves to wlan0 and stays there.
    if (!chosen || (chosen->protocol != AVAHI_PROTO_INET && e.protocol == AVAHI_PROTO_INET)) chosen = &e;
  }
  if (!chosen) {
    const QString reason = QStringLiteral("no such device on the network");
    QTimer::singleShot(0, this, [this, name, reason] { emit resolveFailed(name, reason); });
    return;
  }
  auto* r = avahi_service_resolver_new(client_, chosen->interface, chosen->protocol,
                                       name.toUtf8().constData(), kType.c_str(), chosen->domain.constData(),
                                       chosen->protocol, static_cast<AvahiLookupFlags>(0), &onResolve, this);
  if (!r) {
    const QString reason = lastError();
    QTimer::singleShot(0, this, [this, name, reason] { emit resolveFailed(name, reason); });
    return;
  }
  resolvers_.push_back(r);
}

void AvahiServiceDiscovery::onResolve(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                                      AvahiResolverEvent event, const char* name, const char*, const char*,
                                      const char*, const AvahiAddress* address, uint16_t port,
                                      AvahiStringList*, AvahiLookupResultFlags, void* self) {
  auto* d = static_cast<AvahiServiceDiscovery*>(self);
  const QString serviceName = QString::fromUtf8(name ? name : "");
  // The resolver serves one answer and is freed below, so its pointer leaves the list first.
  std::erase(d->resolvers_, resolver);
  if (event == AVAHI_RESOLVER_FOUND && address) {
    char text[AVAHI_ADDRESS_STR_MAX];
    avahi_address_snprint(text, sizeof text, address);
    QHostAddress host(QString::fromLatin1(text));
    // A link-local IPv6 address only means something on the interface it was seen on.
    if (address->proto == AVAHI_PROTO_INET6 && host.isLinkLocal()) {
      char ifname[IF_NAMESIZE] = {};
      // If the interface has no name any more, the address is passed on without a scope.
      if (::if_indextoname(static_cast<unsigned>(interface), ifname))
        host.setScopeId(QString::fromLatin1(ifname));
    }
    // Freed before the signal: a receiver that deletes this object frees the client and its
    // remaining resolvers with it, and a free after that would touch dead memory.
    avahi_service_resolver_free(resolver);
    emit d->resolved(serviceName, host, port);
  } else {
    // Read before the resolver is freed, since that call can change the client's error code.
    const QString reason = d->lastError();
    avahi_service_resolver_free(resolver);
    emit d->resolveFailed(serviceName, reason);
  }
}

}  // namespace nimbrel
