// Links open the game: a blueprint link goes through the share sheet's import into the store, a
// second start hands its link to the running game over the user's socket, and nothing a link or
// a client sends can crash or stall the game.
#include "game_link.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <future>
#include <thread>

#include "core/blueprint/nimbrel_ugc_share_codec.h"
#include "cragline_store.h"
#include "link_channel.h"
#include "platform/portfolio/nimbrel_portfolio_graph.h"
#include "scratch_home.h"

namespace cragline {
namespace {

// Every store of this program (the portfolio, the window's settings) is private to it.
const nimbrel::testing::ScratchHome home;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "cragline-launch-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

std::int64_t sharedBlueprints() {
  return nimbrel::NimbrelPortfolioGraph::shared().currentProfile().sharedBlueprintCount;
}

// A blueprint unlike the fresh expedition in every value the store takes from it.
QByteArray blueprintLink(const std::string& title = "Storm Line") {
  const nimbrel::Nimbrel3DBlueprint blueprint{
      1,           nimbrel::BlueprintSceneKind::defenseArena,       title,
      "stormGust", {{"altM", 5100}, {"windKt", 41}, {"pitons", 9}}, {{"belayLocked", false}},
      {}};
  return QByteArray::fromStdString(nimbrel::NimbrelUGCShareCodec::encode(blueprint).deepLinkURL);
}

struct StoreValues {
  qint64 altitude;
  double wind;
  qint64 pitons;
  bool belay;
  friend bool operator==(const StoreValues&, const StoreValues&) = default;
};

StoreValues valuesOf(const CraglineStore& store) {
  return {store.altitudeMeters(), store.windKnots(), store.pitonCount(), store.belayLocked()};
}

const StoreValues kLinked{5100, 41.0, 9, false};

TEST(GameLinkOpener, LinksLoadTheirBlueprintOrAreRefusedInTheShareSheetsWords) {
  application();
  const QByteArray good = blueprintLink();
  QByteArray upperScheme = good;
  upperScheme.replace(0, 10, "NIMBREL-3D");
  QByteArray junk;
  for (int i = 0; i < 4096; ++i) junk.append(static_cast<char>((i * 7919) % 256));
  const QString invalid = QStringLiteral("Invalid or incomplete NM3D share code.");
  const QString unknown = QStringLiteral("Cragline 3D cannot open this link.");
  const struct {
    const char* name;
    QByteArray link;
    bool accepted;
    QString toast;  // empty: no toast
    const char* message;
  } cases[] = {
      {"open", "cragline3d://open", true, {}, "Opened Cragline 3D."},
      {"blueprint", good, true, "Loaded 3D Blueprint: Storm Line", "Loaded 3D Blueprint: Storm Line"},
      {"scheme in capitals", upperScheme, true, "Loaded 3D Blueprint: Storm Line",
       "Loaded 3D Blueprint: Storm Line"},
      {"damaged code", "nimbrel-3d://blueprint?code=NM3D-0BADC0DE-AAAA", false, invalid,
       "Invalid or incomplete NM3D share code. The code is truncated or damaged"},
      {"no code", "nimbrel-3d://blueprint", false, invalid,
       "Invalid or incomplete NM3D share code. This is not"},
      {"longer than any code", "nimbrel-3d://blueprint?code=NM3D-" + QByteArray(300 * 1024, 'A'), false,
       invalid, "Invalid or incomplete NM3D share code. This is not"},
      {"other scheme", "https://hub.nimbrel.dev/app/cragline3d", false, unknown,
       "Cragline 3D cannot open this link."},
      {"other cragline3d link", "cragline3d://settings", false, unknown,
       "Cragline 3D cannot open this link."},
      {"bytes", junk, false, unknown, "Cragline 3D cannot open this link."},
      {"empty", "", false, unknown, "Cragline 3D cannot open this link."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CraglineStore store;
    const StoreValues fresh = valuesOf(store);
    QStringList toasts;
    const GameLinkOpener opener(store, [&toasts](const QString& text) { toasts << text; });
    const std::int64_t sharesBefore = sharedBlueprints();
    const GameLinkOutcome outcome = opener.open(c.link);
    EXPECT_EQ(outcome.accepted, c.accepted);
    EXPECT_TRUE(outcome.message.startsWith(QString::fromUtf8(c.message))) << outcome.message.toStdString();
    EXPECT_EQ(toasts, c.toast.isEmpty() ? QStringList() : QStringList{c.toast});
    const bool loads = c.accepted && c.toast.startsWith(u"Loaded");
    EXPECT_EQ(valuesOf(store) == kLinked, loads);
    if (!loads) {
      EXPECT_TRUE(valuesOf(store) == fresh);
    }
    // The share sheet records one share per loaded blueprint, and none for anything else.
    EXPECT_EQ(sharedBlueprints(), sharesBefore + (loads ? 1 : 0));
  }
}

// Runs the event loop until `done` or the time is up.
template <typename Done>
bool pumpUntil(Done done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A private runtime folder and the game's link socket in it, served by this test process with a
// real store behind it: the "running game" that real second starts of cragline3d talk to.
class RunningGame : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    ASSERT_TRUE(runtime_.isValid());
    ::chmod(QFile::encodeName(runtime_.path()).constData(), 0700);
    LinkChannelClaim claim = claimLinkChannel(runtime_.path(), "cragline3d://open");
    ASSERT_TRUE(claim.server) << claim.error.toStdString();
    ASSERT_FALSE(claim.forwarded);
    server_ = std::move(claim.server);
    server_->setHandler([this](const QByteArray& link) {
      ++handled_;
      return opener_.open(link);
    });
  }

  QString socketPath() const { return runtime_.path() + QStringLiteral("/cragline3d/link.sock"); }

  struct Start {
    int status = -1;
    QString out;
    QString err;
  };
  // A second start of the real game with these arguments, in this test's runtime folder.
  Start start(const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(CRAGLINE3D_EXE), args);
    Start result;
    if (!pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << "the second start did not exit";
      return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
  }

  QTemporaryDir runtime_;
  CraglineStore store_;
  QStringList toasts_;
  GameLinkOpener opener_{store_, [this](const QString& text) { toasts_ << text; }};
  std::unique_ptr<GameLinkServer> server_;
  int handled_ = 0;
};

TEST_F(RunningGame, ASecondStartHandsItsLinkToTheRunningGameAndExits) {
  struct stat folder {};
  struct stat socket {};
  ASSERT_EQ(::stat(QFile::encodeName(runtime_.path() + QStringLiteral("/cragline3d")).constData(), &folder),
            0);
  ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &socket), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(socket.st_mode & 077, 0u);  // the socket's own mode admits only its user, too

