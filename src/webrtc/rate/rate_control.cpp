#include "webrtc/rate/rate_control.hpp"

#include <vector>

#include "base/logging.hpp"
#include "gst/callbacks.hpp"

namespace velnor::webrtc {
namespace {

constexpr logging::Logger kLog{"velnor::webrtc"};

/// Reads the event in which the RTP session passes on one transport-wide feedback message.
std::vector<PacketReport> read_reports(GstEvent* event) {
  const GValue* field = gst_structure_get_value(gst_event_get_structure(event), "packets");
  const auto* packets = static_cast<const GValueArray*>(g_value_get_boxed(field));

  std::vector<PacketReport> reports;
  for (const GValue& packet : std::span(packets->values, packets->n_values)) {
    GstClockTime sent = GST_CLOCK_TIME_NONE;
    GstClockTime received = GST_CLOCK_TIME_NONE;
    guint bytes = 0;
    gboolean lost = FALSE;
    gst_structure_get(gst_value_get_structure(&packet), "local-ts", G_TYPE_UINT64, &sent, "remote-ts", G_TYPE_UINT64,
                      &received, "size", G_TYPE_UINT, &bytes, "lost", G_TYPE_BOOLEAN, &lost, nullptr);
    // A packet that was reported before, or never sent, has no time of sending.
    if (!GST_CLOCK_TIME_IS_VALID(sent)) continue;
    const bool arrived = !lost && GST_CLOCK_TIME_IS_VALID(received);
    reports.push_back({Duration(sent), arrived ? std::optional(Duration(received)) : std::nullopt, bytes});
  }
  return reports;
}

}  // namespace

void RateControl::enable_adaptive_bitrate(const gst::Element& webrtcbin) {
  gst::connect(webrtcbin.get(), "request-aux-sender", [self = shared_from_this()](GstElement*, GObject* /*transport*/) {
    GstElement* estimator = self->make_gcc_estimator();
    if (estimator == nullptr) estimator = self->make_own_estimator();
    self->rate_.lock()->estimate_bps = BandwidthEstimator::kStartBps;
    kLog.info("adaptive bitrate on (estimator {}–{} kbps, start {})", BandwidthEstimator::kMinBps / 1000,
              BandwidthEstimator::kMaxBps / 1000, BandwidthEstimator::kStartBps / 1000);
    return estimator;
  });
}

void RateControl::set_bounds(BitrateBounds bounds) {
  rate_.lock()->bounds = bounds;
  apply();
}

GstElement* RateControl::make_gcc_estimator() {
  GstElement* estimator = gst_element_factory_make("rtpgccbwe", nullptr);
  if (estimator == nullptr) return nullptr;
  g_object_set(estimator, "min-bitrate", BandwidthEstimator::kMinBps, "max-bitrate", BandwidthEstimator::kMaxBps,
               "estimated-bitrate", BandwidthEstimator::kStartBps, nullptr);
  gst::connect(estimator, "notify::estimated-bitrate", [self = shared_from_this()](GObject* object, GParamSpec*) {
    self->follow(gst::property<guint>(object, "estimated-bitrate"));
  });
  return estimator;
}

GstElement* RateControl::make_own_estimator() {
  kLog.debug("rtpgccbwe unavailable; using the built-in estimator");
  // The element only marks the place, between the retransmitter and the RTP session, where the events below pass.
  GstElement* tap = gst_element_factory_make("identity", nullptr);
  const auto pad = gst::Pad::adopt(gst_element_get_static_pad(tap, "src"));
  gst::on_upstream_event(pad.get(), "RTPTWCCPackets", [self = shared_from_this()](GstEvent* event) {
    self->observe(read_reports(event));
    return false;
  });
  gst::on_upstream_event(pad.get(), "GstRTPRetransmissionRequest", [self = shared_from_this()](GstEvent*) {
    const auto path = self->path_.lock();
    return path->resends.try_spend(std::chrono::steady_clock::now(), path->estimator.estimate_bps());
  });
  return tap;
}

void RateControl::observe(std::span<const PacketReport> reports) {
  const auto [estimate, key_frame_due] = [&] {
    const auto path = path_.lock();
    path->estimator.observe(reports);
    return std::pair(path->estimator.estimate_bps(),
                     path->resends.take_key_frame_due(std::chrono::steady_clock::now()));
  }();
  follow(estimate);
  if (key_frame_due) encoder_.force_key_frame();
}

void RateControl::follow(std::uint32_t estimate_bps) {
  rate_.lock()->estimate_bps = estimate_bps;
  apply();
}

void RateControl::apply() const {
  const Rate rate = rate_.copy();
  const std::uint32_t kbps = rate.bounds.encoder_kbps(rate.estimate_bps);
  encoder_.set_bitrate(kbps);
  kLog.trace("adaptive bitrate -> {} kbps", kbps);
}

}  // namespace velnor::webrtc
