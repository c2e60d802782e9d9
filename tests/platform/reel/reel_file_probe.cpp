/*
 * Reads a media file back through libavformat: the single stream's parameters are copied first,
 * then one pass over the packets gathers timestamps and, if frames were requested, feeds the
 * decoder. Decoded frames whose timestamps were asked for are converted to RGB by toRgb. Failures
 * to open the file, find exactly one stream or open a decoder end the probe early with a text in
 * its error field, keeping what was filled in so far.
 */
#include "reel_file_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

namespace nimbrel::testing {

namespace {

DecodedFrame toRgb(const AVFrame* frame) {
  DecodedFrame out;
  out.pts = frame->best_effort_timestamp;
  out.width = frame->width;
  out.height = frame->height;
  // libswscale may write a little past the last row of packed output: room for one more row.
  out.rgb.resize(static_cast<std::size_t>(frame->width) * (frame->height + 1) * 3 + 64);
  SwsContext* sws =
      sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                     frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
  // Limited-range BT.709 in, full-range RGB out: the inverse of what the writer does.
  sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 0, sws_getCoefficients(SWS_CS_ITU709), 1,
                           0, 1 << 16, 1 << 16);
  uint8_t* rows[1] = {out.rgb.data()};
  // Rows are packed without padding: a 1080-pixel row takes 3240 bytes.
  const int strides[1] = {frame->width * 3};
  sws_scale(sws, frame->data, frame->linesize, 0, frame->height, rows, strides);
  sws_freeContext(sws);
  return out;
}

}  // namespace

ReelFileProbe probeReelFile(const std::filesystem::path& file, const std::vector<std::int64_t>& decodePts) {
  ReelFileProbe probe;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) {
    probe.error = "cannot open " + file.string();
    return probe;
  }
  // Set up only after a successful open, since avformat_open_input frees the context itself on
  // failure. The guard holds the pointer's address because the close function takes a pointer to a
  // pointer.
  std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closeFormat(&format, avformat_close_input);
  // An MP4 without a video track stops here, leaving the packet list empty, which the zero-frame
  // export case relies on.
  if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1) {
    probe.error = "expected one stream";
    return probe;
  }
  const AVStream* stream = format->streams[0];
  const AVCodecParameters* par = stream->codecpar;
  probe.codecName = avcodec_get_name(par->codec_id);
  const char* pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
  probe.pixelFormat = pixelFormat ? pixelFormat : "";
  probe.codecTag = par->codec_tag;
  probe.width = par->width;
  probe.height = par->height;
  probe.frameRateNum = stream->avg_frame_rate.num;
  probe.frameRateDen = stream->avg_frame_rate.den;
  probe.timeBaseNum = stream->time_base.num;
  probe.timeBaseDen = stream->time_base.den;
  // The container duration counts microseconds, so 1,500,000 gives 1.5; an unknown duration is
  // negative and becomes 0.
  probe.durationSeconds = format->duration > 0 ? format->duration / double(AV_TIME_BASE) : 0;

  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> freeDecoder(&decoder, avcodec_free_context);
  if (!decoder || avcodec_parameters_to_context(decoder, par) < 0 ||
      avcodec_open2(decoder, codec, nullptr) < 0) {
    probe.error = "cannot open a decoder";
    return probe;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Drains all frames that are ready, since one packet may yield none or several. A requested
  // timestamp that never appears adds no frame and no error, so callers check the frame count.
  const auto collect = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      if (std::find(decodePts.begin(), decodePts.end(), frame->best_effort_timestamp) != decodePts.end()) {
        probe.frames.push_back(toRgb(frame));
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) == 0) {
    probe.packetPts.push_back(packet->pts);
    if (packet->flags & AV_PKT_FLAG_KEY) probe.keyFramePts.push_back(packet->pts);
    if (!decodePts.empty()) {
      avcodec_send_packet(decoder, packet);
      collect();
    }
    av_packet_unref(packet);
  }
  if (!decodePts.empty()) {
    // A null packet flushes the decoder; without it, frames held back for reordering, such as the
    // last one, could be missed.
    avcodec_send_packet(decoder, nullptr);
    collect();
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  // Packets arrive in decoding order, so with reordered frames 0, 2, 1 becomes 0, 1, 2 here.
  std::sort(probe.packetPts.begin(), probe.packetPts.end());
  std::sort(probe.keyFramePts.begin(), probe.keyFramePts.end());
  std::sort(probe.frames.begin(), probe.frames.end(),
            [](const auto& a, const auto& b) { return a.pts < b.pts; });
  return probe;
}

}  // namespace nimbrel::testing
