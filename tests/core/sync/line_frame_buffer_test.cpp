/*
 * Feeds byte pieces to a buffer that cuts a stream into lines at line feeds and passes each
 * complete line to a callback. Incomplete text waits for the next append, an overlong line is
 * thrown away up to its line feed, and too many discarded bytes make the buffer refuse all further
 * input. That state lives in the buffer, so each case or test starts with a new one.
 */
#include "core/sync/line_frame_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbrel {
namespace {

// Only a view: the string must outlive the call that uses it.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Feeds the pieces in turn and collects every line handed out.
std::vector<std::string> linesOf(LineFrameBuffer& buffer, const std::vector<std::string>& pieces) {
  std::vector<std::string> lines;
  for (const auto& piece : pieces) {
    buffer.append(bytes(piece), [&](std::span<const std::uint8_t> line) {
      // Copies the line, so the collected text doesn't depend on the buffer's storage.
      lines.emplace_back(reinterpret_cast<const char*>(line.data()), line.size());
    });
  }
  return lines;
}

TEST(LineFrameBuffer, SplitsAndJoinsLinesHoweverTheStreamArrives) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    // Bytes left after the last line feed: "thr" leaves 3.
    std::size_t pending;
  };
  const std::vector<Case> cases = {
      {"one line in one read", {"NM3D-AB-xy\n"}, {"NM3D-AB-xy"}, 0},
      {"one line in three reads", {"NM3D-", "AB-x", "y\n"}, {"NM3D-AB-xy"}, 0},
      {"two lines in one read", {"one\ntwo\n"}, {"one", "two"}, 0},
      {"a line and the start of the next", {"one\ntw", "o\nthr"}, {"one", "two"}, 3},
      {"line feed alone in a read", {"one", "\n", "\n"}, {"one", ""}, 0},
      {"no line feed yet", {"partial"}, {}, 7},
  };
  for (const auto& c : cases) {
    LineFrameBuffer buffer;
    EXPECT_EQ(linesOf(buffer, c.pieces), c.lines) << c.name;
    EXPECT_EQ(buffer.pendingBytes(), c.pending) << c.name;
  }
}

TEST(LineFrameBuffer, DropsAnOverlongLineUpToItsLineFeedAndKeepsTheNext) {
  // The limit is inclusive: a line of exactly kMaxLineBytes is delivered, and one byte more is
  // dropped.
  const std::string longest(LineFrameBuffer::kMaxLineBytes, 'a');
  const std::string tooLong(LineFrameBuffer::kMaxLineBytes + 1, 'b');
  LineFrameBuffer buffer;
  // The overlong line arrives in pieces that each fit; the line after it is whole again.
  const auto lines =
      linesOf(buffer, {longest + "\n", tooLong.substr(0, 5000), tooLong.substr(5000), "tail\nnext\n"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], longest);
  EXPECT_EQ(lines[1], "next");
  // The 4 is "tail", which still belongs to the overlong line; its line feed isn't counted.
  EXPECT_EQ(buffer.discardedBytes(), tooLong.size() + 4);
  EXPECT_FALSE(buffer.exhausted());
}

TEST(LineFrameBuffer, HoldsBoundedMemoryAndGivesUpOnAFlood) {
  LineFrameBuffer buffer;
  const std::string chunk(64 * 1024, 'x');
  bool open = true;
  std::size_t fed = 0;
  // The 10 MiB bound ends the loop even if append never reports false.
  while (open && fed < 10u * 1024 * 1024) {
    open = buffer.append(bytes(chunk), [](std::span<const std::uint8_t>) { FAIL() << "no line expected"; });
    fed += chunk.size();
    EXPECT_LE(buffer.pendingBytes(), LineFrameBuffer::kMaxLineBytes);
  }
  EXPECT_FALSE(open);
  EXPECT_TRUE(buffer.exhausted());
  EXPECT_LE(fed, LineFrameBuffer::kMaxDiscardedBytes + 2 * chunk.size());
  // Nothing more is taken, not even a good line.
  int lines = 0;
  // The leading line feed would end the flood's line and make "ok" a good one if the buffer still
  // accepted input.
  EXPECT_FALSE(buffer.append(bytes("\nok\n"), [&](std::span<const std::uint8_t>) { ++lines; }));
  EXPECT_EQ(lines, 0);
}

}  // namespace
}  // namespace nimbrel
