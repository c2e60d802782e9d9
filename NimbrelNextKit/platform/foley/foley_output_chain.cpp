/*
 * Plays queued planar stereo buffers through a GStreamer pipeline with a low-pass filter and a
 * reverb, ending in a device, in memory or in a WAV file. schedule() queues a buffer and wakes
 * feed(), which answers appsrc's requests with the next buffer or with silence. A device chain
 * starts asynchronously and is fed silence while idle; an offline chain starts in the constructor
 * and is ended once by finish(), which adds a silent tail and collects the result. Atomics link
 * the caller with GStreamer's threads, and a waiting feed() must be released before the pipeline
 * is stopped.
 */
#include "platform/foley/foley_output_chain.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace nimbrel {

namespace {

// The caps strings in build() spell out the same rate and must change with it, since the offline
// branches have no resampler to bridge a difference.
constexpr int kRate = 44100;

// Silence shared by every idle block and render tail; both planes of up to kZeroFrames frames.
constexpr std::int64_t kZeroFrames = 4410;
// The planes lie back to back and buffers wrap this memory without copying, so one push of silence
// may cover at most kZeroFrames frames: 4410 frames use all 8820 floats.
const std::array<float, 2 * kZeroFrames> kZeros{};

// Both the source caps and the audio meta on each buffer come from here, so they agree on the
// layout.
GstAudioInfo planarStereoInfo() {
  GstAudioInfo info;
  gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_F32LE, kRate, 2, nullptr);
  info.layout = GST_AUDIO_LAYOUT_NON_INTERLEAVED;
  return info;
}

GstElement* make(const char* factory) {
  return gst_element_factory_make(factory, nullptr);
}

// Keeps the device's own buffering short so a cue is heard within tens of milliseconds.
void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) {
  // The signal also reports elements created inside nested bins, so a sink picked later by an
  // automatic one is reached too. Both times are in microseconds: 60 ms of buffer in steps of 10
  // ms. The explicit gint64 matters because g_object_set() is variadic and reads 64 bits for these
  // properties.
  GObjectClass* klass = G_OBJECT_GET_CLASS(element);
  if (g_object_class_find_property(klass, "buffer-time") &&
      g_object_class_find_property(klass, "latency-time")) {
    g_object_set(element, "buffer-time", gint64{60000}, "latency-time", gint64{10000}, nullptr);
  }
}

}  // namespace

bool FoleyOutputChain::initializeGstreamer() {
  if (gst_is_initialized()) return true;
  return gst_init_check(nullptr, nullptr, nullptr);
}

// Nested in the class so the C callbacks can reach its private members. `self` is the chain, which
// has to outlive the pipeline's threads.
struct FoleyOutputChain::Callbacks {
  static void needData(GstAppSrc*, guint, gpointer self) { static_cast<FoleyOutputChain*>(self)->feed(); }

  static GstFlowReturn newSample(GstAppSink* sink, gpointer self) {
    auto* chain = static_cast<FoleyOutputChain*>(self);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* samples = reinterpret_cast<const float*>(map.data);
      // The sink's caps make these interleaved floats: 4096 mapped bytes add 1024 floats, or 512
      // stereo frames. No lock is needed because finish() takes the vector only after stopping the
      // pipeline.
      chain->captured_.insert(chain->captured_.end(), samples, samples + map.size / sizeof(float));
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  // Runs on whichever thread posts. A device chain keeps no messages (nobody would read them);
  // an offline render keeps the end of stream and errors for finish().
  static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer self) {
    auto* chain = static_cast<FoleyOutputChain*>(self);
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR) chain->failed_.store(true, std::memory_order_release);
    if (chain->kind_ != FoleySink::Kind::device && (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS)) {
      return GST_BUS_PASS;
    }
    // A sync handler that drops a message has to release it itself.
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  static void start(GstElement* pipeline, gpointer self) {
    auto* chain = static_cast<FoleyOutputChain*>(self);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      chain->failed_.store(true, std::memory_order_release);
    }
    // Set after a failure too, because the destructor waits for it without a time limit. failed_
    // is stored first, so whoever sees the start settled also sees that it failed.
    chain->startSettled_.store(true, std::memory_order_release);
    chain->startSettled_.notify_all();
  }
};

