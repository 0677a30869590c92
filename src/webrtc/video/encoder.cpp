#include "webrtc/video/encoder.hpp"

#include "gst/callbacks.hpp"

namespace velnor::webrtc {
namespace {

constexpr auto kForceKeyUnit = "GstForceKeyUnit";

}  // namespace

std::string Encoder::description(std::uint32_t kbps, std::uint32_t key_frame_interval) {
  // Browsers refuse the high profile. The parser, not the payloader, repeats the parameter sets before each key frame:
  // the payloader would put them between the slices of one frame, which corrupts the picture when a packet is lost.
  // Below qp-min the eye sees no gain, and a still picture would go on being sharpened for seconds. Above
  // qp-max, which x264 heeds only when it is given, it meets its bitrate by throwing away text and colours altogether.
  return fmt::format(
      "videoconvert ! {} ! x264enc name=enc tune=zerolatency speed-preset=ultrafast threads=4 vbv-buf-capacity=100 "
      "qp-min=22 qp-max=51 key-int-max={} bitrate={} ! "
      "video/x-h264,profile=constrained-baseline,stream-format=byte-stream ! "
      "h264parse name=parse config-interval=-1 ! video/x-h264,stream-format=byte-stream,alignment=au",
      kNativeCaps, std::min<std::uint32_t>(key_frame_interval, G_MAXINT), kbps);
}

Encoder::Encoder(const gst::Pipeline& pipeline)
    : element_(pipeline.element("enc")),
      output_(gst::static_pad(element_, "src")),
      parser_input_(gst::static_pad(pipeline.element("parse"), "sink")) {}

void Encoder::set_bitrate(std::uint32_t kbps) const {
  if (gst::property<guint>(element_.get(), "bitrate") != kbps) g_object_set(element_.get(), "bitrate", kbps, nullptr);
}

void Encoder::force_key_frame() const {
  GstStructure* request = gst_structure_new(kForceKeyUnit, "all-headers", G_TYPE_BOOLEAN, TRUE, nullptr);
  gst_pad_push_event(parser_input_.get(), gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, request));
}

void Encoder::on_key_frame_wanted(std::function<void()> listener) const {
  // A probe runs before the event's target does, so this one delivers the event itself.
  gst::on_upstream_event(parser_input_.get(), kForceKeyUnit,
                         [encoder = output_, listener = std::move(listener)](GstEvent* event) {
                           gst_pad_send_event(encoder.get(), gst_event_ref(event));
                           listener();
                           return false;
                         });
}

void Encoder::on_encoded(std::function<void(std::size_t)> listener) const {
  gst::on_buffer(output_.get(),
                 [listener = std::move(listener)](GstBuffer* frame) { listener(gst_buffer_get_size(frame)); });
}

}  // namespace velnor::webrtc
