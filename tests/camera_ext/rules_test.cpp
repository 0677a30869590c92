#include <gmock/gmock.h>

#include <csignal>

#include "camera_ext/activation.hpp"
#include "camera_ext/camera_ids.hpp"
#include "camera_ext/frame_pipe.hpp"
#include "camera_ext/status.hpp"
#include "camera_ext/vcam_feed.hpp"
#include "discovery.hpp"
#include "hub/events.hpp"
#include "hub/settings/settings.hpp"
#include "hub/support/test_hub.hpp"
#include "placeholder.hpp"
#include "support/manual_clock.hpp"
#include "support/testing.hpp"

namespace velnor::camera_ext {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;

namespace pipe = frame_pipe;

TEST(FramePipe, HeaderIsFourLittleEndianFieldsAfterTheMagicVfr1) {
  const auto bytes = pipe::encode({.width = 1280, .height = 720, .bytes_per_row = 5120});
  EXPECT_THAT(bytes, ElementsAre(0x31, 0x52, 0x46, 0x56, 0x00, 0x05, 0, 0, 0xd0, 0x02, 0, 0, 0x00, 0x14, 0, 0));
  const pipe::Header header = pipe::decode(bytes);
  EXPECT_EQ(header.magic, pipe::kMagic);
  EXPECT_EQ(header.pixel_bytes(), 3'686'400u);
  EXPECT_FALSE(pipe::is_bad(header));
}

TEST(FramePipe, BadHeadersAreThoseThatCantStartAFrame) {
  struct Case {
    std::uint32_t magic, width, height, bytes_per_row;
    bool bad;
  };
  constexpr std::uint32_t kMax = 0xffff'ffff;
  const Case cases[] = {
      {pipe::kMagic, 1280, 720, 5120, false},
      {pipe::kMagic, 1280, 720, 5119, true},
      {pipe::kMagic, 1280, 720, 5121, false},
      {pipe::kMagic, 640, 480, 2560, false},  // Another size is read and dropped, not refused.
      {pipe::kMagic, 0, 720, 5120, true},
      {pipe::kMagic, 1280, 0, 5120, true},
      {0, 0, 0, 0, true},
      {0x56465232, 1280, 720, 5120, true},
      {pipe::kMagic, 1, 16384, 4096, false},  // Exactly 64 MiB.
      {pipe::kMagic, 1, 1, 67'108'865, true},
      {pipe::kMagic, kMax, kMax, kMax, true},
      {pipe::kMagic, 1, kMax, kMax, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pipe::is_bad({c.magic, c.width, c.height, c.bytes_per_row}), c.bad)
        << c.magic << " " << c.width << "x" << c.height << " " << c.bytes_per_row;
  }
}

struct Pixel {
  int blue, green, red, alpha;
  bool operator==(const Pixel&) const = default;
};

Pixel pixel_at(const std::vector<std::uint8_t>& frame, int stride, int x, int y) {
  const std::uint8_t* at = frame.data() + y * stride + 4 * x;
  return {at[0], at[1], at[2], at[3]};
}

TEST(Placeholder, IsADarkRedToBlackGradientDownTheRows) {
  camera_service::Placeholder placeholder;
  std::vector<std::uint8_t> frame(5120 * 720, 7);
  placeholder.fill(frame, 1280, 720, 5120);
  const std::pair<int, Pixel> rows[] = {
      {0, {20, 10, 122, 255}}, {359, {15, 10, 69, 255}}, {360, {15, 11, 68, 255}}, {719, {10, 11, 15, 255}}};
  for (const auto& [row, expected] : rows) {
    EXPECT_EQ(pixel_at(frame, 5120, 0, row), expected) << row;
    EXPECT_EQ(pixel_at(frame, 5120, 1279, row), expected) << row;
  }
  // Drawn once, then copied: a second fill over other bytes gives the same picture.
  std::vector<std::uint8_t> again(frame.size(), 0xee);
  placeholder.fill(again, 1280, 720, 5120);
  EXPECT_EQ(again, frame);
}

TEST(Placeholder, FillsOddShapes) {
  camera_service::Placeholder placeholder;
  std::vector<std::uint8_t> one_row(24, 7);
  placeholder.fill(one_row, 4, 1, 24);
  EXPECT_EQ(pixel_at(one_row, 24, 3, 0), (Pixel{20, 10, 122, 255}));
  // Bytes past a row's last pixel are zero.
  EXPECT_THAT(std::vector(one_row.begin() + 16, one_row.end()), ::testing::Each(0));

  std::vector<std::uint8_t> none(8, 7);
  placeholder.fill({none.data(), 0}, 2, 0, 8);
  EXPECT_THAT(none, ::testing::Each(7));
}

camera_feeder::NodeInfo node(std::uint32_t id, std::uint32_t client, std::string name, std::string description,
                             std::string media_class, std::string uid = "") {
  return {.id = id,
          .serial = id + 100,
          .client = client,
          .name = std::move(name),
          .description = std::move(description),
          .media_class = std::move(media_class),
          .device_uid = std::move(uid)};
}

TEST(Discovery, TheCameraIsFoundByItsUidBeforeItsName) {
  const auto by_name = node(30, 1, "impostor", "Velnor Camera", "Video/Source");
  const auto by_uid = node(40, 2, "Velnor.Video", "Velnor Camera", "Video/Source", std::string(kDeviceUid));
  EXPECT_EQ(camera_feeder::find_device({by_name, by_uid})->id, 40u);
  EXPECT_EQ(camera_feeder::find_device({by_name})->id, 30u);
  EXPECT_FALSE(camera_feeder::find_device({node(50, 1, "Velnor.Video", "Other", "Video/Source")}));
  EXPECT_FALSE(camera_feeder::find_device({}));
}

TEST(Discovery, TheSinkIsTheCamerasOwnSinkNodeOfThatName) {
  const auto camera = node(40, 2, "Velnor.Video", "Velnor Camera", "Video/Source", std::string(kDeviceUid));
  const auto elsewhere = node(41, 3, "Velnor.Video.Sink", "", "Video/Sink");
  const auto other_class = node(42, 2, "Velnor.Video.Sink", "", "Stream/Input/Video");
  const auto sink = node(43, 2, "Velnor.Video.Sink", "", "Video/Sink");
  EXPECT_EQ(camera_feeder::find_sink_stream({elsewhere, other_class, sink, camera}, camera)->id, 43u);
  // Without one of the class, one of the name will do; another program's never does.
  EXPECT_EQ(camera_feeder::find_sink_stream({elsewhere, other_class, camera}, camera)->id, 42u);
  EXPECT_FALSE(camera_feeder::find_sink_stream({elsewhere, camera}, camera));
}

TEST(CameraPhase, FollowsTheProbesExitStatus) {
  const std::pair<process::ExitStatus, CameraExtPhase> cases[] = {
      {{0}, CameraExtPhase::vending},
      {{3}, CameraExtPhase::absent},
      {{4}, CameraExtPhase::foreign},
      {{1}, CameraExtPhase::unknown},
      {{std::nullopt, 9}, CameraExtPhase::unknown},
  };
  for (const auto& [status, phase] : cases) EXPECT_EQ(phase_of(status), phase) << status.code.value_or(-1);
}

TEST(CameraRefresh, ProbesAtMostOnceASecondAndAnnouncesChanges) {
  testing::ManualClock clock;
  hub::Events events;
  std::vector<std::string> heard;
  const Subscription listening = events.listen(
      [&](std::string_view name, std::string_view payload) { heard.push_back(fmt::format("{} {}", name, payload)); });
  // The real feeder, which finds no sound server here and so no camera.
  CameraExtState state(clock, {.service = VELNOR_CAMERA_SERVICE, .feeder = VELNOR_CAMERA_FEEDER});
  ASSERT_TRUE(state.snapshot().feeder_present);
  EXPECT_EQ(state.snapshot().phase, CameraExtPhase::unknown);

  refresh(events, state);
  const CameraExtStatus first = state.snapshot();
  EXPECT_EQ(first.phase, CameraExtPhase::absent);
  EXPECT_EQ(first.detail, "probe: no Velnor Camera device");
  EXPECT_EQ(first.refreshed_at, "2026-01-01T00:00:00Z");
  EXPECT_THAT(heard, ElementsAre(R"(camera-extension:changed {"phase":"absent","detail":"probe: no Velnor Camera )"
                                 R"(device","refreshedAt":"2026-01-01T00:00:00Z","feederPresent":true})"));