FoleyOutputChain::FoleyOutputChain(const FoleySink& sink, SoundFabAcousticSpace space) : kind_(sink.kind) {
  if (!initializeGstreamer() || !build(sink, space)) {
    // With both flags set and no pipeline, waitForStart() returns at once and schedule() accepts
    // buffers but drops them.
    failed_.store(true);
    startSettled_.store(true);
    return;
  }
  if (kind_ == FoleySink::Kind::device) {
    // Opening a device can block, so it happens on a GStreamer thread and the constructor returns
    // without waiting.
    gst_element_call_async(pipeline_, &Callbacks::start, this, nullptr);
  } else {
    Callbacks::start(pipeline_, this);
  }
}

bool FoleyOutputChain::build(const FoleySink& sink, SoundFabAcousticSpace space) {
  GstElement* pipeline = gst_pipeline_new("nimbrel-foley");
  GstElement* source = make("appsrc");
  GstElement* convert = make("audioconvert");
  GstElement* lowPass = make("audiocheblimit");
  GstElement* reverb = make("freeverb");
  std::vector<GstElement*> tail;  // after the reverb, up to and including the sink
  switch (sink.kind) {
    case FoleySink::Kind::device:
      tail = {make("audioconvert"), make("audioresample"), make(sink.target.c_str())};
      break;
    case FoleySink::Kind::memory:
      tail = {make("appsink")};
      break;
    case FoleySink::Kind::wavFile:
      tail = {make("audioconvert"), make("capsfilter"), make("wavenc"), make("fdsink")};
      break;
  }
  std::vector<GstElement*> all = {source, convert, lowPass, reverb};
  all.insert(all.end(), tail.begin(), tail.end());
  // make() gives null when a plugin is not installed. The elements have no parent yet, so each one
  // must be released by hand.
  if (!pipeline || std::find(all.begin(), all.end(), nullptr) != all.end()) {
    for (GstElement* e : all) {
      if (e) gst_object_unref(e);
    }
    if (pipeline) gst_object_unref(pipeline);
    error_ = "the audio pipeline is missing an element";
    return false;
  }
  if (sink.kind == FoleySink::Kind::wavFile) {
    // The sink writes through our own descriptor, never by name: nothing at or beside the
    // destination can redirect the write.
    file_ = std::make_unique<PendingOutputFile>(sink.target);
    if (!file_->ok()) {
      error_ = file_->error();
      for (GstElement* e : all) gst_object_unref(e);
      gst_object_unref(pipeline);
      return false;
    }
  }

  GstAudioInfo info = planarStereoInfo();
  GstCaps* caps = gst_audio_info_to_caps(&info);
  // The time format matches the timestamps pushPlanes() sets on its buffers.
  g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_STREAM,
               "emit-signals", FALSE, nullptr);
  gst_caps_unref(caps);
  static const GstAppSrcCallbacks kSourceCallbacks = {&Callbacks::needData, nullptr, nullptr, {}};
  gst_app_src_set_callbacks(GST_APP_SRC(source), const_cast<GstAppSrcCallbacks*>(&kSourceCallbacks), this,
                            nullptr);

  gst_util_set_object_arg(G_OBJECT(lowPass), "mode", "low-pass");
  g_object_set(lowPass, "poles", kLowPassPoles, nullptr);
  g_object_set(reverb, "room-size", kRoomSize, "damping", kDamping, "width", 1.0f, nullptr);

  switch (sink.kind) {
    case FoleySink::Kind::device:
      // Connected before the elements are added below, so none of them is missed.
      g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(&onElementAdded), nullptr);
      // A device plays in real time; this also paces a stand-in such as fakesink like a sound card.
      if (g_object_class_find_property(G_OBJECT_GET_CLASS(tail[2]), "sync")) {
        g_object_set(tail[2], "sync", TRUE, nullptr);
      }
      break;
    case FoleySink::Kind::memory: {
      GstCaps* out =
          gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved,channels=2,rate=44100");
      // With sync off the render runs as fast as the elements can work, not in real time.
      g_object_set(tail[0], "caps", out, "sync", FALSE, "emit-signals", FALSE, nullptr);
      gst_caps_unref(out);
      GstAppSinkCallbacks sinkCallbacks;
      std::memset(&sinkCallbacks, 0, sizeof sinkCallbacks);
      sinkCallbacks.new_sample = &Callbacks::newSample;
      gst_app_sink_set_callbacks(GST_APP_SINK(tail[0]), &sinkCallbacks, this, nullptr);
      break;
    }
    case FoleySink::Kind::wavFile: {
      // These caps make the audioconvert before them deliver 16-bit samples to wavenc.
      GstCaps* out = gst_caps_from_string("audio/x-raw,format=S16LE,channels=2,rate=44100");
      g_object_set(tail[1], "caps", out, nullptr);
      gst_caps_unref(out);
      // wavenc seeks back to fill in the sizes at the end; fdsink seeks on a regular file.
      g_object_set(tail[3], "fd", file_->fd(), "sync", FALSE, nullptr);
      break;
    }
  }

  // The pipeline takes ownership here; from now on releasing it releases the elements too.
  for (GstElement* e : all) gst_bin_add(GST_BIN(pipeline), e);
  bool linked = true;
  for (std::size_t i = 0; i + 1 < all.size() && linked; ++i) linked = gst_element_link(all[i], all[i + 1]);
  if (!linked) {
    gst_object_unref(pipeline);
    error_ = "the audio pipeline could not be linked";
    return false;
  }

  GstBus* bus = gst_element_get_bus(pipeline);
  // Installed before the pipeline starts, so an early error also reaches failed_.
  gst_bus_set_sync_handler(bus, &Callbacks::busMessage, this, nullptr);
  gst_object_unref(bus);

  // Set only once everything is linked: a null pipeline_ is how the other methods recognise a
  // chain that was not built. retune() tests it too, so it has to come after.
  pipeline_ = pipeline;
  source_ = source;
  lowPass_ = lowPass;
  reverb_ = reverb;
  retune(space);
  return true;
}

