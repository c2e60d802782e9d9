/*
 * Encodes BGRA pictures to HEVC and muxes them into an MP4 through FFmpeg. The constructor opens
 * the whole chain or throws; after that the caller runs encode() for each frame in rising index
 * order, then flush(), then finish(). Pixels go through the converter into one reused picture,
 * then the encoder, and drain() passes the resulting packets to the muxer, whose bytes reach the
 * temporary file through the two callbacks. The first encoding error is kept in State and makes
 * every later step refuse, so a damaged file is never committed.
 */
#include "platform/reel/reel_video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "core/reel/nimbrel_viral_clip_error.h"
#include "platform/reel/bgra_frame_pool.h"
#include "platform/storage/pending_output_file.h"

namespace nimbrel {

// Defined here so that the header needs no libswscale include.
const int ReelEncoderSettings::swsFlags = SWS_FAST_BILINEAR;

namespace {

std::string ffmpegMessage(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// AVIO callbacks over the temporary file's descriptor.
int writeToFile(void* opaque, uint8_t* data, int size) {
  const int fd = *static_cast<int*>(opaque);
  // write() may take only part of the data: of 65536 bytes it might accept 40000, and the loop
  // then sends the remaining 25536. libavformat expects the full size back or a negative error.
  int left = size;
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0) {
      // A signal interrupted the call before anything was written, so the same bytes are tried
      // again.
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    data += n;
    left -= static_cast<int>(n);
  }
  return size;
}

// The MP4 muxer seeks back to fill in sizes it learns only at the end, so the output must be
// seekable.
int64_t seekInFile(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  // A size query, not a move: the file position must stay where it is.
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  // AVSEEK_FORCE is a libavformat hint that lseek() does not know, so it is masked out.
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

}  // namespace

// Owns everything the writer opens. When the constructor throws halfway, ~ReelVideoWriter does not
// run, but the already built state_ member is destroyed, so this destructor must cope with any
// prefix of the set-up.
struct ReelVideoWriter::State {
  std::unique_ptr<PendingOutputFile> file;
  // The I/O context keeps the address of this field, so it has to live as long as `io`.
  int fd = -1;
  const AVCodec* codec = nullptr;
  AVCodecContext* encoder = nullptr;
  AVFormatContext* muxer = nullptr;
  AVIOContext* io = nullptr;
  AVStream* stream = nullptr;
  SwsContext* converter = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  std::int64_t framesWritten = 0;
  std::string error;
  bool finished = false;

  ~State() {
    sws_freeContext(converter);
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    if (muxer) avformat_free_context(muxer);
    if (io) {
      // Freed through the context because libavformat may have replaced the buffer it was given.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    // `file` discards the temporary unless it was committed.
  }

  // Keeps the first message, since later ones are usually consequences. It is never left empty,
  // because an empty `error` means that nothing has failed. Returns false so callers can return
  // the call directly.
  bool fail(const std::string& message) {
    if (error.empty()) error = message.empty() ? "Unknown error" : message;
    return false;
  }

  // Writes every packet the encoder has ready.
  bool drain() {
    for (;;) {
      const int got = avcodec_receive_packet(encoder, packet);
      // EAGAIN means the encoder wants another frame; EOF means it is fully drained after flush().
      // Both are normal ends of the loop.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return fail(ffmpegMessage(got));
      // One tick of the encoder's time base is one frame. This has to come before the rescaling,
      // which converts the duration too.
      if (packet->duration == 0) packet->duration = 1;
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int written = av_interleaved_write_frame(muxer, packet);  // takes the packet's data
      if (written < 0) return fail(ffmpegMessage(written));
      ++framesWritten;
    }
  }
};

ReelVideoWriter::ReelVideoWriter(const std::filesystem::path& destination, std::int64_t pictureWidth,
                                 std::int64_t pictureHeight, std::int64_t framesPerSecond)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  const auto cannotOpen = [] { return NimbrelViralClipError::writerCreationFailed(); };
  // The sides are bounded before they are multiplied, so the product cannot overflow. Both limits
  // matter: 16888 x 16888 passes the side check but has 285,204,544 pixels, far over
  // kMaxReelPixels.
  if (pictureWidth <= 0 || pictureHeight <= 0 || pictureWidth > kMaxReelSide ||
      pictureHeight > kMaxReelSide || pictureWidth * pictureHeight > kMaxReelPixels || framesPerSecond <= 0 ||
      framesPerSecond > INT32_MAX) {
    throw cannotOpen();
  }
  const int width = static_cast<int>(pictureWidth);
  const int height = static_cast<int>(pictureHeight);
  const int fps = static_cast<int>(framesPerSecond);

  // 4:2:0 needs even sides; an odd side keeps its exact size with full-resolution chroma.
  const AVPixelFormat format = (width % 2 == 0 && height % 2 == 0) ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
  s.codec = avcodec_find_encoder_by_name(ReelEncoderSettings::encoder);
  if (!s.codec) throw cannotOpen();
  s.encoder = avcodec_alloc_context3(s.codec);
  s.muxer = nullptr;
  if (!s.encoder || avformat_alloc_output_context2(&s.muxer, nullptr, "mp4", nullptr) < 0) throw cannotOpen();
  AVCodecContext& e = *s.encoder;
  e.width = width;
  e.height = height;
  e.pix_fmt = format;
  // With ticks of 1 / fps, a frame's index is its presentation time.
  e.time_base = AVRational{1, fps};
  e.framerate = AVRational{fps, 1};
  e.bit_rate = ReelEncoderSettings::averageBitRate;
  // At most one second of frames between key frames.
  e.gop_size = fps;
  e.color_primaries = AVCOL_PRI_BT709;
  e.color_trc = AVCOL_TRC_BT709;
  e.colorspace = AVCOL_SPC_BT709;
  e.color_range = AVCOL_RANGE_MPEG;
  // Must be set before the encoder opens: it puts the parameter sets in the extradata, where the
  // MP4 header takes them from.
  if (s.muxer->oformat->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", ReelEncoderSettings::preset, 0);
  av_dict_set(&options, "x265-params", ReelEncoderSettings::x265Params, 0);
  const int opened = avcodec_open2(s.encoder, s.codec, &options);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed before the
  // result is checked.
  av_dict_free(&options);
  if (opened < 0) throw cannotOpen();

  s.converter = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, format,
                               ReelEncoderSettings::swsFlags, nullptr, nullptr, nullptr);
  if (!s.converter) throw cannotOpen();
  // Full-range RGB in, limited-range BT.709 YUV out, as the stream's colour tags say.
  sws_setColorspaceDetails(s.converter, sws_getCoefficients(SWS_CS_ITU709), 1,
                           sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);

