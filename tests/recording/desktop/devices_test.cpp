#include "gst/devices.hpp"

#include <gmock/gmock.h>
#include <gst/app/gstappsink.h>

#include "base/glib.hpp"
#include "base/process.hpp"
#include "gst/runtime.hpp"
#include "recording/device_source.hpp"
#include "recording/devices.hpp"
#include "support/testing.hpp"

namespace velnor::recording {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using testing::eventually;
using ::testing::Field;
using testing::must;
using ::testing::Not;

constexpr std::string_view kCameraNode = "velnor-test-camera";
constexpr std::string_view kCameraName = "Test-camera";
constexpr std::string_view kMicrophone = "test-microphone";

/// A camera of the sound and video server's own, as a program offers one, under a node name of the test's.
process::Child plug_in_camera() {
  return must(process::Child::spawn(
      {{"gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "!",
        "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", "!", "pipewiresink", "mode=provide",
        fmt::format("stream-properties=props,media.class=Video/Source,media.role=Camera,node.name={},"
                    "node.description={}",
                    kCameraNode, kCameraName)}}));
}

std::string pactl(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "pactl");
  const auto done = must(process::run({std::move(arguments)}, testing::kPatience));
  EXPECT_TRUE(done.status.success()) << done.err;
  return done.out;
}

/// A module of the sound server's, unloaded when it goes.
class Module {
 public:
  explicit Module(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "load-module");
    id_ = pactl(std::move(arguments));
    while (!id_.empty() && id_.back() == '\n') id_.pop_back();
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module() {
    if (!id_.empty()) pactl({"unload-module", id_});
  }

 private:
  std::string id_;
};

bool lists(DeviceKind kind, std::string_view id, std::string_view name) {
  const auto devices = list_devices(kind);
  return std::ranges::any_of(devices, [&](const Device& device) { return device.id == id && device.name == name; });
}

/// Whether the source gives a picture.
bool shows_a_picture(const gst::Element& source) {
  GstElement* const pipeline = gst_pipeline_new("test camera");
  GstElement* const convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* const sink = gst_element_factory_make("appsink", nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source.get(), convert, sink, nullptr);
  bool shown = false;
  if (gst_element_link_many(source.get(), convert, sink, nullptr) &&
      gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
    GstSample* const sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 20 * GST_SECOND);
    shown = sample != nullptr;
    if (sample != nullptr) gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return shown;
}

std::vector<std::string> providers_of(GstDeviceMonitor* monitor) {
  gchar** names = gst_device_monitor_get_providers(monitor);
  std::vector<std::string> providers(names, names + (names != nullptr ? g_strv_length(names) : 0));
  g_strfreev(names);
  return providers;
}

/// A camera of PipeWire's, and a microphone of the sound server's that hears an output of its own, both listed.
class DevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(eventually([&] { return lists(DeviceKind::camera, kCameraNode, kCameraName); }));
    ASSERT_TRUE(eventually([&] { return lists(DeviceKind::microphone, kMicrophone, "Mic"); }));
  }

  process::Child camera = plug_in_camera();
  Module room{{"module-null-sink", "sink_name=test-room"}};
  Module microphone{{"module-remap-source", "master=test-room.monitor", fmt::format("source_name={}", kMicrophone),
                     "source_properties=device.description=Mic"}};
};

TEST_F(DevicesTest, PipeWiresCamerasAndTheSoundServersMicrophonesAreListedUnderTheNodeNamesThatOpenThem) {
  EXPECT_THAT(list_devices(DeviceKind::microphone), Not(Contains(Field(&Device::id, "test-room.monitor"))))
      << "what the speakers play is no microphone";

  const auto source = open_device(DeviceKind::camera, std::string(kCameraNode));
  ASSERT_TRUE(source) << source.error().message();
  EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(source->get())), "pipewiresrc");
  EXPECT_TRUE(shows_a_picture(*source));
  const auto gone = open_device(DeviceKind::camera, "no-such-camera");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "the device no-such-camera is not connected");
}

TEST_F(DevicesTest, TheListsHoldWhileSoundStreamsComeAndGoAndNoMonitorFollowsPipeWiresNodes) {
  // PipeWire's own provider follows every node and port of the server, and writes to a node's freed memory when the
  // node goes before its ports have told their formats. No monitor of the process may start it, not even a new one.
  ASSERT_NE(gst::device_monitor(), nullptr);
  const glib::Object<GstDeviceMonitor> another = glib::Object<GstDeviceMonitor>::retain(gst_device_monitor_new());
  gst_device_monitor_add_filter(another.get(), "Audio/Source", nullptr);
  gst_device_monitor_add_filter(another.get(), "Video/Source", nullptr);
  for (GstDeviceMonitor* monitor : {gst::device_monitor(), another.get()}) {
    const std::vector<std::string> providers = providers_of(monitor);
    EXPECT_THAT(providers, Contains("pulsedeviceprovider"));
    EXPECT_THAT(providers, Not(Contains("pipewiredeviceprovider")));
  }

  // Each round starts sound streams that end on their own and adds and removes an output, while the lists are read.
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::vector<process::Child> players;
    for (int player = 0; player < 3; ++player) {
      players.push_back(must(process::Child::spawn(
          {{"gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=4", "!", "pulsesink", "device=test-room"}})));
    }
    const Module passing({"module-null-sink", fmt::format("sink_name=passing-{}", round)});
    EXPECT_TRUE(lists(DeviceKind::camera, kCameraNode, kCameraName));
    EXPECT_TRUE(lists(DeviceKind::microphone, kMicrophone, "Mic"));
    for (auto& player : players) EXPECT_TRUE(player.wait().success());
  }
}

TEST_F(DevicesTest, WithoutAPipeWireServerItsCamerasAreNotListed) {
  const testing::ScopedEnv server("PIPEWIRE_REMOTE", "velnor-no-such-server");
  EXPECT_THAT(gst::pipewire_cameras(), ::testing::IsEmpty());
  EXPECT_FALSE(lists(DeviceKind::camera, kCameraNode, kCameraName));
}

}  // namespace
}  // namespace velnor::recording
