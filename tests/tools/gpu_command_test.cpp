// nimbrel-kit gpu and cascades as a script runs them: frame files accumulated on the GPU
// (lavapipe) and by the CPU reference giving the same pictures within one 8-bit step, the CPU
// used when no Vulkan driver is found, a clear error for each bad frame file, and the cascade
// matrices as JSON.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QImage>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/gpu/accumulation_frame_file.h"
#include "core/gpu/temporal_accumulate_reference.h"
#include "shell_command.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder with a frames subfolder for input, runs the nimbrel-kit
// binary through a shell and keeps its status, stdout and stderr. TearDown() removes the folder,
// so tests share no files.
class GpuCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nimbrel-gpu-cli-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    folder_ = pattern;
    fs::create_directories(folder_ / "frames");
  }
  void TearDown() override { fs::remove_all(folder_); }

  using Result = testing::ShellResult;

  // `env` holds VAR=value words for the command's environment.
  Result run(const std::string& args, const std::string& env = "") {
    // With env empty, the env program just runs the binary in the inherited environment. stdin is
    // /dev/null, so the tool cannot hang waiting for input. The helper appends the stderr
    // redirection, so args must not contain one.
    return testing::runShellCommand("env " + env + " '" NIMBREL_KIT_BINARY "' " + args + " </dev/null",
                                    folder_ / "stderr.txt");
  }

  void writeFrame(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a command reads it. A file of the same name is replaced.
    std::ofstream(folder_ / "frames" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path folder_;
};

// A 37 × 23 frame whose geometry the previous frame saw `shift` pixels to the right.
AccumulationFrame makeFrame(std::uint32_t seed, float shift, float alpha) {
  AccumulationFrame f;
  f.header.width = 37;
  f.header.height = 23;
  f.header.blendAlpha = alpha;
  std::uint32_t state = seed;
  // 851 pixels of 4 bytes each. The generator makes noise that is repeatable from the seed; its
  // top byte is used because the low bits repeat after much shorter periods. Each fourth byte is
  // alpha, kept at 255.
  for (std::uint32_t i = 0; i < 37 * 23 * 4; ++i) {
    state = state * 1664525u + 1013904223u;
    f.colourBGRA.push_back(i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24));
  }
  for (std::uint32_t y = 0; y < 23; ++y) {
    for (std::uint32_t x = 0; x < 37; ++x) {
      // Pixel centres map to -1..1 with y pointing up: at x = 0 a shift of 0 gives 1/37 - 1 =
      // -0.973, and a shift of 2 gives 5/37 - 1 = -0.865. The fourth component is 0 where x + y is
      // a multiple of 5, so a frame holds both values.
      f.position.push_back({((static_cast<float>(x) + 0.5f + shift) / 37) * 2 - 1,
                            1 - ((static_cast<float>(y) + 0.5f) / 23) * 2, 0, (x + y) % 5 ? 1.0f : 0.0f});
    }
  }
  return f;
}

std::vector<std::uint8_t> readPngAsBGRA(const fs::path& path) {
  // Format_ARGB32 keeps a pixel as one 32-bit value, which lies in memory as B, G, R, A on a
  // little-endian machine. An unreadable file gives a null image of height 0 and so an empty
  // result, which the caller's size check catches.
  const QImage image = QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_ARGB32);
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = image.constScanLine(y);
    bytes.insert(bytes.end(), line, line + image.width() * 4);
  }
  return bytes;
}

