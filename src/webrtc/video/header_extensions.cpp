#include "webrtc/video/header_extensions.hpp"

#include <gst/rtp/rtp.h>

#include <algorithm>

namespace velnor::webrtc {
namespace {

using Extension = glib::Object<GstRTPHeaderExtension>;

constexpr guint kTransportFeedbackId = 1;
constexpr auto kTransportFeedbackUri = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";

constexpr guint kPlayoutDelayId = 2;
constexpr auto kPlayoutDelayUri = "http://www.webrtc.org/experiments/rtp-hdrext/playout-delay";
// The least and the greatest delay, twelve bits each. Both are zero.
constexpr gsize kPlayoutDelayBytes = 3;

void init_playout_delay_class(gpointer type_class, gpointer /*data*/) {
  auto* extension = static_cast<GstRTPHeaderExtensionClass*>(type_class);
  extension->get_supported_flags = [](GstRTPHeaderExtension*) { return GST_RTP_HEADER_EXTENSION_ONE_BYTE; };
  extension->get_max_size = [](GstRTPHeaderExtension*, const GstBuffer*) { return kPlayoutDelayBytes; };
  extension->write = [](GstRTPHeaderExtension*, const GstBuffer*, GstRTPHeaderExtensionFlags, GstBuffer*, guint8* data,
                        gsize) {
    std::fill_n(data, kPlayoutDelayBytes, 0);
    return static_cast<gssize>(kPlayoutDelayBytes);
  };
  gst_element_class_set_static_metadata(static_cast<GstElementClass*>(type_class), "Playout delay",
                                        GST_RTP_HDREXT_ELEMENT_CLASS, "Asks for frames to be shown at once", "Velnor");
  gst_rtp_header_extension_class_set_uri(extension, kPlayoutDelayUri);
}

void add_extension(const gst::Element& payloader, const Extension& extension, guint id) {
  gst_rtp_header_extension_set_id(extension.get(), id);
  g_signal_emit_by_name(payloader.get(), "add-extension", extension.get());
}

}  // namespace

void add_playout_delay_extension(const gst::Element& payloader) {
  static const GType kType = g_type_register_static_simple(GST_TYPE_RTP_HEADER_EXTENSION, "VelnorPlayoutDelay",
                                                           sizeof(GstRTPHeaderExtensionClass), init_playout_delay_class,
                                                           sizeof(GstRTPHeaderExtension), nullptr, GTypeFlags{});
  add_extension(payloader, Extension::retain(GST_RTP_HEADER_EXTENSION(g_object_new(kType, nullptr))), kPlayoutDelayId);
}

void add_transport_feedback_extension(const gst::Element& payloader) {
  // It comes in the plugin that holds webrtcbin's RTP sessions, so it is there wherever a peer can be built.
  add_extension(payloader, Extension::adopt(gst_rtp_header_extension_create_from_uri(kTransportFeedbackUri)),
                kTransportFeedbackId);
}

}  // namespace velnor::webrtc
