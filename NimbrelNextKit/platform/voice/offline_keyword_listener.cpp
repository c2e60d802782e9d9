#include "platform/voice/offline_keyword_listener.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QFile>
#include <QMetaObject>
#include <atomic>
#include <future>
#include <mutex>

#include "core/voice/wav_header.h"
#include "platform/voice/keyword_spotter.h"

namespace nimbrel {

namespace {

constexpr const char* kRecognitionCaps = "audio/x-raw,format=S16LE,rate=16000,channels=1,layout=interleaved";
// The microphone delivers 20 ms blocks, so a phrase is acted on soon after it is spoken.
constexpr gint64 kCaptureLatencyUs = 20000;
constexpr gint64 kCaptureBufferUs = 200000;
// At most this many blocks wait for the recogniser: 10 s of microphone audio, or for a file
// that many of its buffers (the file is read only as fast as it is recognised).
constexpr guint kMaxQueuedBuffers = 500;

bool initializeGstreamer() {
  if (gst_is_initialized()) return true;
  return gst_init_check(nullptr, nullptr, nullptr);
}

QString property(const GstStructure* props, const char* name) {
  const char* value = props ? gst_structure_get_string(props, name) : nullptr;
  return value ? QString::fromUtf8(value) : QString();
}

// A capture device that hears the room. PulseAudio also lists a "monitor" of every output (what
// the machine plays) and null sources that produce silence; neither is a microphone.
bool isMicrophone(GstDevice* device) {
  GstStructure* props = gst_device_get_properties(device);
  const QString kind = property(props, "device.class");
  if (props) gst_structure_free(props);
  return kind != QLatin1String("monitor") && kind != QLatin1String("abstract");
}

bool isDefault(GstDevice* device) {
  GstStructure* props = gst_device_get_properties(device);
  gboolean value = FALSE;
  if (props) {
    gst_structure_get_boolean(props, "is-default", &value);
    gst_structure_free(props);
  }
  return value;
}

// The default microphone (the first microphone when the default source is not one), with a
// reference the caller owns, or nothing.
GstDevice* chooseMicrophone(GstDeviceMonitor* monitor) {
  GList* devices = gst_device_monitor_get_devices(monitor);
  GstDevice* chosen = nullptr;
  for (GList* it = devices; it; it = it->next) {
    auto* device = GST_DEVICE(it->data);
    if (!isMicrophone(device)) continue;
    if (!chosen || isDefault(device)) chosen = device;
  }
  if (chosen) gst_object_ref(chosen);
  g_list_free_full(devices, gst_object_unref);
  return chosen;
}

QString displayName(GstDevice* device) {
  gchar* display = gst_device_get_display_name(device);
  QString name = QString::fromUtf8(display ? display : "microphone");
  g_free(display);
  return name;
}

GstElement* make(const char* factory, const char* name = nullptr) {
  return gst_element_factory_make(factory, name);
}

}  // namespace

struct OfflineKeywordListener::Run {
  using EndCause = OfflineKeywordListener::EndCause;

  std::uint64_t id = 0;
  OfflineKeywordListener* owner = nullptr;
  bool fromFile = false;
  QString sourceName;  // set before the source opens; read by the threads that report on it
  std::vector<std::string> phrases;
  GstElement* pipeline = nullptr;
  GstElement* convert = nullptr;

  // Microphone runs: the device monitor that found the microphone keeps running while it is in
  // use, so its going away is noticed. PulseAudio moves the capture of a removed source to another
  // one (often a silent null source) rather than failing it, so the stream alone would never say.
  GstDeviceMonitor* monitor = nullptr;
  bool monitorStarted = false;
  std::atomic<GstDevice*> device{nullptr};  // owned reference, set once

  // Streaming thread only.
  std::unique_ptr<KeywordSpotter> spotter;
  bool spotterFailed = false;
  std::vector<SpottedPhrase> heard;

  mutable std::mutex unknownLock;
  std::vector<std::string> unknown;

  // Settles when the source has been opened and the pipeline's start on a GStreamer thread has
  // returned.
  std::promise<void> startDone;
  std::shared_future<void> started = startDone.get_future().share();
  bool startRequested = false;

  ~Run() {
    if (startRequested) started.wait();
    // The monitor first: once stopped, its threads no longer report removals.
    if (monitor) {
      if (monitorStarted) gst_device_monitor_stop(monitor);
      gst_object_unref(monitor);
    }
    if (GstDevice* used = device.load()) gst_object_unref(used);
    if (!pipeline) return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }

  void post(QString reason, EndCause cause) {
    QMetaObject::invokeMethod(
        owner, [owner = owner, id = id, reason, cause] { owner->finishRun(id, reason, cause); },
        Qt::QueuedConnection);
  }