TEST_F(GpuCommand, GpuAndCpuAccumulateTheSameFrames) {
  const std::vector<AccumulationFrame> frames = {makeFrame(1, 0, 0.5f), makeFrame(2, 2, 0.3f),
                                                 makeFrame(3, -3, 0.0f)};
  for (std::size_t i = 0; i < frames.size(); ++i)
    writeFrame("f" + std::to_string(i) + ".nkframe", encodeAccumulationFrame(frames[i]));
  writeFrame("notes.txt", {1, 2, 3});  // not a frame file: ignored

  // One reference object takes the frames in order, so whatever it carries from one frame to the
  // next enters the expected pictures.
  TemporalAccumulatorReference reference;
  std::vector<std::vector<std::uint8_t>> expected;
  std::vector<std::vector<Vec2f>> expectedMotion;
  for (const auto& f : frames) {
    const auto r =
        reference.accumulate(37, 23, f.position, f.colourBGRA, f.header.viewProj, f.header.blendAlpha);
    expected.emplace_back(r.colourBGRA.begin(), r.colourBGRA.end());
    expectedMotion.emplace_back(r.motion.begin(), r.motion.end());
  }

  // The last row names no engine: both variables point the Vulkan loader at a driver manifest that
  // does not exist, and the tool is expected to fall back to the CPU.
  const struct {
    const char* what;
    std::string extraArgs, env, engine;
  } runs[] = {
      {"lavapipe", "--device llvmpipe", "", "gpu"},
      {"--cpu", "--cpu", "", "cpu"},
      {"no Vulkan driver", "", "VK_DRIVER_FILES=/nonexistent/icd.json VK_ICD_FILENAMES=/nonexistent/icd.json",
       "cpu"},
  };
  for (const auto& c : runs) {
    SCOPED_TRACE(c.what);
    // c is a reference into runs, so the subtraction gives its index: out-gpu0, out-cpu1 and
    // out-cpu2. The two CPU runs therefore cannot pass on each other's pictures.
    const fs::path out = folder_ / ("out-" + c.engine + std::to_string(&c - runs));
    const Result r = run("gpu accumulate --frames '" + (folder_ / "frames").string() + "' --out '" +
                             out.string() + "' " + c.extraArgs,
                         c.env);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["engine"], c.engine);
    // Three, although the folder holds four files: notes.txt must not be counted.
    ASSERT_EQ(json["frames"].size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_TRUE(json["frames"][i]["accumulated"].get<bool>());
      const auto png = readPngAsBGRA(out / ("f" + std::to_string(i) + ".png"));
      ASSERT_EQ(png.size(), expected[i].size());
      int worst = 0;
      for (std::size_t k = 0; k < png.size(); ++k) worst = std::max(worst, std::abs(png[k] - expected[i][k]));
      // The CPU engine must match the reference byte for byte; the GPU may be off by 1 in a
      // channel.
      EXPECT_LE(worst, c.engine == "cpu" ? 0 : 1) << "frame " << i;
      std::ifstream in(out / ("f" + std::to_string(i) + ".nkmotion"), std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
      const auto motion = decodeMotionField(bytes);
      ASSERT_TRUE(motion);
      ASSERT_EQ(motion->motion.size(), expectedMotion[i].size());
      for (std::size_t k = 0; k < motion->motion.size(); ++k) {
        ASSERT_NEAR(motion->motion[k].x, expectedMotion[i][k].x, 1e-3f);
        ASSERT_NEAR(motion->motion[k].y, expectedMotion[i][k].y, 1e-3f);
      }
    }
  }
  if (const Result info = run("gpu info --device llvmpipe"); info.status == 0) {
    const auto json = nlohmann::json::parse(info.out);
    EXPECT_TRUE(json["pipelineReady"].get<bool>()) << info.out;
  } else {
    ADD_FAILURE() << info.err;
  }
}

TEST_F(GpuCommand, BadFramesGetAClearErrorAndNoCrash) {
  // The intact frame has 17104 bytes, so cutting 10 gives the 17094 in the first message. In the
  // second case byte 11 is the highest byte of the little-endian width, which was 37 (0x25).
  auto good = encodeAccumulationFrame(makeFrame(1, 0, 0.5f));
  auto huge = good;
  huge[11] = 0x40;  // width 0x40000025: refused before the rest is read
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 10),
       "a.nkframe: the file holds 17094 bytes; a 37x23 frame needs 17104"},
      {"huge declared size", huge, "a.nkframe: the frame size"},
      {"not a frame", {'h', 'i'}, "a.nkframe: not a frame file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFrame("a.nkframe", c.bytes);
    for (const std::string engine : {"--device llvmpipe", "--cpu"}) {
      const Result r = run("gpu accumulate --frames '" + (folder_ / "frames").string() + "' --out '" +
                           (folder_ / "out").string() + "' " + engine);
      // A tool killed by a signal would give -1 or a shell status above 128, so the exact 1 also
      // tells a reported error from a crash.
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("nimbrel-kit gpu accumulate: " + c.message), std::string::npos) << r.err;
    }
  }
  // The bad frame has to go first, or its own error would come instead of the one for an empty
  // folder.
  fs::remove(folder_ / "frames" / "a.nkframe");
  const Result empty = run("gpu accumulate --frames '" + (folder_ / "frames").string() + "' --out '" +
                           (folder_ / "out").string() + "'");
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("no .nkframe files"), std::string::npos) << empty.err;
  const Result missing = run("gpu accumulate --frames x");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("usage:"), std::string::npos) << missing.err;
}

TEST_F(GpuCommand, CascadesPrintBothMatrices) {
  const Result r = run("cascades --sun 0,-1,0 --camera 0,0,0 --forward 0,0,-1");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out);
  // Near cascade, sun overhead: view translation (0, 7, -28), y row scaled by 1/14, depth 0.44.
  EXPECT_NEAR(json["nearLightVP"][3][1].get<double>(), 0.5, 1e-6);
  EXPECT_NEAR(json["nearLightVP"][3][2].get<double>(), 0.44, 1e-6);
  // A scale of 1/52 means that 52 units from the centre reach the edge of clip space; the minus
  // sign mirrors x.
  EXPECT_NEAR(json["farLightVP"][0][0].get<double>(), -1.0 / 52, 1e-6);
  EXPECT_EQ(json["farSplitDist"], 68);
  // A zero sun direction, a NaN, values whose squares overflow a float (1e38 itself fits, the
  // limit being about 3.4e38) and missing options: each must be refused with status 1 and a
  // message.
  for (const std::string bad :
       {"--sun 0,0,0 --camera 0,0,0 --forward 0,0,-1", "--sun nan,1,0 --camera 0,0,0 --forward 0,0,-1",
        "--sun 0,1,0 --camera 1e38,0,0 --forward 1e38,0,0", "--sun 0,1,0"}) {
    SCOPED_TRACE(bad);
    const Result e = run("cascades " + bad);
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find("nimbrel-kit cascades:"), std::string::npos) << e.err;
  }
}

}  // namespace
}  // namespace nimbrel
