#include "webrtc/camera/inbound_camera.hpp"

#include <gst/gst.h>

#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/settings/switches.hpp"
#include "hub/support/test_hub.hpp"
#include "support/manual_clock.hpp"

namespace velnor::webrtc {
namespace {

using namespace testing;
using protocol::Resource;

/// The virtual camera's end, as a test sees it.
class SinkFeed final : public CameraFeed {
 public:
  void write_bgra(std::span<const std::uint8_t> bytes) override {
    last_size = bytes.size();
    ++frames;
  }
  std::atomic<std::size_t> last_size = 0;
  std::atomic<int> frames = 0;
};

/// A client's camera as H.264 over RTP, from a pad that nothing takes yet, as webrtcbin gives it.
class InboundCameraTest : public ::testing::Test {
 protected:
  InboundCameraTest() { must(hub_.switches().set_camera_enabled(true)); }

  /// Starts the camera into a decoding bin that has the virtual camera's feed, or not.
  void start(bool with_feed) {
    must(gst::init());
    sender_.emplace(must(gst::Pipeline::parse(
        "videotestsrc is-live=true pattern=ball ! video/x-raw,width=640,height=360,framerate=30/1"
        " ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=10 ! video/x-h264,profile=constrained-baseline"
        " ! rtph264pay name=pay config-interval=-1 pt=97",
        "camera")));
    const gst::Element pay = sender_->element("pay");
    GstObject* pipeline = gst_element_get_parent(pay.get());
    link_inbound_camera(GST_BIN(pipeline), gst::static_pad(pay, "src").get(),
                        std::make_shared<CameraLink>(hub_, principal_, with_feed ? inflow_ : unfed_));
    gst_object_unref(pipeline);
    must(sender_->set_state(GST_STATE_PLAYING));
  }

  void allow(hub::PermissionSetting setting) {
    must(hub_.permission_editor().set_permission_setting(hub::PrincipalRef::device(client_.client_id), Resource::camera,
                                                         setting));
  }

 public:
  static std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

 protected:
  ManualClock clock_;
  TestHub hub_{clock_};
  // Before any permission is read: the answer is kept for a second of the clock, which stands still.
  Capable feeder_{hub_.ports().camera_feeder};
  hub::AuthRequest client_ = trusted_device(hub_);
  SinkFeed feed_;
  CameraInflow inflow_{clock_, [this] { return &feed_; }};
  CameraInflow unfed_{clock_};
  std::shared_ptr<CameraPrincipal> principal_ = std::make_shared<CameraPrincipal>();
  CapturedLog log_;
  std::optional<gst::Pipeline> sender_;
};

TEST(InboundCamera, TakesH264VideoInAnyCaseAndNothingElse) {
  must(gst::init());
  const std::pair<std::string_view, bool> cases[] = {
      {"application/x-rtp,media=video,encoding-name=H264,clock-rate=90000", true},
      {"application/x-rtp,media=video,encoding-name=h264,clock-rate=90000", true},
      {"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000", false},
      {"application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000", false},
      {"application/x-rtp,encoding-name=H264", false},
      {"application/x-rtp,media=videos,encoding-name=H264", false},
  };
  for (const auto& [text, taken] : cases) {
    const gst::Caps caps(gst_caps_from_string(std::string(text).c_str()));
    EXPECT_EQ(is_inbound_camera(caps.get()), taken) << text;
  }
  const gst::Caps empty(gst_caps_new_empty());
  EXPECT_FALSE(is_inbound_camera(empty.get()));
}

TEST_F(InboundCameraTest, FramesAreBlockedUntilTheClientMayUseTheCameraThenFedWithoutANewBranch) {
  start(true);
  ASSERT_TRUE(eventually([&] { return inflow_.counts().blocked >= 5; }));
  EXPECT_EQ(inflow_.counts().fed, 0u);
  EXPECT_EQ(feed_.frames, 0);
  EXPECT_TRUE(log_.text().contains("inbound client camera linked to decode branch (system camera feed: on)"));

  // Admitted, but asked and not yet answered: still blocked.
  principal_->admit(client_.client_id);
  allow(hub::PermissionSetting::ask);
  const auto blocked = inflow_.counts().blocked;
  ASSERT_TRUE(eventually([&] { return inflow_.counts().blocked >= blocked + 5; }));
  EXPECT_EQ(feed_.frames, 0);

  allow(hub::PermissionSetting::allow);
  ASSERT_TRUE(eventually([&] { return feed_.frames >= 5; }));
  EXPECT_EQ(feed_.last_size, std::size_t{CameraFeed::kWidth} * CameraFeed::kHeight * 4);
  EXPECT_GE(inflow_.counts().fed, 5u);
  EXPECT_TRUE(inflow_.counts().feed_available);
  EXPECT_EQ(occurrences(log_.text(), "dropping frames"), 1u);
  EXPECT_EQ(occurrences(log_.text(), "feeding the system camera"), 1u);
  EXPECT_EQ(occurrences(log_.text(), "first frame decoded"), 1u);
}

TEST_F(InboundCameraTest, APreviewIs960WideAndMadeOnlyWhileAPageLooks) {
  principal_->admit(client_.client_id);
  allow(hub::PermissionSetting::allow);
  start(false);
  ASSERT_TRUE(eventually([&] { return unfed_.counts().decoded >= 10; }));
  EXPECT_FALSE(unfed_.preview());
  EXPECT_FALSE(unfed_.counts().feed_available);
  EXPECT_TRUE(log_.text().contains("(system camera feed: off)"));

  unfed_.note_preview_poll();
  ASSERT_TRUE(eventually([&] { return unfed_.preview().has_value(); }));
  const CameraPreviewFrame preview = *unfed_.preview();
  EXPECT_EQ(preview.width, 960u);
  EXPECT_EQ(preview.height, 540u);
  EXPECT_TRUE(preview.jpeg.starts_with("\xFF\xD8")) << "not a JPEG";
  EXPECT_EQ(unfed_.counts().blocked, 0u);

  // Refused from now on: the next picture takes the preview away.
  allow(hub::PermissionSetting::deny);
  EXPECT_TRUE(eventually([&] { return !unfed_.preview(); }));

  // It stays stored, but a stale one is never shown.
  allow(hub::PermissionSetting::allow);
  ASSERT_TRUE(eventually([&] { return unfed_.preview().has_value(); }));
  sender_.reset();
  clock_.advance(CameraInflow::kPreviewLifetime);
  EXPECT_FALSE(unfed_.preview());
}

TEST(CameraInflow, SaysSoWhenACameraThatIsOnSendsNothing) {
  ManualClock clock;
  CameraInflow inflow(clock);
  CapturedLog log;
  inflow.count_blocked();
  inflow.expect_frames(5s);
  clock.advance(4s);
  EXPECT_FALSE(log.text().contains("no frame has arrived"));
  clock.advance(1s);
  EXPECT_TRUE(log.text().contains("no frame has arrived in 5s") && log.text().contains("(blocked frames so far: 1)"))
      << log.text();

  inflow.expect_frames(5s);
  inflow.count_decoded();
  clock.advance(10s);
  EXPECT_EQ(InboundCameraTest::occurrences(log.text(), "no frame has arrived"), 1u) << "a frame came in time";
}

}  // namespace
}  // namespace velnor::webrtc
