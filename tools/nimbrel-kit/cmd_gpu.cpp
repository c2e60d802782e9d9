// nimbrel-kit gpu: the Vulkan device the kit would use, and temporal accumulation of frame files
// (on the GPU, or with the CPU reference of the kernel where there is no device).
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "cli_args.h"
#include "command_registry.h"
#include "core/gpu/accumulation_frame_file.h"
#include "core/gpu/temporal_accumulate_reference.h"
#include "kit_json_io.h"
#include "platform/gpu/gpu_texture.h"
#include "platform/gpu/temporal_restir_accumulator.h"
#include "platform/gpu/vulkan_compute_device.h"

namespace nimbrel::cli {
namespace {

namespace fs = std::filesystem;

// Reports which Vulkan device would be used, or feeds a folder of frame files through temporal
// accumulation and writes the results. One accumulator, on the GPU or the CPU, serves the whole
// run because it carries history between frames, so their order affects the output. Each frame
// goes from readFrameFile to accumulateOnGpu or the CPU reference, then as a FrameResult to
// writePng and, if it was accumulated, to writeFile. The first failure ends the run, leaving
// earlier output files in place and printing no JSON.
constexpr const char* kUsage =
    "info [--device NAME]   the Vulkan devices, the one the kit uses, and whether its kernel is ready\n"
    "accumulate --frames DIR --out DIR [--device NAME] [--cpu]   accumulate DIR/*.nkframe in name order\n"
    "  --device NAME picks the first device whose name contains NAME; --cpu (or no Vulkan device) runs\n"
    "  the CPU reference of the kernel. For each NAME.nkframe, accumulate writes OUT/NAME.png (the\n"
    "  frame to show) and OUT/NAME.nkmotion (motion vectors; not for frames passed through).\n"
    "  Frame file, little-endian: \"NKAF\", version 1 (uint32), width, height (uint32, at most 16384\n"
    "  and 7680x4320 pixels in all), the view-projection (16 float32, column by column), the blend\n"
    "  weight (float32), then width x height pixels of colour (B, G, R, A bytes, rows top to bottom),\n"
    "  then width x height positions (x, y, z, w float32; w > 0.5 marks geometry).\n"
    "  Motion file: \"NKMV\", version 1, width, height (uint32), then dx, dy (float32) per pixel.";

// The key whyNotUsable exists only when usable is false, so a reader should test usable first.
nlohmann::json summaryJson(const GpuDeviceSummary& s) {
  nlohmann::json j = {{"name", s.name},
                      {"type", s.type},
                      {"driverName", s.driverName},
                      {"driverInfo", s.driverInfo},
                      {"apiVersion", s.apiVersion},
                      {"usable", s.usable}};
  if (!s.usable) j["whyNotUsable"] = s.whyNotUsable;
  return j;
}

// Two formats are told apart: whatever is not B8G8R8A8_UNORM is named R8G8B8A8_UNORM, so
// supporting a third colour format means adding a case here.
const char* formatName(VkFormat f) {
  return f == VK_FORMAT_B8G8R8A8_UNORM ? "B8G8R8A8_UNORM" : "R8G8B8A8_UNORM";
}

int runInfo(CommandContext& ctx, const ArgList& args) {
  std::string whyNoDriver;
  nlohmann::json devices = nlohmann::json::array();
  for (const auto& s : VulkanComputeDevice::listDevices(&whyNoDriver)) devices.push_back(summaryJson(s));
  std::string whyNot;
  const auto device =
      VulkanComputeDevice::create({.deviceNameContains = args.value("--device").value_or("")}, &whyNot);
  nlohmann::json out = {{"devices", devices}};
  // Having no device is an answer here, not a failure: device is null, reason says why, and the
  // exit status is still 0.
  if (!device) {
    out["device"] = nullptr;
    out["reason"] = whyNot;
    out["pipelineReady"] = false;
    printJson(ctx.out, out);
    return 0;
  }
  const auto accumulator = TemporalReSTIRAccumulator::create(device);
  out["device"] = summaryJson(device->summary());
  out["colourFormat"] = formatName(device->colourFormat());
  out["maxImageDimension2D"] = device->maxImageDimension2D();
  out["pipelineReady"] = accumulator->isReady();
  if (!accumulator->isReady()) out["pipelineStatus"] = accumulator->pipelineStatus();
  printJson(ctx.out, out);
  return 0;
}

// A frame file, its size checked against its header before the rest is read.
std::optional<AccumulationFrame> readFrameFile(const fs::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open it";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(kAccumulationFrameHeaderSize);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Cutting the buffer to the bytes actually read lets the decoder see from its length that a file
  // is shorter than a header.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  const auto header = decodeAccumulationFrameHeader(bytes, error);
  if (!header) return std::nullopt;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) {
    *error = "cannot read its size: " + ec.message();
    return std::nullopt;
  }
  // The exact match refuses both truncated files and trailing bytes, and it comes before the large
  // resize so that a header's claim alone cannot cause the allocation. By the layout in the usage
  // text, a 2x1 frame takes 84 bytes of header, 8 of colour and 32 of positions, 124 in all.
  if (size != header->fileSize()) {
    *error = "the file holds " + std::to_string(size) + " bytes; a " + std::to_string(header->width) + "x" +
             std::to_string(header->height) + " frame needs " + std::to_string(header->fileSize());
    return std::nullopt;
  }
  // resize keeps the header bytes already in place, and the stream stands just past them, so the
  // read below appends the rest and the whole file can be decoded from one buffer.
  bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data() + kAccumulationFrameHeaderSize),
          static_cast<std::streamsize>(size - kAccumulationFrameHeaderSize));
  // The size was taken separately from the read, so a file that shrank in between, or a read
  // error, shows up as a short count.
  if (static_cast<std::uint64_t>(in.gcount()) != size - kAccumulationFrameHeaderSize) {
    *error = "cannot read it";
    return std::nullopt;
  }
  return decodeAccumulationFrame(bytes, error);
}