  clock.advance(900ms);
  refresh(events, state);
  EXPECT_EQ(state.snapshot().refreshed_at, first.refreshed_at);
  clock.advance(100ms);
  refresh(events, state);
  EXPECT_EQ(state.snapshot().refreshed_at, "2026-01-01T00:00:01Z");
  // The same answer again is no news.
  EXPECT_EQ(heard.size(), 1u);
}

TEST(CameraRefresh, WithoutTheFeederThePhaseIsUnknown) {
  testing::ManualClock clock;
  hub::Events events;
  CameraExtState state(clock, Programs::beside("/nonexistent/Velnor"));
  EXPECT_FALSE(state.snapshot().feeder_present);
  refresh(events, state);
  EXPECT_EQ(state.snapshot().phase, CameraExtPhase::unknown);
  EXPECT_EQ(state.snapshot().detail, "the camera feeder is not installed");
}

TEST(CameraActivation, WithoutTheServiceItSaysSoAndRemembersNothing) {
  testing::ManualClock clock;
  testing::TestHub hub(clock);
  CameraExtState state(clock, Programs::beside("/nonexistent/Velnor"));
  const auto logs = testing::temp_dir();
  Activation activation(hub, state, logs.path());
  activation.submit(Request::activate);
  EXPECT_TRUE(testing::eventually([&] { return state.snapshot().detail == "the camera service is not installed"; }));
  EXPECT_FALSE(hub.settings().camera_ext_installed());
}