  const std::int64_t shares = sharedBlueprints();
  const Start loaded = start({QString::fromUtf8(blueprintLink("Forwarded"))});
  EXPECT_EQ(loaded.status, 0) << loaded.err.toStdString();
  EXPECT_EQ(loaded.out, QStringLiteral("cragline3d: the running game: Loaded 3D Blueprint: Forwarded\n"));
  EXPECT_TRUE(valuesOf(store_) == kLinked);
  EXPECT_EQ(sharedBlueprints(), shares + 1);
  EXPECT_EQ(toasts_, QStringList{QStringLiteral("Loaded 3D Blueprint: Forwarded")});

  // A bad link: the running game shows the failure as its toast, the start says why and fails.
  store_.applyBlueprint({1, nimbrel::BlueprintSceneKind::defenseArena, "", "", {{"altM", 4000}}, {}, {}});
  const Start refused = start({QStringLiteral("nimbrel-3d://blueprint?code=NM3D-12345678-%%%")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
  EXPECT_TRUE(refused.err.startsWith(
      QStringLiteral("cragline3d: the running game: Invalid or incomplete NM3D share code. ")))
      << refused.err.toStdString();
  EXPECT_EQ(store_.altitudeMeters(), 4000);
  EXPECT_EQ(toasts_.last(), QStringLiteral("Invalid or incomplete NM3D share code."));

  // A plain start only brings the running game forward.
  const Start plain = start({});
  EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
  EXPECT_EQ(plain.out, QStringLiteral("cragline3d: the running game: Opened Cragline 3D.\n"));
  EXPECT_EQ(handled_, 3);
}

// Raw clients of the socket, each in a thread of its own while the test runs the server's loop.
int connectTo(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray bytes = QFile::encodeName(path);
  std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Bytes the server sends until it closes the connection.
QByteArray readToEnd(int fd) {
  timeval limit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  QByteArray all;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) all.append(buffer, n);
  return all;
}

TEST_F(RunningGame, ClientsThatSendTooMuchOrNothingAreDroppedAndOthersAreStillServed) {
  // A request that announces 4 GiB is closed at once, before anything is read.
  auto huge = std::async(std::launch::async, [path = socketPath()] {
    const int fd = connectTo(path);
    const QByteArray head = QByteArray::fromHex("ffffffff") + QByteArray(1024, 'x');
    ::send(fd, head.constData(), static_cast<std::size_t>(head.size()), MSG_NOSIGNAL);
    const QByteArray answer = readToEnd(fd);
    ::close(fd);
    return answer;
  });
  ASSERT_TRUE(
      pumpUntil([&] { return huge.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
  EXPECT_TRUE(huge.get().isEmpty());

  // A client that connects and says nothing neither blocks the others nor stays for ever.
  QElapsedTimer silentFor;
  silentFor.start();
  auto silent = std::async(std::launch::async, [path = socketPath()] {
    const int fd = connectTo(path);
    const QByteArray answer = readToEnd(fd);
    ::close(fd);
    return answer;
  });
  auto forwarded = std::async(std::launch::async, [path = socketPath()] {
    // Bytes that are not UTF-8, NULs and line feeds included.
    QByteArray link("nimbrel-3d://blueprint?code=NM3D-\x00\xff\n\xc3\x28", 42);
    return forwardGameLink(path, link, 20000);
  });
  ASSERT_TRUE(pumpUntil(
      [&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
  const ForwardedLink answer = forwarded.get();
  EXPECT_TRUE(answer.delivered) << answer.error.toStdString();
  EXPECT_FALSE(answer.outcome.accepted);
  EXPECT_TRUE(answer.outcome.message.startsWith(QStringLiteral("Invalid or incomplete NM3D share code.")));
  EXPECT_LT(silentFor.elapsed(), GameLinkServer::kRequestTimeoutMs);
  ASSERT_TRUE(pumpUntil([&] { return silent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                        GameLinkServer::kRequestTimeoutMs + 10000));
  EXPECT_TRUE(silent.get().isEmpty());
  // Dropped for its silence, not at once: the server's timer is a coarse one, which may fire up
  // to 5 % early.
  EXPECT_GE(silentFor.elapsed(), GameLinkServer::kRequestTimeoutMs * 9 / 10);
  EXPECT_EQ(handled_, 1);
  EXPECT_TRUE(valuesOf(store_) != kLinked);
}

TEST_F(RunningGame, AnotherUserCannotHandOverALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // nobody:nogroup
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const ForwardedLink result = forwardGameLink(socketPath(), blueprintLink(), 5000);
    ::_exit(result.delivered ? 1 : 0);
  }
  int status = -1;
  ASSERT_TRUE(pumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(handled_, 0);
  EXPECT_TRUE(valuesOf(store_) != kLinked);
}

}  // namespace
}  // namespace cragline
