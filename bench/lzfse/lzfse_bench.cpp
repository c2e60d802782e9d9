// Compression ratio and throughput of the kit's LZFSE codec on the test vectors of
// tests/data/lzfse. Each encode run reports our stream size beside the size of the conforming
// encoder's stream stored with the vector ("size_vs_reference" below 1.0 means ours is smaller).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/lzfse/lzfse.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readVector(const std::string& file) {
  std::ifstream in(std::filesystem::path(NIMBREL_LZFSE_VECTOR_DIR) / file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void encode(benchmark::State& state, const std::string& name) {
  const Bytes input = readVector(name + ".bin");
  const Bytes reference = readVector(name + ".lzfse");
  std::size_t size = 0;
  for (auto _ : state) {
    const Bytes stream = nimbrel::lzfseEncode(input);
    size = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["reference_bytes"] = static_cast<double>(reference.size());
  state.counters["size_vs_reference"] = static_cast<double>(size) / static_cast<double>(reference.size());
}

// Decodes our own stream, or with `theirs` the stream that came with the vector.
void decode(benchmark::State& state, const std::string& name, bool theirs) {
  const Bytes input = readVector(name + ".bin");
  const Bytes stream = theirs ? readVector(name + ".lzfse") : nimbrel::lzfseEncode(input);
  for (auto _ : state) {
    const auto out = nimbrel::lzfseDecode(stream, input.size());
    if (!out || *out != input) {
      state.SkipWithError("stream did not decode to its input");
      break;
    }
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

const bool registered = [] {
  for (const std::string name : {"replay_medium", "replay_large", "text_repeat"}) {
    benchmark::RegisterBenchmark(("encode/" + name).c_str(), encode, name)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("decode_ours/" + name).c_str(), decode, name, false)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("decode_reference_stream/" + name).c_str(), decode, name, true)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