// close flushes what is still buffered and sets the stream's fail state if that goes wrong.
// Testing the stream afterwards therefore covers the open, the write and the final flush, while a
// test before close could miss a full disk.
bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// QImage wraps the vector's memory without copying it, so bgra must stay alive until save returns
// and must hold w * 4 * h bytes. The stride is passed explicitly because the rows are packed
// without padding.
bool writePng(const fs::path& path, std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& bgra) {
  // ARGB32 is B, G, R, A in memory on the little-endian machines the kit runs on.
  const QImage image(bgra.data(), static_cast<int>(w), static_cast<int>(h), static_cast<qsizetype>(w) * 4,
                     QImage::Format_ARGB32);
  return image.save(QString::fromStdString(path.string()), "PNG");
}

// What either engine hands back for one frame. Use motion only when accumulated is true: the GPU
// path leaves it empty otherwise.
struct FrameResult {
  bool accumulated = false;
  std::vector<std::uint8_t> colour;
  std::vector<Vec2f> motion;
};

// The GPU path: one frame through the accumulator, read back.
std::optional<FrameResult> accumulateOnGpu(const std::shared_ptr<VulkanComputeDevice>& device,
                                           TemporalReSTIRAccumulator& accumulator, const AccumulationFrame& f,
                                           std::string* error) {
  const auto& h = f.header;
  // Checked before any texture is created, so the message can name both the frame's size and the
  // device's limit.
  if (h.width > device->maxImageDimension2D() || h.height > device->maxImageDimension2D()) {
    *error = "a " + std::to_string(h.width) + "x" + std::to_string(h.height) +
             " frame is beyond the device's " + std::to_string(device->maxImageDimension2D()) +
             "-pixel limit";
    return std::nullopt;
  }
  auto colour = GpuTexture::createColour(device, h.width, h.height, error);
  // position is attempted only once colour exists, and the test below short-circuits in the same
  // way, so error keeps the first failure instead of being overwritten by a later step.
  auto position = colour ? GpuTexture::createPosition(device, h.width, h.height, error) : nullptr;
  if (!colour || !position || !uploadColourBGRA(*device, *colour, f.colourBGRA, error) ||
      !uploadPositions(*device, *position, f.position, error)) {
    return std::nullopt;
  }
  auto commands = device->beginCommands(error);
  if (!commands) return std::nullopt;
  // Kept as a reference, not a copy, because the address of the returned texture is what later
  // tells a passed-through frame from an accumulated one.
  const GpuTexture& shown =
      accumulator.encodeTemporalAccumulate(commands->handle(), *position, *colour, h.viewProj, h.blendAlpha);
  // The calls above only record work. It has to be submitted and finished before the readbacks
  // below, and the input textures must stay alive until then.
  if (!device->submitAndWait(*commands, error)) return std::nullopt;
  FrameResult r;
  // A frame that is passed through comes back as the very input texture, so equal addresses mean
  // that nothing was accumulated and there is no motion to read.
  r.accumulated = &shown != colour.get();
  auto pixels = readColourBGRA(*device, shown, error);
  if (!pixels) return std::nullopt;
  r.colour = std::move(*pixels);
  if (r.accumulated) {
    auto motion = readMotion(*device, *accumulator.motionTexture(), error);
    if (!motion) return std::nullopt;
    r.motion = std::move(*motion);
  }
  return r;
}