TEST(CameraFeed, AFeederThatEndsIsStartedAgainForTheNextFrames) {
  // As in the program, which ignores the signal at start: a write to a feeder that is gone is that write's error.
  std::signal(SIGPIPE, SIG_IGN);
  const testing::CapturedLog log;
  // A feeder that ends at once, before it has read anything.
  const auto feed = VcamFeed::open("/bin/true");
  ASSERT_NE(feed, nullptr);
  const std::vector<std::uint8_t> frame(5120 * 720, 9);
  const auto ended = [&] {
    const std::string text = log.text();
    int count = 0;
    for (std::size_t at = 0; (at = text.find("camera feeder has ended", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  EXPECT_TRUE(testing::eventually([&] {
    feed->write_bgra(frame);
    return ended() >= 2;
  }));
  // A frame of another shape is dropped, and said once.
  feed->write_bgra(std::span(frame).first(5119 * 720));
  EXPECT_THAT(log.text(), ::testing::HasSubstr("dropped a frame of 3685680 bytes"));
}

TEST(CameraService, TheUserUnitRunsTheServiceByItsQuotedPath) {
  const std::string unit = service_unit("/opt/my velnor/100%/$HOME/\"x\"/velnor-camera");
  EXPECT_THAT(unit, ::testing::HasSubstr("ExecStart=\"/opt/my velnor/100%%/$$HOME/\\\"x\\\"/velnor-camera\"\n"));
  EXPECT_THAT(unit, ::testing::HasSubstr("Restart=on-failure\n"));
  EXPECT_THAT(unit, ::testing::HasSubstr("WantedBy=default.target\n"));
}

}  // namespace
}  // namespace velnor::camera_ext
