// Arbitrary parameters (presets and sky phases by name, sizes, seeds, non-finite vectors and
// steps) through the realism and debris code: every result must stay bounded and in range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/physics/voronoi_fracture_debris.h"
#include "core/realism/filmic_sky_lighting.h"
#include "core/realism/neural_radiance_cache.h"
#include "core/realism/procedural_weathering_baker.h"
#include "core/realism/scene_kit_realism.h"

namespace {

// Reads values off the front of the input, moving data and size together, so a read never passes
// the end. Once the bytes run out, each further take gives zero.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  template <typename T>
  T take() {
    T value{};
    // Too few bytes left still make a value: with 2 left, a float gets those 2 and keeps zeros in
    // the others.
    const std::size_t n = size < sizeof(T) ? size : sizeof(T);
    if (n) std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
  }
  // Braces fix the order of evaluation, so x, y and z come from consecutive groups of four bytes.
  nimbrel::Vec3f vec() { return {take<float>(), take<float>(), take<float>()}; }
};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbrel;
  const std::string_view text(reinterpret_cast<const char*>(data), size < 24 ? size : 24);
  if (auto preset = weatheringMaterialPresetFromRawValue(text)) check(rawValue(*preset) == text);
  if (auto phase = skyPhaseFromRawValue(text)) check(rawValue(*phase) == text);

  // Starts again at the first byte, so the bytes tried as names above also supply the numbers
  // below.
  Reader in{data, size};
  const auto preset = kAllWeatheringMaterialPresets[in.take<std::uint8_t>() % 6];
  // One signed byte keeps the bake small: at most 127, or 127 * 127 * 4 = 64516 bytes per texture.
  // Zero or less must give empty textures.
  const int dimension = static_cast<int>(in.take<std::int8_t>());  // small and possibly negative
  const auto seed = in.take<std::uint32_t>();
  const BakedPBRTextureSet set = ProceduralWeatheringBaker::bake(preset, dimension, seed);
  const std::size_t expected = dimension > 0 ? static_cast<std::size_t>(dimension) * dimension * 4 : 0;
  check(set.albedoRGBA.size() == expected && set.normalRGBA.size() == expected);

  const float x = in.take<float>(), y = in.take<float>();
  const int period = in.take<std::int32_t>();
  const float noise = ProceduralWeatheringBaker::valueNoise(x, y, period, seed);
  // NaN fails both comparisons, so this rejects it along with values out of range.
  check(noise >= 0.0f && noise <= 1.0f);

  const std::string source = NimbrelSceneKitRealism::microDetailShaderSource(preset, in.take<float>());
  check(source.size() < 1024);

  const Vec3f emitter = in.vec(), warm = in.vec(), cool = in.vec(), sample = in.vec();
  const Vec3f fill = NimbrelNeuralRadianceCache::computeSceneBounceFill(emitter, warm, cool, sample);
  for (float c : {fill.x, fill.y, fill.z}) check(c >= 0.0f && c <= 1.0f);

  VoronoiFractureDebris debris;
  debris.burst(in.vec(), in.take<std::int16_t>(), in.take<float>());
  check(debris.activeShardCount() <= static_cast<std::size_t>(VoronoiFractureDebris::kMaxChunksPerBurst));
  // When the input is used up, the remaining steps run with a time step of 0.
  for (int i = 0; i < 8; ++i) debris.step(in.take<float>());
  return 0;
}