int runAccumulate(CommandContext& ctx, const ArgList& args) {
  ctx.subcommand = "accumulate";
  const auto framesDir = args.value("--frames");
  const auto outDir = args.value("--out");
  if (!framesDir || !outDir || framesDir->empty() || outDir->empty()) {
    return ctx.usageError("--frames DIR and --out DIR are required");
  }
  std::error_code ec;
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(*framesDir, ec)) {
    // The extension must match exactly, case included, so A.NKFRAME is skipped, as is a folder
    // whose name ends in .nkframe.
    if (entry.path().extension() == ".nkframe" && entry.is_regular_file()) inputs.push_back(entry.path());
  }
  if (ec) return ctx.fail("cannot read the folder \"" + *framesDir + "\": " + ec.message());
  if (inputs.empty()) return ctx.fail("no .nkframe files in \"" + *framesDir + "\"");
  // Directory iteration has no specified order, and accumulation depends on it. Paths compare as
  // text, so frame10 comes before frame2; numbered frames need leading zeros.
  std::sort(inputs.begin(), inputs.end());
  fs::create_directories(*outDir, ec);
  if (ec) return ctx.fail("cannot create the folder \"" + *outDir + "\": " + ec.message());

  std::shared_ptr<VulkanComputeDevice> device;
  std::unique_ptr<TemporalReSTIRAccumulator> accumulator;
  // This reason holds when --cpu skips the device search; otherwise create is given the string to
  // fill in when it finds no device.
  std::string whyCpu = "--cpu was given";
  if (!args.has("--cpu")) {
    device =
        VulkanComputeDevice::create({.deviceNameContains = args.value("--device").value_or("")}, &whyCpu);
    if (device) accumulator = TemporalReSTIRAccumulator::create(device);
  }
  // Declared outside the loop so that its history lasts from frame to frame; it is used only when
  // there is no device.
  TemporalAccumulatorReference reference;
  nlohmann::json out = {{"engine", device ? "gpu" : "cpu"}};
  if (device) {
    out["device"] = device->summary().name;
    // The engine is reported as gpu as soon as a device is found, whether or not its kernel is
    // ready, so a reader needs this field as well.
    out["pipelineReady"] = accumulator->isReady();
  } else {
    out["why"] = whyCpu;
  }

  nlohmann::json frames = nlohmann::json::array();
  for (const fs::path& input : inputs) {
    std::string error;
    const auto frame = readFrameFile(input, &error);
    if (!frame) return ctx.fail(input.filename().string() + ": " + error);
    const auto& h = frame->header;
    FrameResult result;
    if (device) {
      auto r = accumulateOnGpu(device, *accumulator, *frame, &error);
      if (!r) return ctx.fail(input.filename().string() + ": " + error);
      result = std::move(*r);
    } else {
      const auto r = reference.accumulate(h.width, h.height, frame->position, frame->colourBGRA, h.viewProj,
                                          h.blendAlpha);
      result.accumulated = r.accumulated;
      // Copied so that FrameResult owns its pixels and motion, as it does on the GPU path.
      result.colour.assign(r.colourBGRA.begin(), r.colourBGRA.end());
      result.motion.assign(r.motion.begin(), r.motion.end());
    }
    const std::string stem = input.stem().string();
    const fs::path png = fs::path(*outDir) / (stem + ".png");
    if (!writePng(png, h.width, h.height, result.colour))
      return ctx.fail("cannot write \"" + png.string() + "\"");
    // motion starts as null so that the key is present for each frame; the path replaces it only
    // after the motion file has been written.
    nlohmann::json entry = {
        {"name", input.filename().string()}, {"width", h.width},       {"height", h.height},
        {"accumulated", result.accumulated}, {"output", png.string()}, {"motion", nullptr}};
    if (result.accumulated) {
      const fs::path motion = fs::path(*outDir) / (stem + ".nkmotion");
      if (!writeFile(motion, encodeMotionField(h.width, h.height, result.motion))) {
        return ctx.fail("cannot write \"" + motion.string() + "\"");
      }
      entry["motion"] = motion.string();
    }
    frames.push_back(entry);
  }
  out["frames"] = frames;
  printJson(ctx.out, out);
  return 0;
}

int run(CommandContext& ctx) {
  // --cpu is named to the parser because it stands alone without a value; runAccumulate asks for
  // it with has, not value.
  const ArgList args(ctx.args, {"--cpu"});
  if (!args.ok()) return ctx.usageError(args.error());
  if (args.positional().size() != 1) return ctx.usageError();
  const std::string& sub = args.positional().front();
  if (sub == "info") {
    ctx.subcommand = "info";
    return runInfo(ctx, args);
  }
  if (sub == "accumulate") return runAccumulate(ctx, args);
  return ctx.usageError("unknown sub-command \"" + sub + "\"");
}

const CommandRegistration reg{"gpu", kUsage, &run};

}  // namespace
}  // namespace nimbrel::cli
