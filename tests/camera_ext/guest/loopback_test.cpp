// Runs in a virtual machine whose kernel has a v4l2loopback device, so that the camera's picture takes its real way to
// a program that reads only V4L2 cameras.

#include "loopback.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <thread>

#include "camera_ext/support/programs.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "support/testing.hpp"

namespace velnor::camera_service {
namespace {

using testing::eventually;
using testing::kStride;
using testing::must;
using testing::Program;

using Bgra = std::array<std::uint8_t, 4>;

/// A V4L2 camera program: it takes YUYV, as nearly all of them do.
class Reader {
 public:
  explicit Reader(const std::filesystem::path& device)
      : pipeline_(
            must(gst::Pipeline::parse(fmt::format("v4l2src device={} ! video/x-raw,format=YUY2,width=1280,height=720 "
                                                  "! appsink name=out sync=false max-buffers=1 drop=true",
                                                  device.string()),
                                      "test reader"))) {
    must(pipeline_.set_state(GST_STATE_PLAYING));
  }

  /// The next frame's bytes; empty when none came in 30 s.
  std::vector<std::uint8_t> next() const { return testing::next_frame(pipeline_, 30s); }

 private:
  gst::Pipeline pipeline_;
};

constexpr std::size_t kYuyvRow = 1280 * 2;

/// The colour of one pixel of a YUYV frame, turned back with the BT.601 video-range formulas.
std::optional<Bgra> pixel(const std::vector<std::uint8_t>& frame, int x, int y) {
  if (frame.size() != kYuyvRow * 720) return std::nullopt;
  const std::uint8_t* pair = frame.data() + y * kYuyvRow + (x / 2) * 4;
  const double luma = 1.164 * (pair[x % 2 == 0 ? 0 : 2] - 16);
  const double u = pair[1] - 128;
  const double v = pair[3] - 128;
  const auto clamp = [](double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); };
  return Bgra{clamp(luma + 2.018 * u), clamp(luma - 0.391 * u - 0.813 * v), clamp(luma + 1.596 * v), 255};
}

/// Whether a pixel shows this colour, give or take what YUYV's rounding costs.
bool shows(const std::vector<std::uint8_t>& frame, int x, int y, Bgra bgra) {
  const auto seen = pixel(frame, x, y);
  if (!seen) return false;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int((*seen)[i]) - int(bgra[i])) > 3) return false;
  }
  return true;
}

bool is_placeholder(const std::vector<std::uint8_t>& frame) {
  return shows(frame, 640, 0, {20, 10, 122, 255}) && shows(frame, 640, 719, {10, 11, 15, 255});
}

constexpr std::string_view kWriting = "velnor-camera: writing frames to the v4l2loopback device /dev/video1 too\n";

class Loopback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { must(gst::init()); }

  /// The guest's loopback device. The camera of another driver comes first, and is left alone.
  const std::filesystem::path device = "/dev/video1";
};

TEST_F(Loopback, TheCameraShowsItsPlaceholderThereAndFindsTheDeviceAgainAfterARestart) {
  ASSERT_THAT(video_devices(), ::testing::ElementsAre("/dev/video0", device));
  for (int run = 0; run < 2; ++run) {
    Program camera = testing::service();
    ASSERT_TRUE(camera.says(kWriting)) << camera.text();
    const Reader reader(device);
    const auto first = reader.next();
    const std::pair<int, Bgra> rows[] = {
        {0, {20, 10, 122, 255}}, {359, {15, 10, 69, 255}}, {360, {15, 11, 68, 255}}, {719, {10, 11, 15, 255}}};
    for (const auto& [row, bgra] : rows) {
      for (const int x : {0, 640, 1279}) EXPECT_TRUE(shows(first, x, row, bgra)) << run << ": " << x << ", " << row;
    }
    for (int frame = 1; frame < 30; ++frame) ASSERT_EQ(reader.next(), first) << frame;
  }
}

TEST_F(Loopback, FedFramesShowThereUntilTheyStop) {
  Program camera = testing::service();
  ASSERT_TRUE(camera.says(kWriting)) << camera.text();
  const Reader reader(device);
  Program writer = testing::feeder();
  const std::string blue = testing::solid_frame({200, 40, 10, 255});
  std::atomic<bool> writing = true;
  std::jthread frames([&](std::stop_token stop) {
    while (!stop.stop_requested() && writing && writer.write(blue)) std::this_thread::sleep_for(33ms);
  });
  EXPECT_TRUE(eventually([&] {
    const auto frame = reader.next();
    return shows(frame, 0, 0, {200, 40, 10, 255}) && shows(frame, 1279, 719, {200, 40, 10, 255});
  })) << writer.text();

  writing = false;
  frames.join();
  EXPECT_TRUE(camera.says("sink producer stopped"));
  EXPECT_TRUE(eventually([&] { return is_placeholder(reader.next()); }));
}

TEST_F(Loopback, TheWriterKeepsEveryPixelInItsPlace) {
  camera_service::Loopback writer;
  ASSERT_TRUE(writer.find());
  EXPECT_EQ(writer.path(), device);
  // Another writer finds no free device while this one writes.
  EXPECT_FALSE(camera_service::Loopback().find());

  // Four quarters, in rows longer than their pixels.
  const Bgra quarters[2][2] = {{{250, 10, 10, 255}, {10, 250, 10, 255}}, {{10, 10, 250, 255}, {128, 128, 128, 255}}};
  constexpr std::size_t kRow = kStride + 8;
  std::vector<std::uint8_t> pixels(kRow * 720, 0xff);
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 1280; ++x) std::ranges::copy(quarters[y / 360][x / 640], pixels.begin() + y * kRow + x * 4);
  }
  ASSERT_TRUE(writer.write(pixels.data(), kRow));
  const Reader reader(device);
  std::jthread frames([&](std::stop_token stop) {
    while (!stop.stop_requested() && writer.write(pixels.data(), kRow)) std::this_thread::sleep_for(33ms);
  });
  const auto frame = reader.next();
  frames.request_stop();
  for (const auto& [x, y] :
       {std::pair(0, 0), {639, 359}, {640, 0}, {1279, 359}, {0, 360}, {639, 719}, {640, 360}, {1279, 719}}) {
    EXPECT_TRUE(shows(frame, x, y, quarters[y / 360][x / 640])) << x << ", " << y;
  }
}

TEST_F(Loopback, ABusyDeviceIsLeftAloneUntilItIsFree) {
  std::optional<camera_service::Loopback> other(std::in_place);
  ASSERT_TRUE(other->find());
  Program camera = testing::service();
  // Once its node is offered, the service has looked at the devices.
  ASSERT_TRUE(eventually([] { return Program({VELNOR_CAMERA_FEEDER, "--probe"}).wait().code == 0; }));
  EXPECT_EQ(camera.count("v4l2loopback"), 0);
  other.reset();
  EXPECT_TRUE(camera.says(kWriting));
  EXPECT_EQ(camera.count("v4l2loopback"), 1) << camera.text();
}

}  // namespace
}  // namespace velnor::camera_service
