// Driver used outside the fuzz build: feeds a fuzz target every file of its seed corpus, the
// empty input, and a fixed set of byte-level mutations of each seed, so the ordinary test run
// keeps every target compiling and crash-free on inputs that once mattered.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::uint32_t nextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

void runMutations(const std::vector<std::uint8_t>& seed, std::uint32_t salt) {
  std::uint32_t state = 0x9E3779B9u ^ salt;
  for (int round = 0; round < 64; ++round) {
    std::vector<std::uint8_t> input = seed;
    const int edits = 1 + static_cast<int>(nextRandom(state) % 4);
    for (int e = 0; e < edits; ++e) {
      const std::uint32_t r = nextRandom(state);
      switch (r % 4) {
        case 0:
          if (!input.empty()) input[nextRandom(state) % input.size()] ^= static_cast<std::uint8_t>(r >> 8);
          break;
        case 1:
          if (!input.empty()) input.resize(nextRandom(state) % input.size());
          break;
        case 2:
          input.insert(input.begin() + (input.empty() ? 0 : nextRandom(state) % input.size()),
                       static_cast<std::uint8_t>(r >> 16));
          break;
        default:
          if (!input.empty()) input[nextRandom(state) % input.size()] = static_cast<std::uint8_t>(0xFF);
          break;
      }
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerTestOneInput(nullptr, 0);
  std::size_t files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path root(argv[i]);
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::is_directory(root)) {
      for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.is_regular_file()) paths.push_back(entry.path());
      }
    } else if (std::filesystem::is_regular_file(root)) {
      paths.push_back(root);
    }
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      runMutations(bytes, static_cast<std::uint32_t>(files));
      ++files;
    }
  }
  std::printf("replayed %zu seed files with mutations\n", files);
  return 0;
}