  void postOpened() {
    QMetaObject::invokeMethod(
        owner,
        [owner = owner, id = id, name = sourceName] {
          if (owner->run_ && owner->run_->id == id) emit owner->sourceOpened(name);
        },
        Qt::QueuedConnection);
  }

  void report() {
    for (const auto& spot : heard) {
      QMetaObject::invokeMethod(
          owner,
          [owner = owner, id = id, phrase = QString::fromStdString(spot.phrase), end = spot.endSec] {
            if (owner->run_ && owner->run_->id == id) emit owner->phraseDetected(phrase, end);
          },
          Qt::QueuedConnection);
    }
    heard.clear();
  }

  // The recogniser loads on the streaming thread when the first audio arrives, so starting to
  // listen never waits for the model.
  bool ensureSpotter() {
    if (spotter) return true;
    if (spotterFailed) return false;
    std::string error;
    spotter = KeywordSpotter::create({phrases, {}, std::nullopt, std::nullopt, std::nullopt}, &error);
    if (!spotter) {
      spotterFailed = true;
      post(QString::fromStdString(error), EndCause::Failed);
      return false;
    }
    std::lock_guard lock(unknownLock);
    unknown = spotter->unknownPhrases();
    return true;
  }

  static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    auto* run = static_cast<Run*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    if (!run->ensureSpotter()) {
      gst_sample_unref(sample);
      return GST_FLOW_EOS;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* samples = reinterpret_cast<const std::int16_t*>(map.data);
      run->spotter->process(std::span(samples, map.size / sizeof(std::int16_t)), run->heard);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    run->report();
    return GST_FLOW_OK;
  }

  static void onEndOfStream(GstAppSink*, gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (run->spotter) {
      run->spotter->finish(run->heard);
      run->report();
    } else if (run->fromFile) {
      run->ensureSpotter();  // an empty file still reports a missing model
    }
    if (run->fromFile) {
      run->post(QString(), EndCause::EndOfFile);
    } else {
      run->post(QStringLiteral("the microphone stream ended (%1)").arg(run->sourceName),
                EndCause::Disconnected);
    }
  }

  static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      const QString detail = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
      if (error) g_error_free(error);
      run->post(run->fromFile
                    ? QStringLiteral("could not decode the WAV file: ") + detail
                    : QStringLiteral("the microphone stopped (%1): %2").arg(run->sourceName, detail),
                EndCause::Failed);
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  // On the device monitor's thread: the microphone in use was unplugged, or its sound server
  // dropped it.
  static GstBusSyncReply onDeviceMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
      GstDevice* removed = nullptr;
      gst_message_parse_device_removed(message, &removed);
      GstDevice* used = run->device.load();
      if (removed && removed == used) {
        run->post(QStringLiteral("the microphone was disconnected (%1)").arg(run->sourceName),
                  EndCause::Disconnected);
      }
      if (removed) gst_object_unref(removed);
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  // On a GStreamer thread: finds the microphone, puts its source at the head of the chain and
  // starts the pipeline. Without a microphone the run ends with NoMicrophone.
  void openMicrophone() {
    monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    GstBus* bus = gst_device_monitor_get_bus(monitor);
    gst_bus_set_sync_handler(bus, &Run::onDeviceMessage, this, nullptr);
    gst_object_unref(bus);
    monitorStarted = gst_device_monitor_start(monitor);
    GstDevice* chosen = monitorStarted ? chooseMicrophone(monitor) : nullptr;
    if (!chosen) {
      post(QStringLiteral("no microphone: no audio capture device was found"), EndCause::NoMicrophone);
      return;
    }
    sourceName = displayName(chosen);
    device.store(chosen);
    GstElement* source = gst_device_create_element(chosen, "microphone");
    if (source) {
      GObjectClass* klass = G_OBJECT_GET_CLASS(source);
      if (g_object_class_find_property(klass, "latency-time") &&
          g_object_class_find_property(klass, "buffer-time")) {
        g_object_set(source, "buffer-time", kCaptureBufferUs, "latency-time", kCaptureLatencyUs, nullptr);
      }
    }
    if (!source || !gst_bin_add(GST_BIN(pipeline), source) || !gst_element_link(source, convert)) {
      post(QStringLiteral("the capture chain for %1 could not be built").arg(sourceName), EndCause::Failed);
      return;
    }
    postOpened();
    // A failure here is also posted on the bus as an error, which ends the run.
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
  }

  static void startPlaying(GstElement* pipeline, gpointer data) {
    auto* run = static_cast<Run*>(data);
    if (run->fromFile) {
      run->postOpened();
      // A failure here is also posted on the bus as an error, which ends the run.
      gst_element_set_state(pipeline, GST_STATE_PLAYING);
    } else {
      run->openMicrophone();
    }
    run->startDone.set_value();
  }

