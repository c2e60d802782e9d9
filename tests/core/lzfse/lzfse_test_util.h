// Helpers shared by the codec tests: the test vectors, file reading and a walk over a stream's
// block headers.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nimbrel::test {

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The vectors of tests/data/lzfse: NAME.lzfse is a stream another conforming encoder wrote for
// the input NAME.bin. The input of "zeros_1m", a mebibyte of zero bytes, is made here rather
// than stored.
inline std::vector<std::uint8_t> vectorStream(const std::string& name) {
  return readFile(std::filesystem::path(NIMBREL_LZFSE_VECTOR_DIR) / (name + ".lzfse"));
}
inline std::vector<std::uint8_t> vectorInput(const std::string& name) {
  if (name == "zeros_1m") return std::vector<std::uint8_t>(std::size_t{1} << 20, 0);
  return readFile(std::filesystem::path(NIMBREL_LZFSE_VECTOR_DIR) / (name + ".bin"));
}

inline std::uint32_t le32(const std::vector<std::uint8_t>& s, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

struct BlockSpan {
  std::string kind;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// Splits a well-formed stream into its blocks (the end marker included).
inline std::vector<BlockSpan> blocks(const std::vector<std::uint8_t>& s) {
  std::vector<BlockSpan> out;
  std::size_t at = 0;
  while (at + 4 <= s.size()) {
    BlockSpan b{std::string(reinterpret_cast<const char*>(s.data() + at), 4), at, 4};
    if (b.kind == "bvx-") {
      b.size = 8 + le32(s, at + 4);
    } else if (b.kind == "bvxn") {
      b.size = 12 + le32(s, at + 8);
    } else if (b.kind == "bvx2") {
      std::uint64_t w0, w1, w2;
      std::memcpy(&w0, s.data() + at + 8, 8);
      std::memcpy(&w1, s.data() + at + 16, 8);
      std::memcpy(&w2, s.data() + at + 24, 8);
      b.size = (w2 & 0xffffffffu) + ((w0 >> 20) & 0xfffff) + ((w1 >> 40) & 0xfffff);
    } else if (b.kind != "bvx$") {
      break;
    }
    out.push_back(b);
    if (b.kind == "bvx$") break;
    at += b.size;
  }
  return out;
}

inline std::vector<std::string> blockKinds(const std::vector<std::uint8_t>& s) {
  std::vector<std::string> kinds;
  for (const auto& b : blocks(s)) kinds.push_back(b.kind);
  return kinds;
}

}  // namespace nimbrel::test
