#include <gmock/gmock.h>
#include <gst/app/gstappsink.h>

#include "base/process.hpp"
#include "capture/screen/services_fixture.hpp"
#include "captures/support/library.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "platform/linux/input_services.hpp"
#include "recording/devices.hpp"
#include "recording/recordings.hpp"

namespace velnor::recording {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::must;

constexpr std::string_view kCameraName = "Test-camera";

/// A camera of the sound and video server's, showing one colour, as a webcam plugged in would be.
process::Child plug_in_camera(std::string_view colour) {
  return must(process::Child::spawn(
      {{"gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "pattern=solid-color",
        fmt::format("foreground-color={}", colour), "!", "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1",
        "!", "pipewiresink", "mode=provide",
        fmt::format("stream-properties=props,media.class=Video/Source,media.role=Camera,node.description={}",
                    kCameraName)}}));
}

/// The last picture of a video, as BGRx.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::array<int, 3> at(int x, int y) const {
    const std::uint8_t* p = pixels.data() + (std::size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2]};
  }
};

Picture last_picture(const fs::path& file) {
  must(gst::init());
  auto pipeline =
      must(gst::Pipeline::parse("filesrc name=in ! qtdemux ! h264parse ! avdec_h264 ! videoconvert"
                                " ! video/x-raw,format=BGRx ! appsink name=out sync=false",
                                "test decode"));
  g_object_set(pipeline.element("in").get(), "location", file.c_str(), nullptr);
  must(pipeline.set_state(GST_STATE_PLAYING));
  Picture last;
  const gst::Element sink = pipeline.element("out");
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 10 * GST_SECOND)) {
    const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    gst_structure_get_int(caps, "width", &last.width);
    gst_structure_get_int(caps, "height", &last.height);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    last.pixels.resize(gst_buffer_get_size(buffer));
    gst_buffer_extract(buffer, 0, last.pixels.data(), last.pixels.size());
    gst_sample_unref(sample);
  }
  return last;
}

bool near(std::array<int, 3> seen, std::array<int, 3> wanted) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(seen[c] - wanted[c]) > 24) return false;
  }
  return true;
}

class WebcamTest : public testing::ServicesFixture {
 protected:
  WebcamTest() { recordings.set_capture_store(library.store); }

  /// The test camera's id, once the device monitor lists it.
  std::string camera_id() {
    std::optional<std::string> id;
    std::string seen;
    EXPECT_TRUE(eventually([&] {
      seen.clear();
      for (const Device& device : list_devices(DeviceKind::camera)) {
        if (device.name == kCameraName) id = device.id;
        seen += device.id + " (" + device.name + ") ";
      }
      return id.has_value();
    })) << seen;
    return id.value_or("");
  }

  void turn_corner_on(WebcamOverlayConfig config) {
    config.enabled = true;
    config.device_id = camera_id();
    must(recordings.set_webcam_overlay(config));
  }

  /// Records three seconds of the test's clock once the camera runs, and gives the recording's last picture.
  Picture record_three_seconds(std::optional<AgentRecordingChannels> channels) {
    must(recordings.start_recording_with_channels(display, std::nullopt, channels));
    EXPECT_TRUE(eventually([&] { return recordings.webcam_overlay_preview().has_value(); })) << log.text();
    for (int second = 0; second < 3; ++second) {
      const auto before = recordings.recording_status()->frames;
      clock_.advance(1s);
      EXPECT_TRUE(eventually([&] { return recordings.recording_status()->frames > before; }));
    }
    return last_picture(must(recordings.stop_recording()).path);
  }

  captures::testing::Library library;
  std::unique_ptr<platform::InputDevices> devices = platform::open_input_devices();
  input::MouseWatch mouse{*devices};
  const std::string display = sources().all_capturable_sources().front().id;
  Recordings recordings{hub_, {sources(), services_->geometry(), mouse, *devices, clock_}};
  testing::CapturedLog log;
};

