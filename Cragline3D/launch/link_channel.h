// One running game per user: the first start serves a local socket, and a later start hands its
// link (or "cragline3d://open") to it and exits. The socket lives in a folder only its user may
// enter, is created for its user alone, and the server also checks each peer's user id.
//
// On the socket, a request is a link as a 4-byte big-endian byte count followed by its UTF-8
// bytes; the answer is one status byte (1 accepted, 0 refused), a 4-byte big-endian byte count
// and a UTF-8 sentence.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "game_link.h"

class QLocalServer;
class QLocalSocket;

namespace cragline {

// The private folder of the user's link socket ("cragline3d" in the XDG runtime folder), made
// with mode 0700 if missing. Empty, with `error` set, when it cannot be made or is not a folder
// of this user that no one else may enter.
QString linkChannelFolder(const QString& runtimeFolder, QString* error);

// Serves the link socket on the event loop. Requests wait, unanswered, until a handler is set,
// so the socket can be claimed before the game's window exists.
class GameLinkServer : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<GameLinkOutcome(const QByteArray& link)>;

  // A connection that has not sent its whole request by then is closed.
  static constexpr int kRequestTimeoutMs = 5000;
  // More connections at once than this are closed as they arrive.
  static constexpr int kMaxConnections = 8;

  explicit GameLinkServer(QObject* parent = nullptr);
  ~GameLinkServer() override;

  // Listens at `socketPath`, replacing a socket file nobody serves. False, with `error`, if
  // that fails.
  bool listen(const QString& socketPath, QString* error);
  void setHandler(Handler handler);

 signals:
  // A request was answered (after the handler ran).
  void answered();

 private:
  struct Pending {
    QByteArray buffer;
    bool complete = false;
  };
  void accept();
  void read(QLocalSocket* socket);
  void answer(QLocalSocket* socket);
  void drop(QLocalSocket* socket);

  std::unique_ptr<QLocalServer> server_;
  Handler handler_;
  QHash<QLocalSocket*, Pending> pending_;
};

// What a start that found a running game gets back.
struct ForwardedLink {
  bool reached = false;    // a game serves the socket
  bool delivered = false;  // and it answered
  GameLinkOutcome outcome;
  QString error;  // why nothing was delivered
};

// Hands `link` to the game serving `socketPath`, waiting up to `timeoutMs` for its answer. A link
// longer than kMaxGameLinkBytes is cut one byte past that length, which the game refuses as too
// long. Plain blocking socket calls, usable before and without an event loop.
ForwardedLink forwardGameLink(const QString& socketPath, const QByteArray& link, int timeoutMs = 10000);

// Either this process now serves the user's link socket (`server`), or a running game took the
// link (`forwarded`), or neither could happen (`error`): then the game runs on its own.
struct LinkChannelClaim {
  std::unique_ptr<GameLinkServer> server;
  std::optional<ForwardedLink> forwarded;
  QString error;
};

// Makes the claim under a lock file in the socket's folder, so that two starts at the same
// moment end with one game. Needs the application object (the server runs on its event loop).
LinkChannelClaim claimLinkChannel(const QString& runtimeFolder, const QByteArray& link);

}  // namespace cragline
