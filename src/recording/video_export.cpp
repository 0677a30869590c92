#include "recording/video_export.hpp"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <cmath>

#include "base/numbers.hpp"
#include "gst/callbacks.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "image/capture_shot.hpp"
#include "recording/log.hpp"
#include "recording/recorder.hpp"

namespace velnor::recording {
namespace {

constexpr std::chrono::minutes kExportTimeout{30};
constexpr GstClockTime kLeastStep = GST_USECOND;
/// Reading the samples of a file without decoding them takes a moment even for hours of them.
constexpr std::chrono::minutes kReadTimeout{2};

/// Pictures that came closer together than a file's clock counts share one time there. The parser then takes the
/// second for a part of the first and drops its time, and the muxer refuses a picture without one. Each picture here
/// is moved, if need be, to just after the one before it.
void keep_times_rising(GstPad* pad) {
  gst::detail::add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, [last = GST_CLOCK_TIME_NONE](GstPadProbeInfo* info) mutable {
    GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
    const GstClockTime dts = GST_BUFFER_DTS_OR_PTS(buffer);
    if (GST_CLOCK_TIME_IS_VALID(dts) && GST_CLOCK_TIME_IS_VALID(last) && dts <= last) {
      const GstClockTime shift = last + kLeastStep - dts;
      buffer = gst_buffer_make_writable(buffer);
      if (GST_BUFFER_PTS_IS_VALID(buffer)) GST_BUFFER_PTS(buffer) += shift;
      if (GST_BUFFER_DTS_IS_VALID(buffer)) GST_BUFFER_DTS(buffer) += shift;
      GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    if (GST_CLOCK_TIME_IS_VALID(GST_BUFFER_DTS_OR_PTS(buffer))) last = GST_BUFFER_DTS_OR_PTS(buffer);
    return GST_PAD_PROBE_OK;
  });
}

std::string launch_line(const captures::PendingExport& pending) {
  const bool crop = captures::crop_applies(pending.crop, pending.width, pending.height);
  std::string line = "filesrc name=video ! qtdemux name=demux demux.video_0 ! queue name=pictures ! h264parse";
  if (crop) {
    line += fmt::format(" ! avdec_h264 ! videocrop name=crop ! videoconvert ! {} quantizer={} ! h264parse",
                        kVideoEncoder, kExportedQuality);
  }
  line += " ! mux.video_0 mp4mux name=mux ! filesink name=out";
  if (!pending.audio_channels.empty()) {
    line += " audiomixer name=mix ! audioconvert ! voaacenc ! aacparse ! mux.audio_0";
    for (std::size_t index = 0; index < pending.audio_channels.size(); ++index) {
      line += fmt::format(
          " filesrc name=channel{0} ! wavparse ! audioconvert ! audioresample"
          " ! audio/x-raw,rate=48000,channels=2 ! queue ! mix.sink_{0}",
          index);
    }
  }
  return line;
}

using Sample = Handle<GstSample, gst_sample_unref>;

/// The first picture of a recording's file, as its video track gives it, through `steps`.
Result<Sample> first_sample(const fs::path& file, std::string_view steps, std::string_view what) {
  TRY(gst::init());
  auto pipeline = TRY(gst::Pipeline::parse(
      fmt::format("filesrc name=video ! qtdemux name=demux demux.video_0{} ! appsink name=first sync=false"
                  " max-buffers=1",
                  steps),
      std::string(what)));
  g_object_set(pipeline.element("video").get(), "location", file.c_str(), nullptr);
  TRY(pipeline.set_state(GST_STATE_PLAYING), "reading {}", file);
  Sample sample(gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline.element("first").get()), 10 * GST_SECOND));
  (void)pipeline.set_state(GST_STATE_NULL);
  if (!sample) return fail("{} has no picture", file);
  return sample;
}

}  // namespace

Result<double> first_picture_secs(const fs::path& file) {
  const auto sample = TRY(first_sample(file, "", "first picture"));
  const GstClockTime pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample.get()));
  return GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<double>(pts) / GST_SECOND : 0;
}

