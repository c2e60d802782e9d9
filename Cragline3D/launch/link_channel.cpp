/*
 * Decides which of a user's starts becomes the running game, and carries the links of later starts
 * to it. claimLinkChannel() checks the folder, takes the lock, tries forwardGameLink() as a client
 * and creates a GameLinkServer only when no game was reached. The client blocks in poll() against
 * one deadline. The server runs on the event loop and takes each connection through accept(),
 * read() and answer(), with its progress in pending_; an entry is removed before its socket is
 * scheduled for deletion.
 */
#include "link_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace cragline {

namespace {

// Holds at both ends: answer() cuts its message to this size, and forwardGameLink() rejects a
// larger count before allocating room for it.
constexpr qsizetype kMaxAnswerBytes = 4096;
constexpr int kLockWaitMs = 5000;

QString errnoText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// The byte count in front of each request and message: 300 becomes 00 00 01 2c.
QByteArray header(quint32 count) {
  QByteArray bytes(4, '\0');
  qToBigEndian(count, bytes.data());
  return bytes;
}

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUser(qintptr descriptor) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // The kernel recorded these credentials when the connection was made; the peer does not supply
  // them in its request.
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return std::nullopt;
  return credentials.uid;
}

// A blocking local-socket connection with one deadline for everything sent and read.
class DeadlineSocket {
 public:
  // The deadline is a point in time, not a wait per call: of 10 s, a connect that took 6 leaves 4
  // for sending and receiving.
  explicit DeadlineSocket(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}
  ~DeadlineSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  DeadlineSocket(const DeadlineSocket&) = delete;
  DeadlineSocket& operator=(const DeadlineSocket&) = delete;

  // 0 when connected, else the errno value.
  int connect(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address supplies the closing NUL, so the path must be shorter than the array: at
    // most 107 bytes in Linux's 108.
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return ENAMETOOLONG;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return errno;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    if (errno != EINPROGRESS && errno != EAGAIN) return errno;
    if (!wait(POLLOUT)) return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
    return error;
  }

  bool send(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
      // One call may take only part of the bytes, and `sent` marks where the next resumes.
      // MSG_NOSIGNAL makes a closed peer an error return; without it SIGPIPE could end the
      // process.
      const ssize_t n =
          ::send(fd_, bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
      if (n > 0) {
        sent += n;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        if (!wait(POLLOUT)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  // Exactly `count` bytes, or nothing when the peer closes or the deadline passes first.
  std::optional<QByteArray> receive(qsizetype count) {
    // A count of 0 gives an empty array without touching the socket, so an empty message still
    // counts as an answer.
    QByteArray bytes(count, '\0');
    qsizetype got = 0;
    while (got < count) {
      const ssize_t n = ::recv(fd_, bytes.data() + got, static_cast<std::size_t>(count - got), 0);
      if (n > 0) {
        got += n;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        if (!wait(POLLIN)) return std::nullopt;
      } else {
        return std::nullopt;
      }
    }
    return bytes;
  }

 private:
  bool wait(short events) {
    // The time left is worked out anew each round, so a signal that interrupts poll() does not
    // lengthen the wait. Errors and hang-ups also count as ready; the caller's next socket call
    // reports them.
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd entry{fd_, events, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
  }

  int fd_ = -1;
  std::chrono::steady_clock::time_point deadline_;
};

QString socketPathIn(const QString& folder) {
  return folder + QStringLiteral("/link.sock");
}

}  // namespace

QString linkChannelFolder(const QString& runtimeFolder, QString* error) {
  if (runtimeFolder.isEmpty()) {
    *error = QStringLiteral("there is no runtime folder (XDG_RUNTIME_DIR)");
    return {};
  }
  const QString folder = runtimeFolder + QStringLiteral("/cragline3d");
  const QByteArray path = QFile::encodeName(folder);
  // A folder that already exists is no failure here; the checks below decide whether it will do.
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
    *error = folder + QStringLiteral(": ") + errnoText(errno);
    return {};
  }
  struct stat info {};
  // lstat() looks at the name itself, so a symbolic link fails the folder test even when it points
  // to a suitable folder.
  if (::lstat(path.constData(), &info) != 0) {
    *error = folder + QStringLiteral(": ") + errnoText(errno);
    return {};
  }
  // The mask 077 covers the rights of group and others: 0700 passes, while 0750 leaves 050 and is
  // refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    *error = folder + QStringLiteral(" is not a folder that only this user may enter");
    return {};
  }
  return folder;
}

GameLinkServer::GameLinkServer(QObject* parent) : QObject(parent), server_(std::make_unique<QLocalServer>()) {
  // Must come before listen(), which creates the socket file with these rights.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &GameLinkServer::accept);
}

GameLinkServer::~GameLinkServer() {
  // The server deletes its sockets after this object's members are gone: none may call back.
  for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>()) socket->disconnect(this);
}

bool GameLinkServer::listen(const QString& socketPath, QString* error) {
  // Called with the claim's lock held and no server answering: a socket file left there belongs
  // to a game that ended without removing it.
  QLocalServer::removeServer(socketPath);
  if (server_->listen(socketPath)) return true;
  *error = socketPath + QStringLiteral(": ") + server_->errorString();
  return false;
}

void GameLinkServer::setHandler(Handler handler) {
  handler_ = std::move(handler);
  // A copy of the keys, since answer() removes entries during the loop. A socket that vanished
  // while an earlier handler ran yields a default entry, which is not complete, and is skipped.
  const auto waiting = pending_.keys();
  for (QLocalSocket* socket : waiting) {
    if (pending_.value(socket).complete) answer(socket);
  }
}

void GameLinkServer::accept() {
  // One signal may stand for several connections, so the queue is emptied. Requests waiting for a
  // handler count towards the limit too: with eight pending, the ninth is dropped.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    const auto peer = peerUser(socket->socketDescriptor());
    if (!peer || *peer != ::geteuid() || pending_.size() >= kMaxConnections) {
      drop(socket);
      continue;
    }
    pending_.insert(socket, {});
    // The timer is the socket's child and goes with it. It spares a complete request, which may
    // wait longer than this for a handler.
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, socket] {
      if (pending_.contains(socket) && !pending_.value(socket).complete) drop(socket);
    });
    timer->start(kRequestTimeoutMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      if (pending_.remove(socket)) socket->deleteLater();
    });
    // Bytes that arrived before readyRead was connected would raise no further signal, so they are
    // read now.
    read(socket);
  }
}