TEST_F(WebcamTest, TheCameraRunsOnlyWhileItsCornerIsOnAndItsPreviewIsWanted) {
  const auto camera = plug_in_camera("0xff2040e0");
  EXPECT_FALSE(recordings.webcam_overlay_preview()) << "the corner is off";
  turn_corner_on({});
  std::optional<WebcamPreview> preview;
  ASSERT_TRUE(eventually([&] { return (preview = recordings.webcam_overlay_preview()).has_value(); }));
  EXPECT_EQ(preview->width, 640u);
  EXPECT_EQ(preview->height, 480u);
  EXPECT_TRUE(preview->jpeg.starts_with("\xFF\xD8"));
  EXPECT_THAT(log.text(), ::testing::HasSubstr("webcam " + camera_id() + " started"));

  // Nobody looks any longer, and nothing records.
  clock_.advance(1s);
  EXPECT_TRUE(eventually([&] { return log.text().contains("stopped"); }));
}

TEST_F(WebcamTest, ARecordingShowsTheWebcamInItsCornerAndTheScreenElsewhere) {
  const auto camera = plug_in_camera("0xffff0000");  // red
  turn_corner_on({.corner = Corner::bottom_right, .size = 0.25, .shape = CornerShape::rectangle});
  const Picture last = record_three_seconds(std::nullopt);
  ASSERT_EQ(last.width, 1920);
  // The box of a quarter of the width, 4:3, at a margin of 2.5 %: (1392, 672) to (1872, 1032).
  EXPECT_TRUE(near(last.at(1632, 852), {0, 0, 255})) << "the webcam's middle";
  EXPECT_TRUE(near(last.at(1400, 680), {0, 0, 255})) << "near its corner";
  EXPECT_FALSE(near(last.at(1380, 852), {0, 0, 255})) << "beside it is the screen";
  EXPECT_FALSE(near(last.at(200, 200), {0, 0, 255}));
}

TEST_F(WebcamTest, AnAgentsRecordingLeavesOutTheOperatorsCornerWhenItDidNotAskForTheCamera) {
  const auto camera = plug_in_camera("0xffff0000");  // red
  turn_corner_on({.corner = Corner::bottom_right, .size = 0.25, .shape = CornerShape::rectangle});
  // The camera runs, for a page of the operator's that shows its preview, and its corner is on for the operator's
  // own recordings.
  const Picture unasked = record_three_seconds(AgentRecordingChannels{.camera = false});
  ASSERT_EQ(unasked.width, 1920);
  EXPECT_FALSE(near(unasked.at(1632, 852), {0, 0, 255})) << "no corner";
}

TEST_F(WebcamTest, AnAgentsRecordingShowsTheCornerThatItAskedForWithTheOperatorsOff) {
  const auto camera = plug_in_camera("0xffff0000");  // red
  turn_corner_on({.corner = Corner::bottom_right, .size = 0.25, .shape = CornerShape::rectangle});
  WebcamOverlayConfig off = recordings.webcam_overlay();
  off.enabled = false;
  must(recordings.set_webcam_overlay(off));
  const Picture asked = record_three_seconds(AgentRecordingChannels{.camera = true});
  ASSERT_EQ(asked.width, 1920);
  EXPECT_TRUE(near(asked.at(1632, 852), {0, 0, 255})) << "the corner's middle";
  EXPECT_FALSE(near(asked.at(1380, 852), {0, 0, 255})) << "beside it is the screen";
}

TEST_F(WebcamTest, ACameraThatIsNotThereIsReportedOnceAndRecordsWithoutACorner) {
  must(recordings.set_webcam_overlay({.enabled = true, .device_id = "no-such-camera"}));
  EXPECT_FALSE(recordings.webcam_overlay_preview());
  ASSERT_TRUE(eventually([&] { return log.text().contains("the device no-such-camera is not connected"); }));
  must(recordings.start_recording_with_channels(display, std::nullopt));
  ASSERT_TRUE(eventually([&] { return recordings.recording_status()->frames > 0; }));
  must(recordings.stop_recording());
  const std::string text = log.text();
  EXPECT_EQ(text.find("webcam corner:"), text.rfind("webcam corner:")) << text;
}

}  // namespace
}  // namespace velnor::recording
