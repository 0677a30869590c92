#include <gmock/gmock.h>
#include <signal.h>

#include <thread>

#include "base/utility.hpp"
#include "camera_ext/frame_pipe.hpp"
#include "camera_ext/support/programs.hpp"
#include "camera_ext/vcam_feed.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "support/testing.hpp"

namespace velnor::camera_ext {
namespace {

using testing::eventually;
using testing::feeder;
using ::testing::HasSubstr;
using testing::header;
using testing::kFrameBytes;
using testing::kStride;
using testing::must;
using testing::Program;
using testing::service;
using testing::solid;
using testing::solid_frame;

/// The feeder's output for a given input, and its exit status.
std::pair<std::string, int> feed(std::string_view input) {
  Program program = feeder();
  std::ignore = program.write(input);
  program.close_input();
  const auto status = program.wait();
  return {program.text(), status.code.value_or(-1)};
}

/// A camera program that reads "Velnor Camera".
class Viewer {
 public:
  Viewer()
      : pipeline_(must(gst::Pipeline::parse(
            "pipewiresrc target-object=Velnor.Video ! video/x-raw,format=BGRA,width=1280,height=720 "
            "! appsink name=out sync=false max-buffers=1 drop=true",
            "test viewer"))) {
    must(pipeline_.set_state(GST_STATE_PLAYING));
  }

  /// The next frame's bytes; empty when none came in 10 s.
  std::vector<std::uint8_t> next() const { return testing::next_frame(pipeline_, 10s); }

  /// Whether a frame of this colour comes.
  [[nodiscard]] bool sees(std::array<std::uint8_t, 4> bgra) const {
    return eventually([&] {
      const auto frame = next();
      return frame.size() == kFrameBytes && std::equal(bgra.begin(), bgra.end(), frame.begin()) &&
             std::equal(bgra.begin(), bgra.end(), frame.end() - 4);
    });
  }
  [[nodiscard]] bool sees_placeholder() const;

