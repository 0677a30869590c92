#include "webrtc/camera/inbound_camera.hpp"

#include <gst/webrtc/webrtc.h>
#include <strings.h>

#include <atomic>

#include "base/logging.hpp"
#include "gst/callbacks.hpp"

namespace velnor::webrtc {
namespace {

constexpr logging::Logger kLog{"velnor::webrtc"};

constexpr auto kDecode =
    "queue ! rtph264depay request-keyframe=true wait-for-keyframe=true ! h264parse ! avdec_h264 output-corrupt=false";
constexpr auto kPreview =
    "queue name=prevq ! videoscale ! videoconvert"
    " ! video/x-raw,width=960,pixel-aspect-ratio=1/1 ! jpegenc quality=90"
    " ! appsink name=camsink emit-signals=false sync=false async=false max-buffers=1 drop=true";
constexpr std::uint32_t kPreviewRate = 12;
constexpr auto kFeed =
    "queue name=vcamq ! videoscale ! videoconvert"
    " ! video/x-raw,format=BGRA,width=1280,height=720,pixel-aspect-ratio=1/1"
    " ! appsink name=vcamsink emit-signals=false sync=false async=false max-buffers=1 drop=true";

/// One decoding bin's own state. Its first frames are told once each, whichever streaming thread sees them.
struct Branch {
  std::shared_ptr<const CameraLink> link;
  CameraFeed* feed = nullptr;
  mutable std::atomic<bool> decoded = false;
  mutable std::atomic<bool> fed = false;
  mutable std::atomic<bool> blocked = false;