void GameLinkServer::read(QLocalSocket* socket) {
  auto it = pending_.find(socket);
  if (it == pending_.end() || it->complete) return;
  QByteArray& buffer = it->buffer;
  if (buffer.size() < 4) buffer += socket->read(4 - buffer.size());
  if (buffer.size() < 4) return;
  const quint32 count = qFromBigEndian<quint32>(buffer.constData());
  // One byte past the limit is how a start reports a longer link; anything more is no request.
  if (count > kMaxGameLinkBytes + 1) {
    drop(socket);
    return;
  }
  const qsizetype wanted = 4 + static_cast<qsizetype>(count);
  if (buffer.size() < wanted) buffer += socket->read(wanted - buffer.size());
  if (buffer.size() < wanted) return;
  // Set before the handler runs: if that runs an event loop, another readyRead returns at the
  // guard above and does not answer twice.
  it->complete = true;
  if (handler_) answer(socket);
}

void GameLinkServer::drop(QLocalSocket* socket) {
  pending_.remove(socket);
  // Detached before abort(), which can emit disconnected at once, so no lambda of this object runs
  // for a socket already given up.
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void GameLinkServer::answer(QLocalSocket* socket) {
  // The link is copied out, because pending_ may change while the handler runs.
  const QByteArray link = pending_.value(socket).buffer.mid(4);
  const GameLinkOutcome outcome = handler_(link);
  // The handler may run an event loop; the connection may be gone by now.
  if (!pending_.contains(socket)) return;
  const QByteArray message = outcome.message.toUtf8().left(kMaxAnswerBytes);
  // "Opened Cragline 3D." is 19 bytes, so its reply is 24: status 01, count 00 00 00 13, then the
  // text.
  QByteArray reply(1, outcome.accepted ? '\1' : '\0');
  reply += header(static_cast<quint32>(message.size()));
  reply += message;
  pending_.remove(socket);
  socket->disconnect(this);
  // The line above also cut the lambda that deleted the socket, so deletion is connected again,
  // before closing can emit the signal. disconnectFromServer() lets the pending reply go out
  // first.
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  socket->write(reply);
  socket->disconnectFromServer();
  emit answered();
}

ForwardedLink forwardGameLink(const QString& socketPath, const QByteArray& link, int timeoutMs) {
  ForwardedLink result;
  DeadlineSocket socket(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
  if (const int error = socket.connect(QFile::encodeName(socketPath))) {
    result.error = socketPath + QStringLiteral(": ") + errnoText(error);
    return result;
  }
  result.reached = true;
  const QByteArray sent = link.left(static_cast<qsizetype>(kMaxGameLinkBytes) + 1);
  if (!socket.send(header(static_cast<quint32>(sent.size())) + sent)) {
    result.error = QStringLiteral("the running game did not take the link");
    return result;
  }
  const auto head = socket.receive(5);
  const quint32 count = head ? qFromBigEndian<quint32>(head->constData() + 1) : 0;
  // Checking the count first keeps a bad header from sizing the buffer.
  const auto message = head && count <= kMaxAnswerBytes ? socket.receive(count) : std::nullopt;
  if (!message) {
    result.error = QStringLiteral("the running game did not answer");
    return result;
  }
  result.delivered = true;
  result.outcome = {head->at(0) == '\1', QString::fromUtf8(*message)};
  return result;
}

LinkChannelClaim claimLinkChannel(const QString& runtimeFolder, const QByteArray& link) {
  LinkChannelClaim claim;
  const QString folder = linkChannelFolder(runtimeFolder, &claim.error);
  if (folder.isEmpty()) return claim;
  // Held until this function returns, so a game that wins is already listening when the next start
  // gets the lock. That start can connect at once, and its request waits for the handler.
  QLockFile lock(folder + QStringLiteral("/link.lock"));
  if (!lock.tryLock(kLockWaitMs)) {
    claim.error = QStringLiteral("another start held %1 for more than %2 s")
                      .arg(folder + QStringLiteral("/link.lock"))
                      .arg(kLockWaitMs / 1000);
    return claim;
  }
  const QString path = socketPathIn(folder);
  ForwardedLink forwarded = forwardGameLink(path, link);
  // Delivered means answered, even with a refusal; the outcome inside tells which.
  if (forwarded.delivered) {
    claim.forwarded = std::move(forwarded);
    return claim;
  }
  if (forwarded.reached) {
    // A game serves the socket but did not answer: leave it be.
    claim.error = forwarded.error;
    return claim;
  }
  auto server = std::make_unique<GameLinkServer>();
  if (!server->listen(path, &claim.error)) return claim;
  claim.server = std::move(server);
  return claim;
}

}  // namespace cragline
