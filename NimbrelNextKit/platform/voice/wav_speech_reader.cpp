/*
 * Decodes one WAV file into memory, blocking the caller until the last sample is in. The header is
 * checked first with plain file reads, so an unsuitable or overlong file is refused before
 * GStreamer is started. A pipeline then converts the audio while this thread pulls it from the
 * appsink, and the bus is asked afterwards whether decoding failed.
 */
#include "platform/voice/wav_speech_reader.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <fstream>

#include "core/voice/wav_header.h"

namespace nimbrel {

std::optional<std::vector<std::int16_t>> readWavAsSpeech(const std::string& path, std::string* error,
                                                         double maxSeconds) {
  const auto fail = [&](std::string text) -> std::optional<std::vector<std::int16_t>> {
    if (error) *error = std::move(text);
    return std::nullopt;
  };
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("cannot open " + path);
  file.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(file.tellg());
  const auto check = checkWavHeader(size, [&](std::uint64_t offset, std::span<std::uint8_t> out) {
    // A short read leaves the stream in a failed state, in which later seeks fail too, so each
    // read clears it first.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<std::size_t>(file.gcount());
  });
  if (!check.format) return fail(check.error);
  if (check.format->durationSeconds() > maxSeconds) return fail("the recording is longer than allowed");
  if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr))
    return fail("GStreamer could not start");

  GstElement* pipeline = gst_parse_launch(
      "filesrc name=file ! wavparse ! audioconvert ! audioresample ! "
      "audio/x-raw,format=S16LE,rate=16000,channels=1,layout=interleaved ! appsink name=sink sync=false",
      nullptr);
  if (!pipeline) return fail("the WAV decoding chain could not be built");
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "file");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(source, "location", path.c_str(), nullptr);
  std::vector<std::int16_t> samples;
  // Reserves a second more than the header's duration: 2.5 s gives 40000 + 16000 = 56000 samples.
  samples.reserve(static_cast<std::size_t>(check.format->durationSeconds() * 16000) + 16000);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // Each pull waits for data; null comes at end of stream, and also when an error ended it.
  while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* data = reinterpret_cast<const std::int16_t*>(map.data);
      // The map's size is in bytes: 3200 bytes are 1600 samples, or 0.1 s.
      samples.insert(samples.end(), data, data + map.size / sizeof(std::int16_t));
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  std::string problem;
  if (message) {
    GError* err = nullptr;
    gst_message_parse_error(message, &err, nullptr);
    problem = std::string("could not decode the WAV file: ") + (err ? err->message : "unknown error");
    if (err) g_error_free(err);
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  // The pipeline must reach NULL before its last reference goes. The named lookups returned
  // references of their own, released separately.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(source);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  if (!problem.empty()) return fail(problem);
  return samples;
}

}  // namespace nimbrel