  bool allowed() const { return link->principal->allows(link->hub.permissions()); }
};

using BranchPtr = std::shared_ptr<Branch>;

bool is_h264_video(GstPad* pad) {
  const gst::Caps caps(gst_pad_get_current_caps(pad) ?: gst_pad_query_caps(pad, nullptr));
  return caps && is_inbound_camera(caps.get());
}

std::uint32_t caps_dimension(const GstStructure* structure, const char* name) {
  int value = 0;
  if (structure == nullptr || !gst_structure_get_int(structure, name, &value) || value < 0) return 0;
  return static_cast<std::uint32_t>(value);
}

/// Counts every decoded picture, and lets it on to the preview only while a page looks, 12 a second at most.
void gate_preview(GstElement* queue, BranchPtr branch) {
  const gst::Pad pad = gst::static_pad(gst::Element::retain(queue), "sink");
  gst::gate_buffers(pad.get(), kPreviewRate, [branch = std::move(branch)](GstBuffer*) {
    branch->link->inflow.count_decoded();
    if (!branch->decoded.exchange(true)) kLog.info("inbound camera: first frame decoded");
    return branch->link->inflow.preview_wanted();
  });
}

void take_previews(GstElement* appsink, BranchPtr branch) {
  gst::on_sample(appsink, [branch = std::move(branch)](GstSample* sample) {
    CameraInflow& inflow = branch->link->inflow;
    if (!branch->allowed()) return inflow.clear_preview();
    const GstCaps* caps = gst_sample_get_caps(sample);
    const GstStructure* shape =
        caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    std::string jpeg(reinterpret_cast<const char*>(map.data), map.size);
    gst_buffer_unmap(buffer, &map);
    inflow.set_preview(std::move(jpeg), caps_dimension(shape, "width"), caps_dimension(shape, "height"));
  });
}

void feed_camera(GstElement* appsink, BranchPtr branch) {
  gst::on_sample(appsink, [branch = std::move(branch)](GstSample* sample) {
    CameraInflow& inflow = branch->link->inflow;
    if (!branch->allowed()) {
      inflow.count_blocked();
      if (!branch->blocked.exchange(true)) {
        kLog.warn(
            "inbound camera: dropping frames — this client isn't permitted the camera (an unanswered approval, or "
            "Never on its Permissions page). The system camera keeps showing its placeholder.");
      }
      return;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    if (branch->feed != nullptr) {
      branch->feed->write_bgra({map.data, map.size});
      inflow.count_fed();
      if (!branch->fed.exchange(true)) kLog.info("inbound camera: feeding the system camera");
    }
    gst_buffer_unmap(buffer, &map);
  });
}

GstElement* child(GstBin* bin, const char* name) { return gst_bin_get_by_name(bin, name); }

bool is_appsink(GstElement* element) { return element != nullptr && GST_IS_APP_SINK(element); }

}  // namespace

bool is_inbound_camera(const GstCaps* caps) {
  const GstStructure* first = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  if (first == nullptr) return false;
  const char* media = gst_structure_get_string(first, "media");
  const char* encoding = gst_structure_get_string(first, "encoding-name");
  return media != nullptr && std::string_view(media) == "video" && encoding != nullptr &&
         strcasecmp(encoding, "H264") == 0;
}

void add_camera_recv_transceiver(const gst::Element& webrtcbin) {
  const gst::Caps caps(
      gst_caps_from_string("application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=97"));
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_signal_emit_by_name(webrtcbin.get(), "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps.get(),
                        &transceiver);
  if (transceiver != nullptr) gst_object_unref(transceiver);
  kLog.debug("added recvonly camera transceiver (inbound client webcam)");
}

std::string camera_decode_description(bool with_feed) {
  if (!with_feed) return fmt::format("{} ! {}", kDecode, kPreview);
  return fmt::format("{} ! tee name=t t. ! {} t. ! {}", kDecode, kPreview, kFeed);
}

void attach_inbound_camera(const gst::Element& webrtcbin, std::shared_ptr<const CameraLink> link) {
  gst::connect(webrtcbin.get(), "pad-added", [link = std::move(link)](GstElement* element, GstPad* pad) {
    GstObject* parent = gst_element_get_parent(element);
    if (parent == nullptr) return;
    if (GST_IS_BIN(parent)) link_inbound_camera(GST_BIN(parent), pad, link);
    gst_object_unref(parent);
  });
}

void link_inbound_camera(GstBin* pipeline, GstPad* pad, const std::shared_ptr<const CameraLink>& link) {
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  if (!is_h264_video(pad)) return kLog.debug("ignoring non-H264-video inbound pad");

  auto branch = std::make_shared<Branch>();
  branch->link = link;
  branch->feed = link->inflow.feed();
  glib::ErrorSlot error;
  const std::string description = camera_decode_description(branch->feed != nullptr);
  // The bin is floating until a pipeline takes it; this reference keeps it while its pieces are wired.
  const gst::Element bin = gst::Element::retain(gst_parse_bin_from_description(description.c_str(), TRUE, error.out()));
  if (!bin || error) return kLog.warn("failed to build inbound-camera decode bin: {}", error.message());
  GstBin* as_bin = GST_BIN(bin.get());

  if (const auto queue = gst::Element::adopt(child(as_bin, "prevq"))) {
    gate_preview(queue.get(), branch);
  } else {
    kLog.warn("inbound-camera bin has no prevq; preview stays ungated");
  }
  if (const auto sink = gst::Element::adopt(child(as_bin, "camsink")); is_appsink(sink.get())) {
    take_previews(sink.get(), branch);
  } else {
    kLog.warn("inbound-camera bin has no appsink");
  }
  if (branch->feed != nullptr) {
    if (const auto sink = gst::Element::adopt(child(as_bin, "vcamsink")); is_appsink(sink.get())) {
      feed_camera(sink.get(), branch);
    } else {
      kLog.warn("inbound-camera bin has no vcamsink");
    }
  }
  const gst::Pad sink = gst::static_pad(bin, "sink");
  if (!sink) return kLog.warn("inbound-camera bin has no sink ghost pad");

  if (!gst_bin_add(pipeline, bin.get())) {
    return kLog.warn("failed to add inbound-camera bin to pipeline: {}", "the pipeline refused it");
  }
  if (!gst_element_sync_state_with_parent(bin.get())) {
    return kLog.warn("failed to start inbound-camera bin: {}", "it could not reach the pipeline's state");
  }
  if (const GstPadLinkReturn linked = gst_pad_link(pad, sink.get()); linked != GST_PAD_LINK_OK) {
    return kLog.warn("failed to link inbound camera pad: {}", gst_pad_link_get_name(linked));
  }
  kLog.info("inbound client camera linked to decode branch (system camera feed: {})",
            branch->feed != nullptr ? "on" : "off");
}

}  // namespace velnor::webrtc