Result<std::string> first_picture_png(const fs::path& file) {
  const auto sample = TRY(first_sample(file, " ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=BGRA",
                                       "first picture's poster"));
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get()))) return fail("{}: no picture size", file);
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample.get()), GST_MAP_READ)) {
    return fail("{}: its first picture does not read", file);
  }
  const auto width = static_cast<std::uint32_t>(GST_VIDEO_INFO_WIDTH(&info));
  const auto height = static_cast<std::uint32_t>(GST_VIDEO_INFO_HEIGHT(&info));
  const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
  const auto* pixels = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  std::vector<std::uint8_t> rows;
  rows.reserve(std::size_t{width} * height * 4);
  for (std::uint32_t row = 0; row < height; ++row) {
    rows.insert(rows.end(), pixels + row * stride, pixels + row * stride + std::size_t{width} * 4);
  }
  gst_video_frame_unmap(&frame);
  return image::frame_to_png({width, height, rows}, std::nullopt);
}

Result<double> pictures_end_secs(const fs::path& file) {
  TRY(gst::init());
  auto pipeline = TRY(gst::Pipeline::parse(
      "filesrc name=video ! qtdemux name=demux demux.video_0 ! fakesink name=pictures sync=false", "pictures' end"));
  g_object_set(pipeline.element("video").get(), "location", file.c_str(), nullptr);
  // Seen on the streaming thread, and read once the pipeline has stopped.
  std::optional<GstClockTime> end;
  const auto pad = gst::static_pad(pipeline.element("pictures"), "sink");
  gst_pad_add_probe(
      pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad*, GstPadProbeInfo* info, gpointer data) {
        const GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!GST_BUFFER_PTS_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
        const GstClockTime shown = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
        auto& latest = *static_cast<std::optional<GstClockTime>*>(data);
        latest = std::max(latest.value_or(0), GST_BUFFER_PTS(buffer) + shown);
        return GST_PAD_PROBE_OK;
      },
      &end, nullptr);
  TRY(pipeline.set_state(GST_STATE_PLAYING), "reading {}", file);
  // A file cut short in the middle of a fragment ends in an error after its last whole one, which plays.
  auto ended = pipeline.wait_for_end(kReadTimeout);
  TRY(pipeline.set_state(GST_STATE_NULL));
  if (!end) {
    if (!ended) return std::unexpected(std::move(ended).error().context("reading {}", file));
    return fail("{} has no picture", file);
  }
  return static_cast<double>(*end) / GST_SECOND;
}

Result<> export_video(const captures::PendingExport& pending) {
  TRY(gst::init());
  auto pipeline = TRY(gst::Pipeline::parse(launch_line(pending), "video export"), "building the export");
  g_object_set(pipeline.element("video").get(), "location", pending.source.c_str(), nullptr);
  g_object_set(pipeline.element("out").get(), "location", pending.partial.c_str(), nullptr);
  keep_times_rising(gst::static_pad(pipeline.element("pictures"), "src").get());
  if (const auto crop = captures::crop_pixels(pending.crop, pending.width, pending.height)) {
    g_object_set(pipeline.element("crop").get(), "left", static_cast<gint>(crop->x), "top", static_cast<gint>(crop->y),
                 "right", static_cast<gint>(pending.width - crop->x - crop->width), "bottom",
                 static_cast<gint>(pending.height - crop->y - crop->height), nullptr);
  }
  const gst::Element mixer = pending.audio_channels.empty() ? gst::Element{} : pipeline.element("mix");
  for (std::size_t index = 0; index < pending.audio_channels.size(); ++index) {
    const captures::ExportChannel& channel = pending.audio_channels[index];
    g_object_set(pipeline.element(fmt::format("channel{}", index).c_str()).get(), "location", channel.file.c_str(),
                 nullptr);
    const auto pad = gst::static_pad(mixer, fmt::format("sink_{}", index).c_str());
    // A start that a sidecar on disk gives may lie beyond any time GStreamer can count: the sound then never begins.
    if (pad && std::isfinite(channel.start_secs)) {
      gst_pad_set_offset(pad.get(), round_to<gint64>(std::max(channel.start_secs, 0.0) * GST_SECOND));
    }
  }
  TRY(pipeline.set_state(GST_STATE_PLAYING), "starting the export");
  auto ended = pipeline.wait_for_end(kExportTimeout);
  TRY(pipeline.set_state(GST_STATE_NULL));
  if (!ended) {
    std::error_code error;
    fs::remove(pending.partial, error);
    return std::unexpected(std::move(ended).error().context("exporting {}", pending.capture_id));
  }
  TRY(pending.publish());
  return {};
}

}  // namespace velnor::recording
