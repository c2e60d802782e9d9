// A one-route HTTP server on 127.0.0.1 for live-ops tests: it answers every request with the
// configured reply, or stays silent, or sends a body that never ends or trickles in, or answers
// late. It runs on the test's own event loop, so the test must keep the loop turning (QSignalSpy
// wait, QTest::qWait) while a client talks to it.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace nimbrel::testing {

class CatalogServer {
 public:
  enum class Mode {
    answer,          // status and body with a Content-Length, then close
    silent,          // accept the connection and never answer
    endlessChunked,  // 200 and a chunked body that never ends, sent as fast as it is taken
    drip,            // 200 and the body with its Content-Length, one byte a second
    delayed,         // like answer, but only after delayMs
  };
  struct Reply {
    int status = 200;
    QByteArray body;
    Mode mode = Mode::answer;
    QByteArray headers{};  // extra header lines, each ending in CRLF
    int delayMs = 0;       // for Mode::delayed
  };

  CatalogServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          if (!request_.contains("\r\n\r\n") || reply_.mode == Mode::silent) return;
          request_.clear();
          ++requests_;
          answer(socket);
        });
      }
    });
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
  }

  void set(Reply reply) {
    reply_ = std::move(reply);
    request_.clear();
  }
  // The hub's base URL on this server (what NIMBREL_HUB_URL is set to).
  QString baseUrl() const { return QString("http://127.0.0.1:%1").arg(server_.serverPort()); }
  // The catalog document's URL on this server.
  QUrl url() const { return QUrl(baseUrl() + "/api/liveops-catalog.json"); }
  int requests() const { return requests_; }

 private:
  void answer(QTcpSocket* socket) {
    const QByteArray status =
        "HTTP/1.1 " + QByteArray::number(reply_.status) + " Status\r\n" + reply_.headers;
    const QByteArray length = "Content-Length: " + QByteArray::number(reply_.body.size()) + "\r\n\r\n";
    const QByteArray whole =
        status + "Content-Type: application/json\r\nConnection: close\r\n" + length + reply_.body;
    switch (reply_.mode) {
      case Mode::silent:
        break;
      case Mode::answer:
        socket->write(whole);
        socket->disconnectFromHost();
        break;
      case Mode::delayed:
        QTimer::singleShot(reply_.delayMs, socket, [socket, whole] {
          if (socket->state() != QAbstractSocket::ConnectedState) return;
          socket->write(whole);
          socket->disconnectFromHost();
        });
        break;
      case Mode::endlessChunked: {
        // Only as much is queued as the peer has taken, so the server itself holds little.
        static const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, ' ') + "\r\n";
        socket->write(status + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                      chunk);
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
          if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 0x40000) {
            socket->write(chunk);
          }
        });
        break;
      }
      case Mode::drip: {
        socket->write(status + "Content-Type: application/json\r\n" + length);
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, body = reply_.body, sent = 0]() mutable {
          if (sent < body.size()) socket->write(body.mid(sent++, 1));
        });
        timer->start(1000);
        break;
      }
    }
  }

  QTcpServer server_;
  Reply reply_;
  QByteArray request_;
  int requests_ = 0;
};

}  // namespace nimbrel::testing
