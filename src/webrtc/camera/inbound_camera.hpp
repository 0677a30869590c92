#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>

#include "gst/handles.hpp"
#include "webrtc/camera/camera_link.hpp"

namespace velnor::webrtc {

/// Whether a pad with these caps carries a client's camera: video, H.264 in any case.
bool is_inbound_camera(const GstCaps* caps);

/// Offers the client a place for its camera: a receive-only H.264 video transceiver.
void add_camera_recv_transceiver(const gst::Element& webrtcbin);

/// The decoding bin: a JPEG preview 960 wide at most 12 times a second and, with the virtual camera's feed, 1280×720
/// BGRA frames for it. Its open end is the pad "sink".
std::string camera_decode_description(bool with_feed);

/// From now on, when the client's camera arrives on webrtcbin, decodes it into the pipeline that holds webrtcbin.
void attach_inbound_camera(const gst::Element& webrtcbin, std::shared_ptr<const CameraLink> link);

/// What a new pad gets: an H.264 video pad is linked to a new decoding bin in `pipeline`; any other is left alone.
/// Failures are logged and leave the pad unlinked.
void link_inbound_camera(GstBin* pipeline, GstPad* pad, const std::shared_ptr<const CameraLink>& link);

}  // namespace velnor::webrtc