  s.picture = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.picture || !s.packet) throw cannotOpen();
  // av_frame_get_buffer reads the format and size from the frame, so they come first.
  s.picture->format = format;
  s.picture->width = width;
  s.picture->height = height;
  if (av_frame_get_buffer(s.picture, 0) < 0) throw cannotOpen();

  std::error_code ec;
  // A destination that does not exist yet yields false here, and the set-up goes on.
  if (std::filesystem::is_directory(destination, ec)) throw cannotOpen();  // could never be replaced
  s.file = std::make_unique<PendingOutputFile>(destination.string());
  if (!s.file->ok()) throw cannotOpen();
  s.fd = s.file->fd();
  constexpr int kIoBufferSize = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (!buffer) throw cannotOpen();
  s.io = avio_alloc_context(buffer, kIoBufferSize, 1, &s.fd, nullptr, &writeToFile, &seekInFile);
  if (!s.io) {
    // The buffer belongs to the context only once that exists; until then it is freed by hand.
    av_free(buffer);
    throw cannotOpen();
  }
  s.muxer->pb = s.io;
  // Tells libavformat that `pb` is the caller's, to be closed and freed by State.
  s.muxer->flags |= AVFMT_FLAG_CUSTOM_IO;

  s.stream = avformat_new_stream(s.muxer, nullptr);
  // Copies the extradata as well, so the encoder must already be open. The tag is set afterwards
  // because this call overwrites it.
  if (!s.stream || avcodec_parameters_from_context(s.stream->codecpar, s.encoder) < 0) throw cannotOpen();
  // 'hvc1' (parameter sets in the sample description) is the tag players on every platform take.
  s.stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
  s.stream->time_base = e.time_base;
  s.stream->avg_frame_rate = e.framerate;
  AVDictionary* muxerOptions = nullptr;
  av_dict_set_int(&muxerOptions, "video_track_timescale", fps, 0);  // presentation times i / fps
  // The muxer may change the stream's time base here, which is why drain() rescales each packet.
  const int header = avformat_write_header(s.muxer, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (header < 0) throw cannotOpen();
}

// Defaulted here, where State is complete, as unique_ptr needs to delete it.
ReelVideoWriter::~ReelVideoWriter() = default;

bool ReelVideoWriter::encode(const BgraFrame& frame) {
  State& s = *state_;
  if (!s.error.empty()) return false;
  // The encoder has copied the previous picture by now, so this normally reuses its memory.
  const int writable = av_frame_make_writable(s.picture);
  if (writable < 0) return s.fail(ffmpegMessage(writable));
  const uint8_t* const rows[1] = {frame.data};
  const int strides[1] = {frame.stride};
  // Reads as many rows as the encoder is high, so the frame must have the size the writer was
  // opened with.
  sws_scale(s.converter, rows, strides, 0, s.encoder->height, s.picture->data, s.picture->linesize);
  s.picture->pts = frame.index;
  // Draining after every send leaves the encoder ready to accept the next frame.
  const int sent = avcodec_send_frame(s.encoder, s.picture);
  if (sent < 0) return s.fail(ffmpegMessage(sent));
  return s.drain();
}

bool ReelVideoWriter::flush() {
  State& s = *state_;
  if (!s.error.empty()) return false;
  // A null frame marks the end of the stream, after which no more frames are accepted. EOF means
  // it was already marked, so a second flush() still succeeds.
  const int sent = avcodec_send_frame(s.encoder, nullptr);
  if (sent < 0 && sent != AVERROR_EOF) return s.fail(ffmpegMessage(sent));
  return s.drain();
}

void ReelVideoWriter::finish() {
  State& s = *state_;
  // An error kept from encode() or flush() surfaces here with its original text.
  if (!s.error.empty()) throw NimbrelViralClipError::finishFailed(s.error);
  // Writes the MP4's index. It does not drain the encoder, so without flush() frames still held
  // there would be missing.
  const int trailer = av_write_trailer(s.muxer);
  if (trailer < 0) throw NimbrelViralClipError::finishFailed(ffmpegMessage(trailer));
  avio_flush(s.io);
  // avio_flush returns nothing, so a failed write shows only in the context. It is checked before
  // the commit, or a truncated file could replace the destination.
  if (s.io->error < 0) throw NimbrelViralClipError::finishFailed(ffmpegMessage(s.io->error));
  if (!s.file->commit()) throw NimbrelViralClipError::finishFailed(s.file->error());
  s.finished = true;
}

std::int64_t ReelVideoWriter::framesWritten() const {
  return state_->framesWritten;
}

const std::string& ReelVideoWriter::error() const {
  return state_->error;
}

}  // namespace nimbrel
