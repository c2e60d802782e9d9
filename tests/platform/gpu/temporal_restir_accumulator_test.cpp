// The accumulator on lavapipe against the CPU reference of the kernel, frame by frame: each GPU
// frame must equal the reference run on the same inputs and the GPU's own history (the previous
// output) within one 8-bit step, with motion equal within 16-bit float precision.
#include "platform/gpu/temporal_restir_accumulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "core/gpu/temporal_accumulate_reference.h"
#include "gpu_test_device.h"
#include "platform/gpu/gpu_texture.h"

namespace nimbrel {
namespace {

// Inputs of one frame, row by row from the top: w * h * 4 colour bytes and w * h positions. The
// viewProj of one frame is what the next frame is reprojected through, so a change to it shows up
// one frame later.
struct Frame {
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> colour;  // BGRA
  std::vector<Vec4f> position;
  Mat4f viewProj;
  float alpha = 0.5f;
};

// Colours from a small generator; positions put each pixel's geometry where the previous frame
// saw it `shift` pixels away (in that frame's clip space, through `prevViewProj` = diag(2,2,1,2)),
// and leave every seventh pixel without geometry.
Frame makeFrame(std::uint32_t w, std::uint32_t h, std::uint32_t seed, float shiftX, float shiftY) {
  Frame f;
  f.w = w;
  f.h = h;
  f.colour.resize(std::size_t{w} * h * 4);
  // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same colours on every run. The top
  // byte is used below because the low bits of such a generator repeat after short periods.
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < f.colour.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    f.colour[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(state >> 24);
  }
  f.position.resize(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Pixel centre plus shift, mapped to -1..1. With w = 37, x = 0 and shiftX = 3 this is 3.5 /
      // 37 * 2 - 1 = -0.811, the centre of column 3 in the previous frame. Y is flipped because
      // rows run downwards while clip space runs upwards.
      const float ndcX = ((static_cast<float>(x) + 0.5f + shiftX) / static_cast<float>(w)) * 2.0f - 1.0f;
      const float ndcY = 1.0f - ((static_cast<float>(y) + 0.5f + shiftY) / static_cast<float>(h)) * 2.0f;
      const std::size_t i = std::size_t{y} * w + x;
      // The fourth component marks geometry: 1 for a surface, 0 for none. It also serves as the
      // homogeneous 1 when the matrix is applied.
      f.position[i] = {ndcX, ndcY, 0.25f, i % 7 == 3 ? 0.0f : 1.0f};
    }
  }
  // The w scale of 2 makes the perspective divide matter: (x, y) becomes (2x, 2y) with w = 2 and
  // returns to (x, y). A kernel that skipped the divide would look twice as far from the centre.
  f.viewProj.columns = {Vec4f{2, 0, 0, 0}, Vec4f{0, 2, 0, 0}, Vec4f{0, 0, 1, 0}, Vec4f{0, 0, 0, 2}};
  return f;
}

// Leaves the alpha bytes as they were, which is 255 after makeFrame.
void fillColour(Frame& f, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  for (std::size_t i = 0; i < f.colour.size(); i += 4) {
    f.colour[i] = b;
    f.colour[i + 1] = g;
    f.colour[i + 2] = r;
  }
}

// What came back from one run. Motion stays empty when the frame was passed through, as there is
// no new motion to read then.
struct GpuFrame {
  bool accumulated = false;
  std::vector<std::uint8_t> colour;
  std::vector<Vec2f> motion;
};

class TemporalReSTIRAccumulatorTest : public testing::GpuTest {
 protected:
  // Encodes, submits and reads back one frame. The input textures are new on each call, so only
  // the accumulator carries state from one call to the next. A positionWidth other than f.w
  // produces a mismatched position texture.
  GpuFrame run(TemporalReSTIRAccumulator& acc, const Frame& f,
               std::optional<std::uint32_t> positionWidth = {}) {
    GpuFrame out;
    std::string error;
    auto colour = GpuTexture::createColour(device_, f.w, f.h, &error);
    const std::uint32_t pw = positionWidth.value_or(f.w);
    auto position = GpuTexture::createPosition(device_, pw, f.h, &error);
    EXPECT_TRUE(colour && position) << error;
    // The function returns a value, so a fatal ASSERT cannot be used here; the early return
    // reports the frame as not accumulated.
    if (!colour || !position) return out;
    EXPECT_TRUE(uploadColourBGRA(*device_, *colour, f.colour, &error)) << error;
    std::vector<Vec4f> positions = f.position;
    // Makes the upload match the texture's texel count. With width 36 instead of 37 the list is
    // cut from 851 to 828 entries; rows no longer line up, which is harmless because that frame is
    // meant to be refused.
    positions.resize(std::size_t{pw} * f.h, Vec4f{0, 0, 0, 1});
    EXPECT_TRUE(uploadPositions(*device_, *position, positions, &error)) << error;
    auto commands = device_->beginCommands(&error);
    EXPECT_TRUE(commands) << error;
    if (!commands) return out;
    const GpuTexture& shown =
        acc.encodeTemporalAccumulate(commands->handle(), *position, *colour, f.viewProj, f.alpha);
    // The pass has only been recorded so far. It must finish on the device before the readbacks
    // below, and the input textures must outlive it.
    EXPECT_TRUE(device_->submitAndWait(*commands, &error)) << error;
    // Compares addresses, not contents: a passed-through frame is the colour texture itself, while
    // equal pixels in another texture still count as accumulated.
    out.accumulated = &shown != colour.get();
    out.colour = readColourBGRA(*device_, shown, &error).value_or(std::vector<std::uint8_t>{});
    if (out.accumulated)
      out.motion = readMotion(*device_, *acc.motionTexture(), &error).value_or(std::vector<Vec2f>{});
    return out;
  }

