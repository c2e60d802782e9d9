// The command line as scripts use it: one real nimbrel-kit process per call, compact JSON on
// stdout, errors on stderr with exit status 1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "shell_command.h"

namespace {

namespace fs = std::filesystem;

// `out` holds stdout first and then, only if stderr was not empty, the marker and the error text.
// An output that begins with the marker therefore means stdout was empty, and an exact match
// without the marker also proves that nothing went to stderr. Many checks below rely on this.
struct Result {
  int status = -1;
  std::string out;
};

class NimbrelKitCli : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder. Tests within one process reuse the same path, so the folder is emptied first; this
  // also clears what an earlier process with the same id may have left.
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("nimbrel-kit-cli-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  // Runs `nimbrel-kit ARGS` with `input` on stdin and private settings folders; stderr is
  // appended to the captured output after a "STDERR:" marker.
  // `env` holds extra VAR=value words that override the private settings.
  Result run(const std::string& args, const std::string& input = "", const std::string& env = "") {
    // Both files have fixed names and are overwritten by each call, so two calls on one fixture
    // must not overlap.
    const fs::path in = home_ / "stdin";
    const fs::path err = home_ / "stderr";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it. With no input the file is empty and the command reads end of
    // file at once instead of waiting on the test's own stdin.
    std::ofstream(in, std::ios::binary) << input;
    // `env` comes after the private settings because the last assignment of a variable wins.
    // `args` goes into the shell line unquoted, so callers quote paths themselves and may use
    // shell syntax such as a pipe. The stdin redirection must stay last, since one test cuts it
    // off with a `#`.
    const std::string command = "env XDG_CONFIG_HOME='" + (home_ / "config").string() + "' XDG_DATA_HOME='" +
                                (home_ / "data").string() + "' NIMBREL_CLOUD_DIR='" +
                                (home_ / "cloud").string() + "' NIMBREL_HUB_URL= NIMBREL_RELAY_URL= " + env +
                                " '" NIMBREL_KIT_BINARY "' " + args + " <'" + in.string() + "'";
    const nimbrel::testing::ShellResult ran = nimbrel::testing::runShellCommand(command, err);
    Result r{ran.status, ran.out};
    if (!ran.err.empty()) r.out += "STDERR:" + ran.err;
    return r;
  }

  fs::path home_;
};

// The keys are in alphabetical order without spaces, which is how `blueprint decode` prints them,
// so the round trip can compare whole strings. The dot in the title covers a character outside
// ASCII. Two other tests expect the fingerprint 904BA16F for this blueprint, so a change to its
// content has to be carried over to them.
const std::string kStoreBlueprint =
    R"({"flags":{"belayLocked":true},"kind":"defenseArena","nodes":[],"parameters":{"altM":3840,"pitons":3,"windKt":24},"presetID":"alpenglow","schemaVersion":1,"title":"Alpine Pitch 3840m · 3 Pitons"})";

TEST_F(NimbrelKitCli, CommandsAnswerWithTheirRecordsOrAClearError) {
  // Packets are little-endian: slot 2 is the byte 02, tick 5 is 05000000, 1.0 is 0000803f, score
  // 100 is 64000000 and time 1000 is e8030000. Slot 300 is refused because it does not fit in that
  // one byte. The seed case crosses midnight: 23:30 at five hours behind UTC is 04:30 UTC on the
  // next day, hence 2025-02-01.
  const struct {
    std::string args;
    std::string input;
    int status;
    std::string expected;  // a piece of the output
  } cases[] = {
      {"packet encode --mode stormRescueCoop2P --slot 2 --tick 5 --pos 1,2,3 --yaw 0.5 --pitch 0 --vel 1,2 "
       "--flags 3 --score 100 --time 1000",
       "", 0,
       "4d4e0302050000000000803f00000040000040400000003f000000000000803f000000400300000064000000e8030000\n"},
      {"packet decode "
       "4d4e0302050000000000803f00000040000040400000003f000000000000803f000000400300000064000000e8030000",
       "", 0,
       R"("playerSlot":2,"posX":1.0,"posY":2.0,"posZ":3.0,"scoreValue":100,"tick":5,"timestampMs":1000)"},
      {"packet decode 4e4d", "", 1, "STDERR:nimbrel-kit packet: not a state packet"},
      {"packet encode --slot 300 --tick 1", "", 1, "STDERR:"},
      {"bot --slot 2 --anchor 0.8,2.0,0.8 --time 1.0 --score 100", "", 0, R"("tick":20,"timestampMs":1000)"},
      {"hash --seed 0A1B2C3D --salt Summit", "", 0, "c1424009e6c727a8"},
      {"seed --date 2025-01-31T23:30:00-05:00", "", 0, R"("seedID":"2025-02-01")"},
      {"voice parse --domain cragline \"Drop piton anchor\"", "", 0, R"("actionID":"place_piton")"},
      {"blueprint encode", kStoreBlueprint, 0, R"("sha256Prefix":"904BA16F")"},
      {"blueprint decode NM3D-00000000-AAAA", "", 1, "STDERR:invalid or incomplete share code"},
      {"room invite --prefix Tid", kStoreBlueprint, 0, R"("roomCode":"TID-)"},
      {"companion --app Crag --bundle com.x --scale 0.1", "", 0, "PRODUCT_BUNDLE_IDENTIFIER: com.x.tv"},
      {"lzfse decode", "not a stream", 1, "STDERR:"},
      {"replay decode", "bvx$", 1, "STDERR:"},
      {"foley render --cue nope --space outdoorOpen --out x.wav", "", 1, "STDERR:"},
      {"no-such-command", "", 1, "STDERR:nimbrel-kit: unknown command"},
  };
  for (const auto& c : cases) {
    // The checks in the loop do not stop the test, so one run reports each failing row, and the
    // trace tells which command line it was.
    SCOPED_TRACE(c.args);
    const Result r = run(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}

// Each command's usage is written once, where it is registered: `help` lists every command,
// `--help` shows one command's usage on stdout, and a bad command line shows it on stderr after
// the reason.
TEST_F(NimbrelKitCli, UsageIsShownForHelpAndForABadCommandLine) {
  const Result list = run("help");
  EXPECT_EQ(list.status, 0);
  // `rfind` with position 0 can only match at the very start, so this is a starts-with check.
  EXPECT_EQ(list.out.rfind("usage: nimbrel-kit <command> [arguments]\n\ncommands:\n", 0), 0u) << list.out;
  EXPECT_NE(list.out.find("\n  nimbrel-kit packet decode HEX"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\n    URL is the catalog document itself"), std::string::npos) << list.out;
  // The game's commands belong to the game.
  EXPECT_EQ(list.out.find(" simulate "), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find(" expedition "), std::string::npos) << list.out;

  // The second line is indented by seven spaces, the length of "usage: ", so that the two forms
  // line up. The same text is expected from each way of asking for it, on stdout with status 0 and
  // on stderr with status 1.
  const std::string packetUsage =
      "usage: nimbrel-kit packet encode [--mode MODE] --slot S --tick N [--pos X,Y,Z] [--yaw Y] [--pitch P] "
      "[--vel X,Z] [--flags N] [--score N] [--time MS]   a state packet's 48 bytes, in hexadecimal\n"
      "       nimbrel-kit packet decode HEX   the packet those bytes hold\n";
  // `--help` wins over the rest of the line: `packet decode 4e4d` alone exits 1, but with `--help`
  // added it exits 0. A bare `packet` gives the usage without a reason before it. As whole outputs
  // are compared, a stray line on either stream fails the case.
  const struct {
    std::string args;
    int status;
    std::string expected;  // the whole output
  } cases[] = {
      {"packet --help", 0, packetUsage},
      {"packet decode 4e4d --help", 0, packetUsage},
      {"help packet", 0, packetUsage},
      {"packet", 1, "STDERR:" + packetUsage},
      {"packet encode --tick 1", 1,
       "STDERR:nimbrel-kit packet: --slot and --tick are required\n" + packetUsage},
      {"hash --seed", 1,
       "STDERR:nimbrel-kit hash: option --seed needs a value\n"
       "usage: nimbrel-kit hash --seed SEED_ID --salt SALT   the deterministic daily hash\n"},
      {"liveops refresh --endpoint", 1,
       "STDERR:nimbrel-kit liveops: option --endpoint needs a value\n"
       "usage: nimbrel-kit liveops refresh [--endpoint URL]   fetch the catalog once and print it\n"
       "  URL is the catalog document itself, as the hub fetches it, for example\n"
       "  http://127.0.0.1:8080/api/liveops-catalog.json. Without --endpoint the refresh asks the hub\n"
       "  (NIMBREL_HUB_URL, or the built-in hub) for /api/liveops-catalog.json.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.expected);
  }
}

TEST_F(NimbrelKitCli, ShareCodeRoundTripsThroughEncodeAndDecode) {
  const Result encoded = run("blueprint encode", kStoreBlueprint);
  ASSERT_EQ(encoded.status, 0) << encoded.out;
  // The key with its quotes and colon is 13 characters long, so `start` is the first character of
  // the code, which then runs up to the next quote.
  const auto start = encoded.out.find("\"shareCode\":\"") + 13;
  const std::string code = encoded.out.substr(start, encoded.out.find('"', start) - start);
  const Result decoded = run("blueprint decode " + code);
  ASSERT_EQ(decoded.status, 0) << decoded.out;
  // The decoder prints the document followed by one newline, so only that is added to the original
  // text.
  EXPECT_EQ(decoded.out, kStoreBlueprint + "\n");
}

TEST_F(NimbrelKitCli, BlueprintDecodeNamesWhyACodeFails) {
  const Result encoded = run("blueprint encode", kStoreBlueprint);
  const auto start = encoded.out.find("\"shareCode\":\"") + 13;
  const std::string code = encoded.out.substr(start, encoded.out.find('"', start) - start);
  std::string wrongDigit = code;
  // A code begins with "NM3D-904BA16F-", so index 7 is the third digit of the fingerprint, here a
  // 4 that becomes 0. The replacement is still a hexadecimal digit, which keeps the code well
  // formed and leaves the mismatch as the only thing to report.
  wrongDigit[7] = wrongDigit[7] == '0' ? '1' : '0';
  // Each row breaks a different part: no code at all, a payload three characters short behind an
  // intact fingerprint, and a full payload behind a wrong fingerprint. The texts differ so that a
  // user can tell a bad copy from the wrong input.
  const std::pair<std::string, std::string> cases[] = {
      {"hello", "not a share code"},
      {code.substr(0, code.size() - 3), "truncated or damaged"},
      {wrongDigit, "fingerprint does not match"},
  };
  for (const auto& [text, cause] : cases) {
    SCOPED_TRACE(text);
    // Here the code arrives on stdin, while the round-trip test passes it as an argument; `decode`
    // takes it either way.
    const Result r = run("blueprint decode", text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("STDERR:invalid or incomplete share code: "), 0u) << r.out;
    EXPECT_NE(r.out.find(cause), std::string::npos) << r.out;
  }
}

TEST_F(NimbrelKitCli, LzfseRoundTripsBinaryData) {
  std::string data;
  // 251 is prime and does not divide 7919, so the bytes run through each value from 0 to 250
  // before repeating. That includes zero bytes, newlines and bytes above 127, which a text-minded
  // reader or writer would damage.
  for (int i = 0; i < 20000; ++i) data += static_cast<char>((i * 7919) % 251);
  std::ofstream(home_ / "data.bin", std::ios::binary) << data;
  // The trailing `#` turns the stdin redirection that `run` appends into a shell comment;
  // otherwise the second process would read that empty file instead of the pipe. The `env`
  // settings apply to the first process only, and the shell's exit status is that of the last one,
  // the decoder.
  const Result r =
      run("lzfse encode < '" + (home_ / "data.bin").string() + "' | '" NIMBREL_KIT_BINARY "' lzfse decode #");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, data);
}

TEST_F(NimbrelKitCli, LedgerAndProfileLiveInTheRealStores) {
  // Saving and showing are separate processes, so what `show` prints can only have come from the
  // stores on disk.
  ASSERT_EQ(run("ledger save --app com.nimbrel.tidewatch --id alpine_latest", kStoreBlueprint).status, 0);
  const Result shown = run("ledger show --app com.nimbrel.tidewatch");
  EXPECT_NE(shown.out.find(R"("alpine_latest":"NM3D-904BA16F-)"), std::string::npos) << shown.out;
  EXPECT_TRUE(fs::exists(home_ / "cloud"));

  ASSERT_EQ(run("profile record-voice --app com.nimbrel.tidewatch").status, 0);
  const Result profile = run("profile show");
  EXPECT_NE(profile.out.find("used_handsfree_voice"), std::string::npos) << profile.out;
  // An app id that is not known is an error and not a new entry in the profile.
  EXPECT_EQ(run("profile record-voice --app com.example.unknown").status, 1);
}

// ---- liveops refresh -------------------------------------------------------------------------

// An HTTP server on 127.0.0.1 with its own thread, so it answers while the test waits for a
// nimbrel-kit process. Each connection gets either a catalog document or a chunked body that
// never ends (sent only as fast as the peer takes it).
class LiveOpsHttpServer {
 public:
  enum class Body { catalog, endless };

  explicit LiveOpsHttpServer(Body body) : body_(body) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system for any free one, so servers
    // in parallel tests do not collide. `getsockname` then reads back which port was given.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
    // The thread starts last, when the socket is already listening and the port is known. A client
    // that connects before the first `accept` waits in the listen queue and is not refused.
    thread_ = std::thread([this] { serve(); });
  }
  ~LiveOpsHttpServer() {
    // The order matters: the flag ends the loops in `ready`, the join waits for the thread to
    // leave them, and only then is the listener closed. Closing it earlier would take the
    // descriptor away while the thread may still be polling it.
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/api/liveops-catalog.json";
  }

 private:
  // Waits up to 100 ms for `events` on `fd`; false once the server is stopping.
  bool ready(int fd, short events) {
    pollfd p{fd, events, 0};
    while (!stop_) {
      // 100 ms is the length of a single poll, after which `stop_` is read again; the wait as a
      // whole lasts as long as the server runs. A peer that hung up also counts as ready, and the
      // `send` or `recv` that follows then reports the failure.
      if (::poll(&p, 1, 100) > 0) return true;
    }
    return false;
  }
  bool sendAll(int fd, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
      if (!ready(fd, POLLOUT)) return false;
      // `send` may take only part of the data, so the loop goes on from what was accepted. Without
      // MSG_NOSIGNAL, writing to a client that has hung up would raise SIGPIPE and kill the whole
      // test process; the endless body normally ends in just that way.
      const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += std::size_t(n);
    }
    return true;
  }
  // Connections are served one after another on this single thread, so an endless one keeps the
  // server busy until its client leaves or the server is destroyed.
  void serve() {
    while (ready(listener_, POLLIN)) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buf[4096];
      // Reading goes on to the blank line that ends the request headers, to 64 KiB, or until the
      // client closes. The request is not examined, so any path gets the same answer. Taking it in
      // before answering matters because closing a socket with unread input can reset the
      // connection and lose the response.
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && ready(fd, POLLIN)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, std::size_t(n));
      }
      if (body_ == Body::catalog) {
        const std::string doc =
            R"({"schemaVersion":3,"seasonTitle":"Thaw","drops":[{"id":"d1","title":"T","subtitle":"S",)"
            R"("badge":"NEW","presetKey":"p1","priceLabel":"Free"}]})";
        sendAll(fd,
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(doc.size()) + "\r\n\r\n" + doc);
      } else {
        // The size line of a chunk is hexadecimal, so 10000 announces 65536 bytes. Sixteen chunks
        // make exactly the 1048576-byte cap and the next one goes past it. Spaces are valid before
        // a JSON document, so the client has to stop because of the size and not because of a
        // syntax error.
        const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
        if (sendAll(
                fd,
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n")) {
          while (sendAll(fd, chunk)) {
          }
        }
      }
      ::close(fd);
    }
  }

  Body body_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it on the test's thread while the server's thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(NimbrelKitCli, LiveOpsRefreshPrintsTheServedCatalogOrFailsClearly) {
  LiveOpsHttpServer good(LiveOpsHttpServer::Body::catalog);
  LiveOpsHttpServer endless(LiveOpsHttpServer::Body::endless);
  std::string unreachable;
  {
    // Binding and then releasing a port gives one that was free a moment ago. The other two
    // servers still hold theirs, so the address cannot belong to either of them.
    LiveOpsHttpServer closed(LiveOpsHttpServer::Body::catalog);
    unreachable = closed.url();
  }  // nothing listens on that port any more
  // The printed catalog has its keys sorted and leaves out the served `schemaVersion`, so it is a
  // document written anew and not an echo of the response.
  const struct {
    std::string args;
    int status;
    std::string expected;  // the whole output, or a piece of it for failures
  } cases[] = {
      {"liveops refresh --endpoint " + good.url(), 0,
       R"({"drops":[{"badge":"NEW","id":"d1","presetKey":"p1","priceLabel":"Free","subtitle":"S","title":"T"}],)"
       R"("seasonTitle":"Thaw"})"
       "\n"},
      {"liveops refresh --endpoint " + endless.url(), 1,
       "larger than the 1048576-byte cap; the catalog keeps its built-in season"},
      {"liveops refresh --endpoint " + unreachable, 1,
       "STDERR:nimbrel-kit liveops: refresh from " + unreachable + " failed: Connection refused"},
      {"liveops refresh --endpoint file:///etc/passwd", 1, "STDERR:nimbrel-kit liveops: --endpoint must be"},
      {"liveops fetch", 1, "STDERR:usage: nimbrel-kit liveops refresh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    if (c.status == 0) {
      EXPECT_EQ(r.out, c.expected);
    } else {
      EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    }
  }
}

// ---- hub ---------------------------------------------------------------------------------------

TEST_F(NimbrelKitCli, HubPrintsTheDayTheSeasonAfterARefreshAndThePortals) {
  LiveOpsHttpServer good(LiveOpsHttpServer::Body::catalog);
  // The command adds `/api/liveops-catalog.json` to the hub address itself, so only the part in
  // front of it is passed on.
  const std::string hub = good.url().substr(0, good.url().find("/api/"));
  const Result served = run("hub --date 2025-01-31T23:59:59Z", "", "NIMBREL_HUB_URL=" + hub);
  ASSERT_EQ(served.status, 0) << served.out;
  // Parsing the whole output also proves that nothing was written to stderr, since a marker after
  // the document would make the parse throw.
  const auto doc = nlohmann::json::parse(served.out);
  EXPECT_EQ(doc["app"], "com.nimbrel.tidewatch");
  EXPECT_EQ(doc["seedID"], "2025-01-31");
  ASSERT_EQ(doc["contracts"].size(), 3u);
  EXPECT_EQ(doc["contracts"][0]["title"], "Verify zero layout conflicts & clearances");
  // A contract's id is the day's seed id, an underscore and its index from zero, so the third
  // contract of this day ends in `_2`.
  EXPECT_EQ(doc["contracts"][2]["id"], "2025-01-31_2");
  EXPECT_EQ(doc["contracts"][1]["completed"], false);
  EXPECT_EQ(doc["seasonTitle"], "Thaw");
  ASSERT_EQ(doc["drops"].size(), 1u);
  EXPECT_EQ(doc["drops"][0]["id"], "d1");
  ASSERT_EQ(doc["portals"].size(), 9u);
  EXPECT_EQ(doc["portals"][7]["title"], "Cragline 3D");
  EXPECT_EQ(doc["portals"][7]["urlScheme"], "cragline3d://open");
  EXPECT_EQ(doc["portals"][7]["webPreviewURL"], hub + "/app/cragline3d");

  // The next UTC day draws another set.
  const auto nextDay = nlohmann::json::parse(run("hub --date 2025-02-01", "", "NIMBREL_HUB_URL=" + hub).out);
  EXPECT_EQ(nextDay["seedID"], "2025-02-01");
  EXPECT_NE(nextDay["contracts"][0]["title"], doc["contracts"][0]["title"]);
}

TEST_F(NimbrelKitCli, HubKeepsTheBuiltInSeasonWhenTheRefreshFails) {
  std::string unreachable;
  {
    LiveOpsHttpServer closed(LiveOpsHttpServer::Body::catalog);
    unreachable = closed.url().substr(0, closed.url().find("/api/"));
  }
  const Result r = run("hub --date 2025-01-31", "", "NIMBREL_HUB_URL=" + unreachable);
  // A failed refresh is not a failed command: the page is still printed on stdout with status 0
  // and the reason goes to stderr. Scripts that need the live season have to look at stderr.
  ASSERT_EQ(r.status, 0) << r.out;
  const auto marker = r.out.find("STDERR:");
  ASSERT_NE(marker, std::string::npos);
  EXPECT_NE(
      r.out.find("nimbrel-kit hub: refresh from " + unreachable +
                 "/api/liveops-catalog.json failed: Connection refused; the hub shows its built-in season"),
      std::string::npos)
      << r.out;
  // The text before the marker is stdout alone, and it must be a complete document even though the
  // refresh failed.
  const auto doc = nlohmann::json::parse(r.out.substr(0, marker));
  EXPECT_EQ(doc["seasonTitle"], "Winter Studio Collection");
  ASSERT_EQ(doc["drops"].size(), 3u);
  EXPECT_EQ(doc["drops"][0]["id"], "drop_nordic_oak");

  // An impossible month, a stray word and an option without its value are each refused before any
  // of the page is printed.
  for (const char* args : {"hub --date 2025-13-40", "hub today", "hub --date"}) {
    SCOPED_TRACE(args);
    const Result bad = run(args, "", "NIMBREL_HUB_URL=" + unreachable);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out.rfind("STDERR:", 0), 0u) << "nothing on stdout: " << bad.out;
  }
}

// ---- Foley renders and number edges: output files are created safely, and numbers at the
// edges of their types survive the round trip through the command line.

std::string readAll(const fs::path& path) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
  // string, so the comparisons in the test fail instead of throwing.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(NimbrelKitCli, FoleyRenderWritesOnlyItsOwnFreshFileAndReportsEveryFailure) {
  const std::string render = "foley render --cue timberStep --space studioIndoor --tail 0.05 --out ";
  // A link planted where a predictable temporary would go, pointing at a file of ours.
  const fs::path victim = home_ / "victim.txt";
  std::ofstream(victim) << "keep me";
  const fs::path out = home_ / "out.wav";
  // If the command opened `out.wav.part` for writing by name, it would follow this link and
  // overwrite `victim.txt` with sound data.
  fs::create_symlink(victim, home_ / "out.wav.part");
  const Result written = run(render + "'" + out.string() + "'");
  ASSERT_EQ(written.status, 0) << written.out;
  EXPECT_TRUE(readAll(victim) == "keep me") << "the planted link was followed";
  EXPECT_FALSE(fs::is_symlink(out));
  EXPECT_TRUE(readAll(out).starts_with("RIFF"));

  // A folder at the destination, or no folder to put it in: exit 1 with the reason, and
  // nothing left behind.
  const fs::path folder = home_ / "taken";
  // The inner folder makes the destination non-empty, so it cannot be replaced by a file or
  // removed as an empty folder, and its survival is checked after the loop.
  fs::create_directories(folder / "inside");
  const struct {
    fs::path out;
    std::string reason;
  } failures[] = {{folder, "Is a directory"}, {home_ / "missing" / "out.wav", "No such file or directory"}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.out);
    const Result r = run(render + "'" + f.out.string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("STDERR:nimbrel-kit foley: could not write"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(f.reason), std::string::npos) << r.out;
  }
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(home_)) {
    // The planted link has the same extension and is expected to remain, so links are skipped and
    // only real leftovers count.
    if (entry.path().extension() == ".part" && !entry.is_symlink()) left.push_back(entry.path().string());
  }
  // The message after `<<` is evaluated only when the check fails, so `front()` is not called on
  // an empty list.
  EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(NimbrelKitCli, FloatsAtTheEdgesOfTheirRangeRoundTrip) {
  // The largest float is written 3.4028235e+38, which reads back as a double just above it.
  const std::string blueprint =
      R"({"flags":{},"kind":"defenseArena","nodes":[{"kind":"edge","scale":1e-45,"x":3.4028234663852886e+38,"y":-3.4028234663852886e+38,"yawDeg":-1e-45,"z":0}],"parameters":{"floatMax":3.4028234663852886e+38},"presetID":"p","schemaVersion":1.0,"title":"Edges"})";
  // Node positions are floats and come back shortened to 3.4028235e+38, while the value under
  // `parameters` keeps all its digits, so it is held as a double. The schema version goes in as
  // 1.0 and comes out as the integer 1.
  const Result encoded = run("blueprint encode", blueprint);
  ASSERT_EQ(encoded.status, 0) << encoded.out;
  const auto start = encoded.out.find("\"shareCode\":\"") + 13;
  const std::string code = encoded.out.substr(start, encoded.out.find('"', start) - start);
  const Result decoded = run("blueprint decode " + code);
  ASSERT_EQ(decoded.status, 0) << decoded.out;
  EXPECT_EQ(
      decoded.out,
      R"({"flags":{},"kind":"defenseArena","nodes":[{"kind":"edge","scale":1e-45,"x":3.4028235e+38,"y":-3.4028235e+38,"yawDeg":-1e-45,"z":0}],"parameters":{"floatMax":3.4028234663852886e+38},"presetID":"p","schemaVersion":1,"title":"Edges"})"
      "\n");

  // A packet printed with the smallest and largest floats is accepted back as it was printed.
  const Result packet =
      run("packet encode --slot 1 --tick 2 --pos 1e-45,-3.4028235e+38,3.4028235e+38 --vel -1e-45,0");
  ASSERT_EQ(packet.status, 0) << packet.out;
  // The last character is the newline after the hexadecimal text and is not part of the packet.
  const Result shown = run("packet decode " + packet.out.substr(0, packet.out.size() - 1));
  EXPECT_NE(shown.out.find(R"("posX":1e-45,"posY":-3.4028235e+38,"posZ":3.4028235e+38)"), std::string::npos)
      << shown.out;
  // 3.5e38 is above the largest float, about 3.4028235e38, and must be refused instead of turning
  // into infinity in the packet.
  EXPECT_EQ(run("packet encode --slot 1 --tick 2 --pos 3.5e38,0,0").status, 1);
}

// ---- Streams on stdin that never end: decoders read a block header, refuse, and stop ----

struct EndlessRun {
  // Stays at -1 when the pipe or the process could not be created, and also when the command was
  // ended by a signal, so a crash is not mistaken for an orderly exit with status 1.
  int status = -1;
  std::size_t bytesWritten = 0;  // how much of the endless input the command took before exiting
  long maxRssKb = 0;
  std::string err;
};

// Runs `nimbrel-kit ARGS` with a pipe on stdin into which `prefix` and then endless filler bytes
// are written until the command exits (or, if it never stops reading, until `ceiling` bytes).
EndlessRun runWithEndlessInput(const std::vector<std::string>& args, const std::string& prefix,
                               const std::filesystem::path& errFile, std::size_t ceiling) {
  EndlessRun r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  struct sigaction ignore {
  }, previous{};
  // Ignored before the fork, because the command may exit while the parent is still writing. The
  // child inherits this setting through `execv`; the parent puts its previous handler back at the
  // end.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);  // a write after the command exits fails with EPIPE

  const pid_t pid = ::fork();
  // The child keeps only its copy of the read end, as stdin, and the parent closes its own read
  // end after the fork. If the child kept the write end it would never see end of file, and if the
  // parent kept the read end its writes would block instead of failing once the command is gone.
  if (pid == 0) {
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    ::close(fds[1]);
    // Truncating means a run does not show errors from an earlier run that used the same file.
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(err, 2);
    ::dup2(null, 1);
    std::vector<char*> argv{const_cast<char*>(NIMBREL_KIT_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(NIMBREL_KIT_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(fds[0]);
  std::string chunk = prefix;
  // The first chunk is the prefix padded with filler to 64 KiB; taking the larger size keeps a
  // longer prefix from being cut.
  chunk.resize(std::max<std::size_t>(prefix.size(), 1 << 16), 'x');
  std::size_t offset = 0;
  // With a ceiling of 0 nothing is written and the pipe is closed at once, which gives the command
  // an empty stdin. A failed fork, where `pid` is -1, skips the loop as well.
  while (pid > 0 && r.bytesWritten < ceiling) {
    // The pipe blocks when it is full, so the count grows only as the command reads, apart from
    // what the pipe itself can hold.
    const ssize_t n = ::write(fds[1], chunk.data() + offset, chunk.size() - offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // EPIPE: the command has stopped reading
    }
    r.bytesWritten += static_cast<std::size_t>(n);
    offset += static_cast<std::size_t>(n);
    // Once the first chunk has gone out completely it is replaced by pure filler, so the prefix is
    // sent only once, at the start of the stream.
    if (offset == chunk.size()) {
      chunk.assign(1 << 16, 'x');
      offset = 0;
    }
  }
  ::close(fds[1]);
  int raw = 0;
  rusage usage{};
  // The write end has to be closed before this wait: a command still reading at the ceiling would
  // otherwise wait for more input while the parent waits for it. `wait4` is used because it also
  // gives the memory peak of this one child, in kilobytes on Linux.
  if (pid > 0 && ::wait4(pid, &raw, 0, &usage) == pid) {
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.maxRssKb = usage.ru_maxrss;
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  std::ifstream errIn(errFile);
  r.err.assign(std::istreambuf_iterator<char>(errIn), std::istreambuf_iterator<char>());
  return r;
}

// Lowest byte first, as the block headers in these streams store their sizes: 1001 is 0x3E9 and
// becomes E9 03 00 00. The result is four bytes long even when some of them are zero.
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

TEST_F(NimbrelKitCli, DecodersRefuseAnEndlessStreamAfterItsFirstBlockHeader) {
  constexpr std::size_t kCeiling = std::size_t{64} << 20;
  const fs::path errFile = home_ / "stderr";
  // The same command with nothing on stdin, for the process's own memory.
  const EndlessRun idle = runWithEndlessInput({"lzfse", "decode"}, "", errFile, 0);
  ASSERT_EQ(idle.status, 1) << idle.err;
  // With an empty prefix the stream starts with filler, which is no block magic. The other rows
  // give a valid magic and then a size that must be refused from the header alone; 1001 is just
  // one byte over its limit of 1000.
  const struct {
    std::vector<std::string> args;
    std::string prefix;
    std::string expected;  // a piece of the error
  } cases[] = {
      {{"lzfse", "decode"}, "", "not an LZFSE stream"},
      {{"replay", "decode"}, "", "not an LZFSE stream"},
      // A stored block of 4 GiB, beyond the default 256 MiB output cap.
      {{"lzfse", "decode"}, "bvx-" + le32(0xFFFFFFFF), "decodes to more bytes than allowed"},
      // 20 MiB, beyond what a replay package may decompress to.
      {{"replay", "decode"}, "bvx-" + le32(20u << 20), "decodes to more bytes than allowed"},
      {{"lzfse", "decode", "--max-bytes", "1000"}, "bvx-" + le32(1001), "decodes to more bytes than allowed"},
      // An LZVN block of 1,000 bytes that claims a 4 GiB payload to wait for.
      {{"lzfse", "decode"}, "bvxn" + le32(1000) + le32(0xFFFFFFF0), "corrupt"},
  };
  for (const auto& c : cases) {
    // Only the four magic letters go into the trace, since the size bytes after them are not
    // printable text.
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " after \"" + c.prefix.substr(0, 4) + "\"");
    const EndlessRun r = runWithEndlessInput(c.args, c.prefix, errFile, kCeiling);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    // What the pipe and the stdin buffer hold when the command exits; all the rest was refused.
    EXPECT_LT(r.bytesWritten, std::size_t{1} << 20);
    // The margin is 16 MiB above the idle run. A decoder that filled a buffer of the declared size
    // before checking it would exceed this even for the 20 MiB block.
    EXPECT_LT(r.maxRssKb, idle.maxRssKb + 16 * 1024);
  }
}

// ---- Saves to the local and shared stores: failures and unreadable records ----

const std::string kLedgerKey = "com.nimbrel.workspace_crdt.com.nimbrel.tidewatch";
// The key is also the file name of the record in both stores. There is one profile for all apps,
// whereas the ledger's key ends in the app's id.
const std::string kProfileKey = "com.nimbrel.studio_portfolio_graph_crdt_v2";

// A command whose record did not reach a store exits 1, names the store and the reason, and does
// not print the record as if it were saved; the same command succeeds once the store is usable.
TEST_F(NimbrelKitCli, SaveThatMissesAStoreExitsWithTheStoreAndTheReason) {
  // These two paths must match the XDG_CONFIG_HOME and NIMBREL_CLOUD_DIR values that `run` passes
  // to the command.
  const fs::path local = home_ / "config" / "cragline3d" / "defaults";
  const fs::path cloud = home_ / "cloud";
  const struct {
    std::string args;
    std::string input;
    fs::path folder;
    std::string key;
    std::string store;
  } cases[] = {
      {"ledger save --app com.nimbrel.tidewatch --id a", kStoreBlueprint, local, kLedgerKey, "local store"},
      {"profile record-voice --app com.nimbrel.tidewatch", "", cloud, kProfileKey, "shared store"},
      {"profile record-visit --app com.nimbrel.tidewatch", "", cloud, kProfileKey, "shared store"},
      {"profile record-share --app com.nimbrel.tidewatch", "", local, kProfileKey, "local store"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(c.folder / c.key);  // a record saved by an earlier case
    // A folder with something in it, standing where the record belongs, cannot be replaced by a
    // file, so this one store fails while the other stays usable. An earlier save has to be
    // removed first, because a folder cannot be created over a file.
    fs::create_directories(c.folder / c.key / "inside");
    const Result failed = run(c.args, c.input);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out.find("STDERR:"), 0u) << "nothing on stdout: " << failed.out;
    // Cuts the line before its first option, so `ledger save --app ...` becomes `ledger save`, the
    // name these messages start with.
    const std::string command = c.args.substr(0, c.args.find(" --"));
    EXPECT_NE(failed.out.find("nimbrel-kit " + command + ": not saved to the " + c.store + " (" +
                              c.folder.string() + "): cannot replace " + c.key + ": Is a directory\n"),
              std::string::npos)
        << failed.out;
    fs::remove_all(c.folder / c.key);
    const Result saved = run(c.args, c.input);
    EXPECT_EQ(saved.status, 0) << saved.out;
    EXPECT_TRUE(fs::is_regular_file(c.folder / c.key));
  }
}

// A stored profile this version cannot read is replaced by the next save, but kept beside it.
TEST_F(NimbrelKitCli, UnreadableStoredProfileIsKeptAsideBeforeItIsReplaced) {
  // The text is valid JSON, but it has another schema version and a word in
  // `sharedBlueprintCount`, so it fails as a profile and not as JSON.
  const std::string foreign =
      R"({"bestMetrics":{},"milestones":[],"schemaVersion":3,"sharedBlueprintCount":"many",)"
      R"("unlockedRewardIDs":[],"updatedEpochSec":1,"visitedApps":["x"],"voiceCommandsExecuted":7})";
  fs::create_directories(home_ / "cloud");
  std::ofstream(home_ / "cloud" / kProfileKey, std::ios::binary) << foreign;
  const Result r = run("profile record-visit --app com.nimbrel.tidewatch");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(home_ / "cloud")) {
    // The end of the name is chosen by the command, so the copy is found by how its name starts.
    if (e.path().filename().string().starts_with(kProfileKey + ".unreadable-")) aside.push_back(e.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  std::ifstream kept(aside.front(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), foreign);
  EXPECT_NE(r.out.find("STDERR:nimbrel: the shared store's copy of " + kProfileKey +
                       " could not be read; kept it as " + aside.front().string() + " and replaced it\n"),
            std::string::npos)
      << r.out;
  // The visit was recorded in a fresh profile that can be read again, so the unreadable one did
  // not block later commands.
  EXPECT_NE(run("profile show").out.find("com.nimbrel.tidewatch"), std::string::npos);
}

}  // namespace

namespace {

// The checksum PNG uses: it starts with all bits set, takes the lowest bit first and inverts the
// result. Reading the bytes as unsigned matters, since a signed 0x89 would be extended to
// 0xFFFFFF89 and spoil the upper bits.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // `0u - (crc & 1u)` is all ones when the lowest bit is set and zero otherwise, so the
    // polynomial is applied only when a 1 is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its integers highest byte first, the reverse of `le32`: 20000 is 0x4E20 and becomes
// 00 00 4E 20.
std::string bigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
  // The length counts the data alone, while the checksum covers the type and the data but not the
  // length.
  return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A PNG that declares 20000 x 20000 RGB pixels (1.6 GB decoded) and holds a few bytes of them.
std::string hugePngHeader() {
  // After width and height come 8 bits per sample and colour type 2, which is RGB. The explicit
  // length of 5 is needed because a plain string literal would end at its first zero byte. The 1.6
  // GB is 20000 x 20000 pixels at four bytes each.
  const std::string header = bigEndian(20000) + bigEndian(20000) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
         pngChunk("IDAT", std::string(16, '\0'));
}

}  // namespace

// The release audit prints the whole report and tells pass (0), fail (2) and error (1) apart.
TEST_F(NimbrelKitCli, AuditExitsByTheVerdictAndExplainsWhatItCannotRead) {
  // A left-to-right grey ramp: a full tonal range, no highlight, no text.
  QImage ramp(320, 200, QImage::Format_RGB32);
  for (int y = 0; y < ramp.height(); ++y) {
    // The grey depends on the column only and grows from 0 at the left through 120 in the middle
    // to 239 at the right edge, so no pixel comes near white.
    for (int x = 0; x < ramp.width(); ++x)
      ramp.setPixel(x, y, qRgb(x * 240 / 320, x * 240 / 320, x * 240 / 320));
  }
  ASSERT_TRUE(ramp.save(QString::fromStdString((home_ / "ramp.png").string())));
  QImage white(320, 200, QImage::Format_RGB32);
  white.fill(Qt::white);
  ASSERT_TRUE(white.save(QString::fromStdString((home_ / "white.png").string())));
  std::ofstream(home_ / "notes.png") << "not an image";
  // Opening the stream is enough to create a file of zero bytes.
  std::ofstream(home_ / "empty.png");
  std::ofstream(home_ / "huge.png", std::ios::binary) << hugePngHeader();

  const std::string dir = home_.string() + "/";
  // Without `--app` the name in the report is the file's name without its extension. The white
  // image still fails with `--max-blowout 100`: that gate passes, but the verdict rests on other
  // checks too. `nan` and `-inf` can be read as numbers, so they need a refusal of their own.
  const struct {
    std::string args;
    std::string env;
    int status;
    std::string expected;  // a piece of the output
  } cases[] = {
      {"audit " + dir + "ramp.png", "", 0, R"({"appName":"ramp","ocr":{"leakedDevJargonTerms":[])"},
      {"audit " + dir + "ramp.png --app Cragline", "", 0, R"("overallPassed":true,)"},
      {"audit " + dir + "white.png --app Cragline", "", 2, R"("realismScoreOutOf100":60})"},
      {"audit " + dir + "white.png --max-blowout 100", "", 2, R"("passedBlowoutGate":true,)"},
      {"audit " + dir + "ramp.png --max-blowout nan", "", 1,
       "STDERR:nimbrel-kit audit: --max-blowout must be a finite number of percent\n"},
      {"audit " + dir + "ramp.png --max-blowout -inf", "", 1,
       "STDERR:nimbrel-kit audit: --max-blowout must be"},
      {"audit " + dir + "notes.png", "", 1, "STDERR:nimbrel-kit audit: cannot read the image"},
      {"audit " + dir + "empty.png", "", 1, "STDERR:nimbrel-kit audit: cannot read the image"},
      {"audit " + dir + "missing.png", "", 1, "STDERR:nimbrel-kit audit: cannot read the image"},
      {"audit " + dir + "huge.png", "", 1, "the image is 20000 x 20000 pixels, more than the 256 MB"},
      {"audit " + dir + "ramp.png", "TESSDATA_PREFIX=" + dir + "no-data", 1,
       "STDERR:nimbrel-kit audit: Tesseract's English model " + dir + "no-data/eng.traineddata is missing"},
      {"audit", "", 1, "STDERR:usage: nimbrel-kit audit IMAGE"},
      {"audit " + dir + "ramp.png --dpi 3", "", 1, "STDERR:nimbrel-kit audit: unknown option --dpi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args, "", c.env);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    // Both verdicts, pass and fail, print a full report that must parse as a whole; only an error
    // prints none. The images hold no text, so no token may be recognised in either of them.
    if (c.status != 1) {
      const auto report = nlohmann::json::parse(r.out);
      EXPECT_EQ(report["photorealism"]["width"], 320);
      EXPECT_EQ(report["ocr"]["recognizedTokenCount"], 0);
    }
  }
}