 private:
  gst::Pipeline pipeline_;
};

/// The placeholder's top row.
constexpr std::array<std::uint8_t, 4> kPlaceholderTop = {20, 10, 122, 255};

bool is_placeholder(const std::vector<std::uint8_t>& frame) {
  return frame.size() == kFrameBytes && std::equal(kPlaceholderTop.begin(), kPlaceholderTop.end(), frame.begin()) &&
         frame[719 * kStride + 2] == 15;
}

bool Viewer::sees_placeholder() const {
  return eventually([&] { return is_placeholder(next()); });
}

class Camera : public ::testing::Test {
 protected:
  void SetUp() override { must(gst::init()); }
};

TEST_F(Camera, TheProbeTellsWhetherTheCameraIsOffered) {
  const auto probe = [] {
    Program program({VELNOR_CAMERA_FEEDER, "--probe"});
    const int status = program.wait().code.value_or(-1);
    return std::pair(program.text(), status);
  };
  EXPECT_EQ(probe(), std::pair(std::string("velnor-camera-feeder: probe: no Velnor Camera device\n"), 3));

  {
    // Another program's node of the camera's name, without the camera's sink.
    Program impostor({"gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "!",
                      "video/x-raw,format=BGRA,width=1280,height=720", "!", "pipewiresink", "mode=provide",
                      R"(stream-properties="props,node.description=\"Velnor Camera\",media.class=Video/Source")"});
    EXPECT_TRUE(eventually([&] { return probe().second == 4; }));
    EXPECT_EQ(probe().first, "velnor-camera-feeder: probe: device present but no Velnor.Video.Sink stream\n");
  }

  Program camera = service();
  EXPECT_TRUE(eventually([&] { return probe().second == 0; }));
  EXPECT_EQ(probe().first, "velnor-camera-feeder: probe: Velnor Camera is vending\n");
}

TEST_F(Camera, TheFeederEndsWhereItsInputEndsOrFallsOutOfStep) {
  const std::string started = "velnor-camera-feeder: started; waiting for frames on stdin\n";
  const std::string closed = "velnor-camera-feeder: stdin closed; exiting\n";
  const std::string small = header(frame_pipe::kMagic, 640, 480, 2560) + std::string(2560 * 480, '\x7f');
  const std::string whole = header(frame_pipe::kMagic, 1280, 720, 5120) + std::string(5120 * 720, '\x7f');
  const struct {
    std::string input;
    std::string lines;
    int status;
  } cases[] = {
      {"", started + closed, 0},
      {std::string(16, '\0'),
       started + "velnor-camera-feeder: bad frame header (magic 0) — pipe out of sync, exiting\n", 1},
      {header(frame_pipe::kMagic, 0, 720, 5120),
       started + "velnor-camera-feeder: bad frame header (magic 56465231) — pipe out of sync, exiting\n", 1},
      {header(frame_pipe::kMagic, 1280, 720, 5120).substr(0, 10), started + closed, 0},
      {header(frame_pipe::kMagic, 1280, 720, 5120) + std::string(1000, '\0'), started + closed, 0},
      // The most that a header may promise, and then nothing; and far more than that.
      {header(frame_pipe::kMagic, 1, 16384, 4096), started + closed, 0},
      {header(frame_pipe::kMagic, 0xffff'ffff, 0xffff'ffff, 0xffff'ffff),
       started + "velnor-camera-feeder: bad frame header (magic 56465231) — pipe out of sync, exiting\n", 1},
      // Another size is read whole, said once and dropped; the pipe stays in step.
      {small + small + small, started + "velnor-camera-feeder: dropping 640x480 frames (expected 1280x720)\n" + closed,
       0},
      // With no camera to write into, said once however many frames come.
      {whole + whole + whole,
       started + "velnor-camera-feeder: Velnor Camera sink not found (extension not installed/active?) — retrying\n" +
           closed,
       0},
  };
  for (const auto& c : cases) EXPECT_EQ(feed(c.input), std::pair(c.lines, c.status)) << c.input.size();
}

TEST_F(Camera, WithoutAFeederTheCameraShowsItsPlaceholder) {
  Program camera = service();
  ASSERT_TRUE(camera.says("vending Velnor Camera"));
  const Viewer viewer;
  const auto first = viewer.next();
  ASSERT_TRUE(is_placeholder(first));
  const std::pair<std::size_t, std::array<std::uint8_t, 4>> rows[] = {
      {0, {20, 10, 122, 255}}, {359, {15, 10, 69, 255}}, {360, {15, 11, 68, 255}}, {719, {10, 11, 15, 255}}};
  for (const auto& [row, bgra] : rows) {
    EXPECT_TRUE(std::equal(bgra.begin(), bgra.end(), first.begin() + row * kStride + 640 * 4)) << row;
  }
  for (int frame = 1; frame < 30; ++frame) ASSERT_EQ(viewer.next(), first) << frame;
}

TEST_F(Camera, FedFramesShowUntilTheyStopThenThePlaceholderUntilTheNext) {
  Program camera = service();
  ASSERT_TRUE(camera.says("vending Velnor Camera"));
  const Viewer viewer;
  Program writer = feeder();
  const std::string blue = solid_frame({200, 40, 10, 255});
  std::atomic<bool> writing = true;
  std::jthread frames([&](std::stop_token stop) {
    while (!stop.stop_requested() && writing && writer.write(blue)) std::this_thread::sleep_for(33ms);
  });
  EXPECT_TRUE(viewer.sees({200, 40, 10, 255}));
  EXPECT_TRUE(writer.says("velnor-camera-feeder: connected to the Velnor Camera sink stream\n"));
  EXPECT_THAT(camera.text(), HasSubstr("sink producer authorized (pid"));

  writing = false;
  frames.join();
  EXPECT_TRUE(writer.says("velnor-camera-feeder: no frames for 2000ms — pausing the sink stream\n"));
  EXPECT_TRUE(viewer.sees_placeholder());
  EXPECT_TRUE(camera.says("sink producer stopped"));

  // The next frame connects again at once. Its rows may be longer than their pixels.
  const std::string row = solid({5, 150, 5, 255}).substr(0, kStride) + "\xff\xff\xff\xff";
  std::string padded = header(frame_pipe::kMagic, 1280, 720, kStride + 4);
  for (int y = 0; y < 720; ++y) padded += row;
  ASSERT_TRUE(writer.write(padded));
  EXPECT_TRUE(writer.says("velnor-camera-feeder: connected to the Velnor Camera sink stream\n", 2));
  EXPECT_TRUE(viewer.sees({5, 150, 5, 255}));
  writer.close_input();
  EXPECT_EQ(writer.wait().code, 0);
}

TEST_F(Camera, AFeederThatHangsLeavesItsLastFrameShowingForFiveSecondsThenThePlaceholder) {
  Program camera = service();
  ASSERT_TRUE(camera.says("vending Velnor Camera"));
  const Viewer viewer;
  Program writer = feeder();
  const std::array<std::uint8_t, 4> amber = {20, 160, 230, 255};
  const std::string frame = solid_frame(amber);
  {
    std::jthread frames([&](std::stop_token stop) {
      while (!stop.stop_requested() && writer.write(frame)) std::this_thread::sleep_for(33ms);
    });
    ASSERT_TRUE(viewer.sees(amber));
  }

  // Stopped, it neither sends nor pauses its stream: the camera alone decides when its last frame is too old.
  writer.signal(SIGSTOP);
  const ScopeExit resume([&] { writer.signal(SIGCONT); });
  const auto hung = std::chrono::steady_clock::now();
  const auto is_amber = [&](const std::vector<std::uint8_t>& pixels) {
    return pixels.size() == kFrameBytes && std::equal(amber.begin(), amber.end(), pixels.begin());
  };
  std::vector<std::uint8_t> shown = viewer.next();
  while (is_amber(shown) && std::chrono::steady_clock::now() - hung < 20s) shown = viewer.next();
  const auto shown_for = std::chrono::steady_clock::now() - hung;
  EXPECT_TRUE(is_placeholder(shown));
  EXPECT_GT(shown_for, 4s) << "the last frame counts as fresh for five seconds after it came";
  EXPECT_LT(shown_for, 20s);
}

TEST_F(Camera, AFeederFindsTheCameraAgainAfterItRestarts) {
  std::optional<Program> camera;
  camera.emplace(std::vector<std::string>{VELNOR_CAMERA_SERVICE});
  ASSERT_TRUE(camera->says("vending Velnor Camera"));
  Program writer = feeder();
  const std::string red = solid_frame({10, 10, 220, 255});
  std::jthread frames([&](std::stop_token stop) {
    while (!stop.stop_requested() && writer.write(red)) std::this_thread::sleep_for(33ms);
  });
  ASSERT_TRUE(writer.says("connected to the Velnor Camera sink stream"));

  camera->stop();
  camera.emplace(std::vector<std::string>{VELNOR_CAMERA_SERVICE});
  EXPECT_TRUE(writer.says("velnor-camera-feeder: sink connection lost — rediscovering\n"));
  EXPECT_TRUE(writer.says("connected to the Velnor Camera sink stream", 2));
  const Viewer viewer;
  EXPECT_TRUE(viewer.sees({10, 10, 220, 255}));
  frames.request_stop();
}

TEST_F(Camera, OnlyTheInstalledFeederMayWriteIntoTheCamera) {
  Program camera = service();
  ASSERT_TRUE(camera.says("vending Velnor Camera"));
  const Viewer viewer;
  Program intruder({"gst-launch-1.0", "-q", "videotestsrc", "pattern=white", "is-live=true", "!",
                    "video/x-raw,format=BGRA,width=1280,height=720,framerate=30/1", "!", "pipewiresink",
                    "target-object=Velnor.Video.Sink"});
  ASSERT_TRUE(camera.says("refused a sink producer that is not the installed feeder"));
  // Whatever it manages to send meanwhile, the camera shows none of it.
  for (int frame = 0; frame < 60; ++frame) ASSERT_TRUE(is_placeholder(viewer.next())) << frame;
  EXPECT_THAT(camera.text(), ::testing::Not(HasSubstr("sink producer authorized")));
}

TEST_F(Camera, TheHostsFeedReachesTheCameraThroughTheFeeder) {
  Program camera = service();
  ASSERT_TRUE(camera.says("vending Velnor Camera"));
  const Viewer viewer;
  const auto feed = VcamFeed::open(VELNOR_CAMERA_FEEDER);
  ASSERT_NE(feed, nullptr);
  const std::string pixels = solid({30, 200, 90, 255});
  std::jthread frames([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      feed->write_bgra({reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size()});
      std::this_thread::sleep_for(33ms);
    }
  });
  EXPECT_TRUE(viewer.sees({30, 200, 90, 255}));
  EXPECT_TRUE(camera.says("sink producer authorized (pid"));
}

TEST(CameraFeed, WithoutTheFeederThereIsNoFeed) { EXPECT_EQ(VcamFeed::open("/nonexistent/feeder"), nullptr); }

}  // namespace
}  // namespace velnor::camera_ext