  // The reference's result for `f` given the previous view-projection and history.
  static void expectMatchesReference(const Frame& f, const Mat4f& prevViewProj, bool reset,
                                     const std::vector<std::uint8_t>& history, const GpuFrame& gpu) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next statement.
    ASSERT_TRUE(gpu.accumulated);
    ASSERT_EQ(gpu.colour.size(), f.colour.size());
    ASSERT_EQ(gpu.motion.size(), f.position.size());
    std::vector<std::uint8_t> expected(f.colour.size());
    std::vector<Vec2f> motion(f.position.size());
    // The last argument says whether history is usable, hence the negated reset.
    const auto u = makeTemporalReSTIRUniforms(prevViewProj, f.w, f.h, f.alpha, !reset);
    ASSERT_TRUE(temporalAccumulateKernel(u, f.position, f.colour, history, expected, motion));
    int worst = 0;
    // The bytes are promoted to int before subtracting, so a negative difference does not wrap.
    // Alpha is compared along with the colours.
    for (std::size_t i = 0; i < expected.size(); ++i)
      worst = std::max(worst, std::abs(expected[i] - gpu.colour[i]));
    EXPECT_LE(worst, 1) << "largest colour difference in 8-bit steps";
    for (std::size_t i = 0; i < motion.size(); ++i) {
      // Half floats have 11 significant bits, a rounding error of up to about 0.0005 of the value,
      // so 0.001 leaves a factor of two. A component of 0.08 may differ by about 0.00008; the
      // constant term covers motion at or near zero.
      const float tolX = std::fabs(motion[i].x) * 1e-3f + 1e-6f,
                  tolY = std::fabs(motion[i].y) * 1e-3f + 1e-6f;
      if (std::fabs(gpu.motion[i].x - motion[i].x) > tolX ||
          std::fabs(gpu.motion[i].y - motion[i].y) > tolY) {
        ADD_FAILURE() << "motion of pixel " << i << ": GPU (" << gpu.motion[i].x << ", " << gpu.motion[i].y
                      << "), reference (" << motion[i].x << ", " << motion[i].y << ")";
        // One bad pixel is enough to fail; stopping here keeps a broken frame from printing
        // hundreds of messages.
        break;
      }
    }
  }
};