  // Builds audioconvert → audioresample → caps → appsink, behind `source` → `parser` for a file;
  // a microphone's source joins the head of the chain once it is found.
  bool build(GstElement* source, GstElement* parser) {
    pipeline = gst_pipeline_new("nimbrel-listener");
    convert = make("audioconvert");
    GstElement* resample = make("audioresample");
    GstElement* caps = make("capsfilter");
    GstElement* sink = make("appsink");
    if (!pipeline || (fromFile && (!source || !parser)) || !convert || !resample || !caps || !sink) {
      for (GstElement* e : {pipeline, source, parser, convert, resample, caps, sink}) {
        if (e) gst_object_unref(e);
      }
      pipeline = nullptr;
      return false;
    }
    GstCaps* format = gst_caps_from_string(kRecognitionCaps);
    g_object_set(caps, "caps", format, nullptr);
    gst_caps_unref(format);
    g_object_set(sink, "sync", FALSE, "max-buffers", kMaxQueuedBuffers, "drop", fromFile ? FALSE : TRUE,
                 nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.eos = &Run::onEndOfStream;
    callbacks.new_sample = &Run::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);

    gst_bin_add_many(GST_BIN(pipeline), convert, resample, caps, sink, nullptr);
    bool linked = gst_element_link_many(convert, resample, caps, sink, nullptr);
    if (source) {
      gst_bin_add_many(GST_BIN(pipeline), source, parser, nullptr);
      linked = linked && gst_element_link_many(source, parser, convert, nullptr);
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &Run::onBusMessage, this, nullptr);
    gst_object_unref(bus);
    if (!linked) {
      gst_object_unref(pipeline);
      pipeline = nullptr;
    }
    return linked;
  }
};

OfflineKeywordListener::OfflineKeywordListener(std::vector<std::string> phrases, QObject* parent)
    : QObject(parent), phrases_(std::move(phrases)) {}

OfflineKeywordListener::~OfflineKeywordListener() {
  stop();
}

bool OfflineKeywordListener::isRunning() const {
  return run_ != nullptr;
}

std::vector<std::string> OfflineKeywordListener::unknownPhrases() const {
  if (!run_) return {};
  std::lock_guard lock(run_->unknownLock);
  return run_->unknown;
}

void OfflineKeywordListener::stop() {
  run_.reset();
}

void OfflineKeywordListener::finishRun(std::uint64_t id, const QString& reason, EndCause cause) {
  if (!run_ || run_->id != id) return;
  run_.reset();
  emit ended(reason, cause);
}

bool OfflineKeywordListener::start(std::unique_ptr<Run> run, QString* reason) {
  run->id = nextRunId_++;
  run->owner = this;
  run->phrases = phrases_;
  run->startRequested = true;
  run_ = std::move(run);
  gst_element_call_async(run_->pipeline, &Run::startPlaying, run_.get(), nullptr);
  if (reason) reason->clear();
  return true;
}

bool OfflineKeywordListener::startMicrophone(QString* reason) {
  stop();
  const auto fail = [&](QString text) {
    if (reason) *reason = std::move(text);
    return false;
  };
  if (auto problem = KeywordSpotter::modelProblem(KeywordSpotter::defaultModelDir())) {
    return fail(QString::fromStdString(*problem));
  }
  if (!initializeGstreamer()) return fail(QStringLiteral("no microphone: GStreamer could not start"));
  auto run = std::make_unique<Run>();
  run->sourceName = QStringLiteral("microphone");
  if (!run->build(nullptr, nullptr)) {
    return fail(QStringLiteral("the capture chain could not be built"));
  }
  return start(std::move(run), reason);
}

bool OfflineKeywordListener::startWavFile(const QString& path, QString* reason) {
  stop();
  const auto fail = [&](QString text) {
    if (reason) *reason = std::move(text);
    return false;
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
  }
  const WavHeaderCheck check = checkWavHeader(
      static_cast<std::uint64_t>(file.size()), [&](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (!file.seek(static_cast<qint64>(offset))) return std::size_t{0};
        const qint64 n = file.read(reinterpret_cast<char*>(out.data()), static_cast<qint64>(out.size()));
        return n > 0 ? static_cast<std::size_t>(n) : std::size_t{0};
      });
  file.close();
  if (!check.format) return fail(path + QStringLiteral(": ") + QString::fromStdString(check.error));
  if (auto problem = KeywordSpotter::modelProblem(KeywordSpotter::defaultModelDir())) {
    return fail(QString::fromStdString(*problem));
  }
  if (!initializeGstreamer()) return fail(QStringLiteral("GStreamer could not start"));
  auto run = std::make_unique<Run>();
  run->fromFile = true;
  run->sourceName = path;
  GstElement* source = make("filesrc");
  if (source) g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
  if (!run->build(source, make("wavparse"))) {
    return fail(QStringLiteral("the WAV decoding chain could not be built"));
  }
  return start(std::move(run), reason);
}

}  // namespace nimbrel