FoleyOutputChain::~FoleyOutputChain() {
  // A feed() blocked in its wait holds the streaming thread, and going to the NULL state waits for
  // that thread. Without this wake-up the teardown would hang.
  closing_.store(true, std::memory_order_release);
  wake();
  if (!pipeline_) return;
  // An asynchronous start still uses the pipeline and this object, so it has to be over before
  // either goes away.
  startSettled_.wait(false, std::memory_order_acquire);
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(pipeline_);
}

bool FoleyOutputChain::waitForStart(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Polls because an atomic wait takes no time limit. True means the start attempt is over, not
  // that it succeeded; failed() tells that.
  while (!startSettled()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool FoleyOutputChain::schedule(const FoleyBufferPtr& buffer) {
  // A buffer that can no longer be played is dropped and reported as true; false is kept for a
  // push the queue refused.
  if (!buffer || !pipeline_ || finished_ || failed()) return true;
  if (!queue_.push(buffer)) return false;
  wake();
  return true;
}

void FoleyOutputChain::retune(SoundFabAcousticSpace space) {
  if (!pipeline_) return;
  g_object_set(lowPass_, "cutoff", nimbrel::lowPassHz(space), nullptr);
  // The element takes a fraction, so 35 percent becomes 0.35. The nimbrel:: prefix is needed
  // because the member function of the same name would hide the free one.
  g_object_set(reverb_, "level", nimbrel::reverbWetDryPercent(space) / 100.0f, nullptr);
}

float FoleyOutputChain::lowPassCutoffHz() const {
  gfloat hz = 0.0f;
  if (lowPass_) g_object_get(lowPass_, "cutoff", &hz, nullptr);
  return hz;
}

float FoleyOutputChain::reverbWetDryPercent() const {
  gfloat level = 0.0f;
  if (reverb_) g_object_get(reverb_, "level", &level, nullptr);
  return level * 100.0f;
}

void FoleyOutputChain::wake() {
  // A counter, not a flag, so each wake leaves a new value. Whatever feed() should notice must be
  // stored before this call.
  signal_.fetch_add(1, std::memory_order_release);
  signal_.notify_all();
}

void FoleyOutputChain::feed() {
  for (;;) {
    // Read before all the checks so no wake is lost: if this is 7 and a play is queued after the
    // pop found nothing, signal_ is already 8 and wait(7) returns at once.
    const std::uint32_t seen = signal_.load(std::memory_order_acquire);
    // Read before popping: every play queued before finish() is then visible to the pop.
    const bool finishing = finishing_.load(std::memory_order_acquire);
    if (FoleyBufferPtr buffer = queue_.pop()) {
      // Both values are read before the pointer is moved into the call, since argument evaluation
      // order is not fixed.
      const float* planes = buffer->planes().data();
      const std::int64_t frames = buffer->frameLength();
      pushPlanes(planes, frames, std::move(buffer));
      return;
    }
    if (kind_ == FoleySink::Kind::device) {
      // Silence instead of a wait keeps the device stream running and lets the reverb of the last
      // cue ring out.
      pushPlanes(kZeros.data(), kIdleBlockFrames, nullptr);
      return;
    }
    if (finishing) {
      if (tailSent_) return;
      tailSent_ = true;
      // Sent in pieces no larger than the shared silence: 11025 frames go out as 4410, 4410 and
      // 2205.
      for (std::int64_t left = tailFrames_; left > 0; left -= kZeroFrames) {
        pushPlanes(kZeros.data(), std::min(left, kZeroFrames), nullptr);
      }
      gst_app_src_end_of_stream(GST_APP_SRC(source_));
      return;
    }
    if (closing_.load(std::memory_order_acquire)) return;
    signal_.wait(seen, std::memory_order_acquire);
  }
}

void FoleyOutputChain::pushPlanes(const float* planes, std::int64_t frames, FoleyBufferPtr owner) {
  if (frames <= 0) return;
  const gsize bytes = static_cast<gsize>(frames) * 2 * sizeof(float);
  // The wrapped memory keeps the variant alive until GStreamer lets go of it, on whatever thread.
  auto* keep = owner ? new FoleyBufferPtr(std::move(owner)) : nullptr;
  const GDestroyNotify release = [](gpointer p) { delete static_cast<FoleyBufferPtr*>(p); };
  GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<float*>(planes), bytes,
                                                  0, bytes, keep, keep ? release : nullptr);
  const GstAudioInfo info = planarStereoInfo();
  // With no offsets given, the second plane is taken to start right after the first, at frames * 4
  // bytes.
  gst_buffer_add_audio_meta(buffer, &info, static_cast<gsize>(frames), nullptr);
  const auto at = [](std::int64_t frame) {
    return gst_util_uint64_scale_int(static_cast<guint64>(frame), GST_SECOND, kRate);
  };
  // Times are scaled from the running frame total, so rounding errors do not add up and each
  // buffer starts where the last ended: frame 441 lies at exactly 10 ms.
  GST_BUFFER_PTS(buffer) = at(streamFrames_);
  GST_BUFFER_DURATION(buffer) = at(streamFrames_ + frames) - at(streamFrames_);
  GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(streamFrames_);
  GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(streamFrames_ + frames);
  streamFrames_ += frames;
  gst_app_src_push_buffer(GST_APP_SRC(source_), buffer);
}

std::optional<FoleyRender> FoleyOutputChain::finish(double tailSeconds) {
  if (kind_ == FoleySink::Kind::device || !pipeline_ || finished_) return std::nullopt;
  finished_ = true;
  const bool running = !failed();
  if (running) {
    // tailFrames_ is a plain field, so it must be written before the release store that feed()
    // pairs with its acquire load.
    tailFrames_ = static_cast<std::int64_t>(std::clamp(tailSeconds, 0.0, kMaxTailSeconds) * kRate);
    finishing_.store(true, std::memory_order_release);
    wake();
  }
  // The end of the stream, or the error that stopped it (already waiting when it stopped early).
  GstBus* bus = gst_element_get_bus(pipeline_);
  // A running render gets up to 120 seconds; one that had already failed only has its waiting
  // error message collected.
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, running ? 120 * GST_SECOND : 0, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  gst_object_unref(bus);
  bool ended = running && message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* gerror = nullptr;
    gst_message_parse_error(message, &gerror, nullptr);
    if (gerror && gerror->message) error_ = gerror->message;
    if (gerror) g_error_free(gerror);
  } else if (running && !message) {
    error_ = "the render did not finish in time";
  }
  if (message) gst_message_unref(message);

  // feed() is released first, as in the destructor. Once the state is NULL the streaming thread
  // has stopped, so the captured samples, the frame count and the file can be used here.
  closing_.store(true, std::memory_order_release);
  wake();
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  if (ended && file_ && !file_->commit()) {
    error_ = file_->error();
    ended = false;
  }
  // A partial file is discarded, and the general text is used only when no more specific error was
  // recorded.
  if (!ended) {
    if (file_) file_->discard();
    if (error_.empty()) error_ = "the audio stream failed";
    failed_.store(true, std::memory_order_release);
    return std::nullopt;
  }
  // The frame count includes the silent tail; the samples are filled only by a memory sink.
  return FoleyRender{streamFrames_, std::move(captured_)};
}

}  // namespace nimbrel