TEST_F(TemporalReSTIRAccumulatorTest, FramesMatchTheReferenceWithinOneStep) {
  auto acc = TemporalReSTIRAccumulator::create(device_);
  ASSERT_TRUE(acc);
  ASSERT_TRUE(acc->isReady()) << acc->pipelineStatus();

  // A frame size that is no multiple of 16, so edge work groups are partly outside.
  Frame prevUVOne = makeFrame(37, 23, 6, 0, 0);
  // Clip position (2, -2, 0.5, 2) divides to (1, -1), the bottom right corner, without rounding.
  // The loop also overwrites the pixels without geometry, so the whole frame takes this edge case.
  for (Vec4f& g : prevUVOne.position) g = {1, -1, 0.5f, 1};  // lands exactly on prevUV = (1, 1)
  Frame flat = makeFrame(37, 23, 3, 1, 1);
  fillColour(flat, 40, 200, 120);
  Frame alphaZero = makeFrame(37, 23, 4, 0, 0);
  alphaZero.alpha = 0;
  Frame alphaTwo = makeFrame(37, 23, 5, 0, 0);
  alphaTwo.alpha = 2;
  const Frame afterResize = makeFrame(20, 11, 8, -1, 1);
  // The order of the rows matters: each one is blended with the output of the row before it. The
  // reset flag is not given to the accumulator; it states when the test expects it to drop its
  // history.
  const struct {
    const char* what;
    Frame frame;
    bool reset;
  } frames[] = {
      {"first frame: no history", makeFrame(37, 23, 1, 0, 0), true},
      {"reprojection from 3 px right and 2 px up", makeFrame(37, 23, 2, 3, -2), false},
      {"flat colour: history clamped to the neighbourhood +-0.04", flat, false},
      {"blend weight 0 counts as 0.08", alphaZero, false},
      {"blend weight 2 counts as 1", alphaTwo, false},
      {"prevUV (1, 1) reads the last column and row", prevUVOne, false},
      {"a new size starts from no history", makeFrame(20, 11, 7, 2, 0), true},
      {"the frame after the new size", afterResize, false},
  };

  Mat4f prevViewProj;  // identity before the first frame
  std::vector<std::uint8_t> history;
  for (const auto& c : frames) {
    SCOPED_TRACE(c.what);
    const GpuFrame gpu = run(*acc, c.frame);
    // Gives the reference a history of the current size, since the old one is empty or belongs to
    // another size: 37 x 23 needs 3404 bytes, 20 x 11 only 880.
    if (c.reset) history.assign(c.frame.colour.size(), 0);
    expectMatchesReference(c.frame, prevViewProj, c.reset, history, gpu);
    if (c.reset) {
      EXPECT_EQ(gpu.colour.size(), c.frame.colour.size());
      for (std::size_t i = 0; i < gpu.colour.size(); i += 4) {
        for (std::size_t k = 0; k < 3; ++k) {
          ASSERT_EQ(gpu.colour[i + k], c.frame.colour[i + k]) << "a reset frame shows the current colour";
        }
      }
    }
    prevViewProj = c.frame.viewProj;
    // The GPU's own output becomes the reference's next history, so a permitted one-step
    // difference cannot build up over the frames.
    history = gpu.colour;
  }
}

