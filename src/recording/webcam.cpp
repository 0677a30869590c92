#include "recording/webcam.hpp"

#include <gst/video/video.h>

#include "base/guarded.hpp"
#include "gst/callbacks.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "recording/device_source.hpp"
#include "recording/log.hpp"

namespace velnor::recording {
namespace {

/// What follows the camera. Its pictures are small: a corner at most half as wide as the screen needs no more.
constexpr auto kLaunch =
    "videoconvert name=convert ! videoscale"
    " ! video/x-raw,format=BGRA,width=640,pixel-aspect-ratio=1/1 ! tee name=t"
    " t. ! queue name=picq leaky=downstream max-size-buffers=1"
    " ! appsink name=pictures emit-signals=false sync=false max-buffers=1 drop=true"
    " t. ! queue name=prevq leaky=downstream max-size-buffers=1"
    " ! videoconvert ! jpegenc quality=85 ! appsink name=preview emit-signals=false sync=false max-buffers=1 drop=true";

constexpr std::uint32_t kPictureRate = 15;
constexpr std::uint32_t kPreviewRate = 12;

struct Shape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

Shape shape_of(GstSample* sample) {
  const GstCaps* caps = gst_sample_get_caps(sample);
  const GstStructure* first =
      caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  int width = 0;
  int height = 0;
  if (first == nullptr || !gst_structure_get_int(first, "width", &width) ||
      !gst_structure_get_int(first, "height", &height) || width <= 0 || height <= 0) {
    return {};
  }
  return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

/// The sample's pixels as rows of exactly `width` × 4 bytes, whatever the stride the converter chose.
WebcamPicturePtr picture_of(GstSample* sample) {
  const Shape shape = shape_of(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  if (shape.width == 0 || buffer == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
    return nullptr;
  }
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return nullptr;
  auto picture = std::make_shared<WebcamPicture>();
  picture->width = shape.width;
  picture->height = shape.height;
  const std::size_t row = std::size_t{shape.width} * 4;
  const std::size_t stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
  if (stride >= row && map.size >= stride * (shape.height - 1) + row) {
    picture->bgra.resize(row * shape.height);
    for (std::uint32_t y = 0; y < shape.height; ++y) {
      std::copy_n(map.data + y * stride, row, picture->bgra.data() + y * row);
    }
  }
  gst_buffer_unmap(buffer, &map);
  if (picture->bgra.empty()) return nullptr;
  return picture;
}

}  // namespace

struct WebcamWorker::Parts {
  std::optional<std::string> device_id;
  /// Written on GStreamer's threads, read by anyone.
  struct Latest {
    Guarded<WebcamPicturePtr> picture;
    Guarded<std::optional<WebcamPreview>> preview;
  };
  std::shared_ptr<Latest> latest = std::make_shared<Latest>();
  std::optional<gst::Pipeline> pipeline;
};

Result<std::unique_ptr<WebcamWorker>> WebcamWorker::start(const std::optional<std::string>& device_id,
                                                          std::function<bool()> preview_wanted) {
  TRY(gst::init());
  auto parts = std::make_unique<Parts>();
  parts->device_id = device_id;
  gst::Element source = TRY(open_device(DeviceKind::camera, device_id), "opening the camera");
  gst::Pipeline& pipeline = parts->pipeline.emplace(TRY(gst::Pipeline::parse(kLaunch, "webcam")));

  const gst::Element convert = pipeline.element("convert");
  GstObject* bin = gst_element_get_parent(convert.get());
  gst_bin_add(GST_BIN(bin), source.get());
  gst_object_unref(bin);
  if (!gst_element_link(source.get(), convert.get())) return fail("the camera gives no picture that can be read");

  gst::on_sample(pipeline.element("pictures").get(), [latest = parts->latest](GstSample* sample) {
    if (auto picture = picture_of(sample)) latest->picture.exchange(std::move(picture));
  });
  // Each new picture redraws the corner's stamp, so a few a second will do.
  gst::gate_buffers(gst::static_pad(pipeline.element("picq"), "sink").get(), kPictureRate,
                    [](GstBuffer*) { return true; });
  gst::gate_buffers(gst::static_pad(pipeline.element("prevq"), "sink").get(), kPreviewRate,
                    [wanted = std::move(preview_wanted)](GstBuffer*) { return wanted(); });
  gst::on_sample(pipeline.element("preview").get(), [latest = parts->latest](GstSample* sample) {
    const Shape shape = shape_of(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    WebcamPreview preview{std::string(reinterpret_cast<const char*>(map.data), map.size), shape.width, shape.height};
    gst_buffer_unmap(buffer, &map);
    latest->preview.exchange(std::move(preview));
  });
  TRY(pipeline.set_state(GST_STATE_PLAYING), "starting the camera");
  kLog.info("webcam {} started", device_id.value_or("(default)"));
  return std::unique_ptr<WebcamWorker>(new WebcamWorker(std::move(parts)));
}

WebcamWorker::WebcamWorker(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

WebcamWorker::~WebcamWorker() {
  parts_->pipeline.reset();
  kLog.info("webcam {} stopped", parts_->device_id.value_or("(default)"));
}

const std::optional<std::string>& WebcamWorker::device_id() const { return parts_->device_id; }

WebcamPicturePtr WebcamWorker::picture() const { return parts_->latest->picture.copy(); }

std::optional<WebcamPreview> WebcamWorker::preview() const { return parts_->latest->preview.copy(); }

}  // namespace velnor::recording