TEST_F(TemporalReSTIRAccumulatorTest, PixelsWithoutGeometryKeepTheirColourAndGetNoMotion) {
  auto acc = TemporalReSTIRAccumulator::create(device_);
  ASSERT_TRUE(acc && acc->isReady());
  Frame first = makeFrame(37, 23, 11, 0, 0);
  // Run only to leave a history behind; without it the second frame would show its own colours
  // whatever the geometry.
  run(*acc, first);
  Frame second = makeFrame(37, 23, 12, 4, 4);
  const GpuFrame gpu = run(*acc, second);
  ASSERT_TRUE(gpu.accumulated);
  int checked = 0;
  for (std::size_t i = 0; i < second.position.size(); ++i) {
    // Skips pixels with geometry; the 4 pixel shift gives those a motion, so zero motion below is
    // not true of the whole frame.
    if (second.position[i].w > 0.5f) continue;
    ++checked;
    EXPECT_EQ(gpu.motion[i], (Vec2f{0, 0}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(gpu.colour[i * 4 + k], second.colour[i * 4 + k]);
  }
  // Guards against a loop that checked nothing. Indices 3, 10, ... 850 of the 851 pixels have no
  // geometry, which makes 122.
  EXPECT_GT(checked, 100);
}

// A non-finite view-projection reprojects nothing: the frame shows its own colour.
TEST_F(TemporalReSTIRAccumulatorTest, NonFiniteMatrixShowsTheCurrentColour) {
  auto acc = TemporalReSTIRAccumulator::create(device_);
  ASSERT_TRUE(acc && acc->isReady());
  Frame first = makeFrame(37, 23, 21, 0, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Set on the first frame because the second is reprojected through its predecessor's matrix. The
  // NaN in the last column makes w, and so the divided position, NaN for each point.
  first.viewProj.columns[0].x = nan;
  first.viewProj.columns[3].w = nan;
  run(*acc, first);
  Frame second = makeFrame(37, 23, 22, 0, 0);
  // A NaN blend weight must not reach the colour either.
  second.alpha = nan;
  const GpuFrame gpu = run(*acc, second);
  ASSERT_TRUE(gpu.accumulated);
  for (std::size_t i = 0; i < gpu.colour.size(); i += 4) {
    ASSERT_EQ(gpu.colour[i + 1], second.colour[i + 1]) << "pixel " << i / 4;
  }
}

// Frames that cannot be accumulated come back as the very texture that was given.
TEST_F(TemporalReSTIRAccumulatorTest, FramesPassThroughWhenTheyCannotBeAccumulated) {
  // The second argument replaces the kernel source, here with text that cannot compile.
  auto broken =
      TemporalReSTIRAccumulator::create(device_, "#version 450\nvoid main() { this is not glsl }\n");
  ASSERT_TRUE(broken) << "a kernel that does not compile still makes the object";
  EXPECT_FALSE(broken->isReady());
  EXPECT_NE(broken->pipelineStatus().find("did not compile"), std::string::npos) << broken->pipelineStatus();
  const Frame f = makeFrame(37, 23, 31, 0, 0);
  EXPECT_FALSE(run(*broken, f).accumulated);

  auto acc = TemporalReSTIRAccumulator::create(device_);
  ASSERT_TRUE(acc && acc->isReady());
  // One column short is enough to refuse the frame, even though the pipeline is ready.
  EXPECT_FALSE(run(*acc, f, 36).accumulated) << "a position frame of another size";

  auto colour = GpuTexture::createColour(device_, 8, 8);
  auto position = GpuTexture::createPosition(device_, 8, 8);
  ASSERT_TRUE(colour && position);
  // The textures were never filled; only the identity of the returned reference counts here.
  EXPECT_EQ(&acc->encodeTemporalAccumulate(VK_NULL_HANDLE, *position, *colour, Mat4f{}, 0.5f), colour.get())
      << "no command buffer";

  // After the pass-throughs the accumulator still works, from a reset frame.
  const GpuFrame next = run(*acc, f);
  EXPECT_TRUE(next.accumulated);
  EXPECT_EQ(next.colour, [&] {
    std::vector<std::uint8_t> c = f.colour;
    for (std::size_t i = 3; i < c.size(); i += 4) c[i] = 255;
    return c;
  }());
}

TEST_F(TemporalReSTIRAccumulatorTest, NoDeviceMakesNoObject) {
  EXPECT_EQ(TemporalReSTIRAccumulator::create(nullptr), nullptr);
  std::string why;
  // The filter matches no device, and the reason has to repeat it so that a user can see what was
  // looked for.
  EXPECT_EQ(VulkanComputeDevice::create({.deviceNameContains = "no such device"}, &why), nullptr);
  EXPECT_NE(why.find("no such device"), std::string::npos) << why;
}

TEST_F(TemporalReSTIRAccumulatorTest, TexturesBeyondTheDeviceLimitsAreRefused) {
  std::string error;
  const std::uint32_t max = device_->maxImageDimension2D();
  // One side over the limit is enough, and the other side of 1 keeps the request small apart from
  // that.
  EXPECT_EQ(GpuTexture::createColour(device_, max + 1, 1, &error), nullptr);
  EXPECT_NE(error.find("limits"), std::string::npos) << error;
  EXPECT_EQ(GpuTexture::createColour(device_, 0, 4, &error), nullptr);
}

}  // namespace
}  // namespace nimbrel
