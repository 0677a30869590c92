#include "hub/permissions/editor.hpp"
#include "hub/ports.hpp"
#include "hub/settings/settings.hpp"
#include "hub/settings/switches.hpp"
#include "platform/support/test_window.hpp"
#include "protocol/framing.hpp"
#include "server/support/media_fixture.hpp"
#include "server/support/relay_client.hpp"
#include "webrtc/support/remote_peer.hpp"

namespace velnor::server {
namespace {

using namespace protocol::client;
using namespace testing;
using protocol::Channel;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

class MediaTest : public MediaFixture {
 protected:
  MediaTest() { host_.share({window_.source_id()}); }

  /// Selects the window, and gives the offer.
  json::Value watch(TestClient& client) {
    client.view(window_.source_id());
    return client.expect("webrtc-offer");
  }

  /// Lets the session's time pass until the log holds this text.
  [[nodiscard]] bool time_passes_until(std::string_view text) {
    return eventually([&] {
      clock_.advance(100ms);
      return log_.text().contains(text);
    });
  }

  CapturedLog log_;
  TestWindow window_{{.bounds = {100, 100, 640, 480}}};
};

/// Says that the screen is being recorded, for as long as it lives.
class RecordingRuns final : hub::RecordingControl {
 public:
  explicit RecordingRuns(hub::Port<hub::RecordingControl>& port) : connected_(port.connect(*this)) {}

 private:
  std::optional<hub::RecordingStatus> recording_status() const override { return hub::RecordingStatus{}; }
  std::optional<double> timelapse() const override { return std::nullopt; }
  void set_recording_pointer_kind(const std::string&) override {}
  void note_draw_ops(const std::string&, const json::Value&) override {}
  void note_ink_cleared(const std::string&) override {}

  Subscription connected_;
};

TEST_F(MediaTest, ViewportAndPresetResizeTheRunningPictureWithoutANewPeer) {
  RemotePeer remote;
  auto client = server_->admit();
  client.send(WebrtcAnswer{remote.answer(text_of(watch(client)["sdp"])), 1});
  const auto picture_becomes = [&](std::string_view size) {
    return eventually([&] { return remote.picture_size() == size; });
  };
  ASSERT_TRUE(picture_becomes("640x480"));

  client.send(Viewport{400, 300});
  ASSERT_TRUE(picture_becomes("400x300"));
  client.send(Viewport{368, 276});  // Too slight to act on, but kept.
  remote.send(Channel::input, one_frame(Ping{"by channel"}));
  EXPECT_EQ(remote.expect(Channel::control, "pong")["id"], "by channel");
  client.send(Ping{"by socket"});
  remote.expect(Channel::control, "pong");
  EXPECT_THAT(log_.text(), Not(HasSubstr("viewport=368x276")));

  must(hub_.settings().set_quality_preset(protocol::QualityPreset::data_saver));
  EXPECT_EQ(remote.expect(Channel::control, "quality-state")["effectiveTier"], "dataSaver");
  EXPECT_TRUE(picture_becomes("240x180")) << remote.picture_size();

  must(hub_.settings().set_quality_preset(protocol::QualityPreset::adaptive));
  EXPECT_EQ(remote.expect(Channel::control, "quality-state"),
            parse_json(R"({"type":"quality-state","preset":"adaptive","effectiveTier":"dataSaver","adaptive":true})"));
}

TEST_F(MediaTest, APresetChosenWhileTheScreenIsRecordedIsReportedAndAppliedAtTheNextChange) {
  RemotePeer remote;
  auto client = server_->admit();
  client.send(WebrtcAnswer{remote.answer(text_of(watch(client)["sdp"])), 1});
  const auto picture_becomes = [&](std::string_view size) {
    return eventually([&] { return remote.picture_size() == size; });
  };
  client.send(Viewport{400, 300});
  ASSERT_TRUE(picture_becomes("400x300"));

  auto recording = std::make_optional<RecordingRuns>(hub_.ports().recording);
  must(hub_.settings().set_quality_preset(protocol::QualityPreset::data_saver));
  EXPECT_EQ(remote.expect(Channel::control, "quality-state")["effectiveTier"], "dataSaver");
  EXPECT_THAT(log_.text(), Not(HasSubstr("tier=DataSaver")));

  recording.reset();
  must(hub_.settings().set_quality_preset(protocol::QualityPreset::adaptive));
  EXPECT_EQ(remote.expect(Channel::control, "quality-state")["effectiveTier"], "dataSaver");
  EXPECT_TRUE(picture_becomes("264x198")) << remote.picture_size();
}

TEST_F(MediaTest, StaleAndMalformedSignallingLeavesThePeerAbleToConnect) {
  RemotePeer remote;
  auto client = server_->admit();
  EXPECT_EQ(watch(client)["epoch"], 1);
  const json::Value offer = watch(client);
  EXPECT_EQ(offer["epoch"], 2);
  const std::string answer = remote.answer(text_of(offer["sdp"]));

  const auto with_line = [&](std::string_view start, std::string_view line) {
    const std::size_t at = answer.find(start);
    return std::string(answer).replace(at, answer.find('\r', at) - at, line);
  };
  const std::string malformed[] = {"",
                                   "nonsense",
                                   "v=0\r\nm=\r\nm=\r\n",
                                   answer + answer,
                                   with_line("m=application", "m=video 9 UDP/TLS/RTP/SAVPF 96"),
                                   with_line("a=group", "a=group:BUNDLE application1")};

  client.send(WebrtcAnswer{answer, 1});
  for (const std::string& sdp : malformed) client.send(WebrtcAnswer{sdp});
  for (const auto* candidate : {"", "nonsense", "candidate:1 1 UDP 1", "candidate:1 9 UDP 1 10.0.0.9 9 typ host"}) {
    client.send(WebrtcIce{candidate, 0});
    client.send(WebrtcIce{candidate, UINT32_MAX});
  }
  client.sync();
  EXPECT_THAT(log_.text(), HasSubstr("dropping stale webrtc answer"));
  EXPECT_THAT(log_.text(), HasSubstr("invalid webrtc answer SDP"));

  client.send(WebrtcAnswer{answer});
  EXPECT_TRUE(eventually([&] { return remote.picture_size() == "640x480"; }));
}

TEST_F(MediaTest, ARelayClientProvesTheHostOverItsLobbyPeerAndGetsWhatWasHeldForIt) {
  const std::string long_id(40'000, 'x');
  RemotePeer remote;
  RelayClient client(server_->sessions(), {.turn = {{{"turn:10.0.0.1:9", "stun:wrong"}, "user", "secret"}}});
  const json::Value offer = client.expect("webrtc-offer");
  EXPECT_EQ(offer["epoch"], 1);
  // It sends no picture, but has a place for the client's camera.
  EXPECT_THAT(text_of(offer["sdp"]), AllOf(HasSubstr("m=video"), HasSubstr("a=recvonly"), Not(HasSubstr("a=sendonly")),
                                           Not(HasSubstr("a=sendrecv"))));

  client.send(Ping{long_id});
  client.send(VerifyHost{"nonce"});
  client.send(WebrtcAnswer{remote.answer(text_of(offer["sdp"])), 1});
  EXPECT_EQ(remote.expect(Channel::control, "pong")["id"], long_id);
  const std::string fingerprint = text_of(remote.expect(Channel::control, "host-proof")["fingerprint"]);
  EXPECT_THAT(text_of(offer["sdp"]), HasSubstr("a=fingerprint:" + fingerprint + "\r\n"));

  const std::string ping = json::write(Ping{"in pieces"});
  for (const std::string& text : {std::string("nonsense"), one_frame(json::Value("no message")),
                                  json::write(protocol::TransportFrame{7, 1, 2, ping.substr(9)}),
                                  json::write(protocol::TransportFrame{7, 0, 2, ping.substr(0, 9)})}) {
    remote.send(Channel::sync, text);
  }
  EXPECT_EQ(remote.expect(Channel::control, "pong")["id"], "in pieces");
  EXPECT_THAT(log_.text(), HasSubstr("skipping malformed TURN url: stun:wrong"));
  EXPECT_THAT(log_.text(), Not(HasSubstr("secret")));
}

TEST_F(MediaTest, ARelayClientThatLosesItsSourceHearsOfItOverANewLobbyPeer) {
  RemotePeer remote;
  RelayClient client(server_->sessions(), {});
  const auto device = trusted_device(hub_);
  EXPECT_EQ(client.expect("webrtc-offer")["epoch"], 1);
  client.send(Auth{device.client_id, device.token, device.protocol_version});
  client.send(SelectSource{window_.source_id()});
  EXPECT_THAT(text_of(client.expect("webrtc-offer")["sdp"]), HasSubstr("m=video"));

  host_.share({});
  const json::Value offer = client.expect("webrtc-offer");
  EXPECT_EQ(offer["epoch"], 3);
  client.send(WebrtcAnswer{remote.answer(text_of(offer["sdp"])), 3});
  EXPECT_EQ(remote.expect(Channel::control, "source-error")["reason"], "unavailable");
}

TEST_F(MediaTest, AChannelThatNeverOpensHoldsOnlySoMuch) {
  const auto peer = *webrtc::WebRtcSession::start_lobby({.on_signal = [](auto) {}, .on_message = [](auto) {}});
  const protocol::HostMessage message = protocol::host::Resumed{};
  EXPECT_FALSE(peer->dispatch(message, Channel::term, /*hold=*/false));
  int held = 0;
  while (held < 5000 && peer->dispatch(message, Channel::term, /*hold=*/true)) ++held;
  EXPECT_EQ(held, 4096);
  EXPECT_GT(peer->buffered_amount(Channel::term), 4096u);
  EXPECT_EQ(peer->buffered_amount(Channel::control), 0u);
}

TEST_F(MediaTest, AResizedWindowGetsANewPeerAndANewListingOnceNoRecordingRuns) {
  auto client = server_->admit();
  watch(client);
  const auto ticks = [&](int count) {
    for (int tick = 0; tick < count; ++tick) {
      clock_.advance(300ms);
      ASSERT_TRUE(eventually([&] { return clock_.until_next_timer() <= 300ms; }));
      client.sync();
    }
  };
  // The first size that holds is only the baseline.
  ticks(3);
  auto recording = std::make_optional<RecordingRuns>(hub_.ports().recording);
  window_.set_bounds({100, 100, 400, 300});
  ticks(4);
  EXPECT_THAT(log_.text(), Not(HasSubstr("webrtc session stopped")));

  recording.reset();
  ASSERT_TRUE(time_passes_until("webrtc session stopped"));
  EXPECT_EQ(client.expect("sources")["sources"][0uz]["contentWidth"].as_number(), 400);
}

TEST_F(MediaTest, ASourceThatGivesNoFrameIsGivenUpAfterEightSeconds) {
  window_.minimise();
  ASSERT_TRUE(eventually([&] { return host_.screen.sources().approved_sources().empty(); }));
  auto client = server_->admit();
  client.view(window_.source_id());
  const Instant selected = clock_.now();

  ASSERT_TRUE(time_passes_until("no media from"));
  EXPECT_GE(clock_.now() - selected, 8s);
  EXPECT_EQ(client.expect("source-error")["reason"], "capture-failed");
}

TEST_F(MediaTest, AudioThatIsAllowedLateCostsOneNewPeerAndOnlyOnceItIsWanted) {
  using enum hub::GlobalPermission;
  const auto set_audio = [&](hub::GlobalPermission value) {
    must(hub_.permission_editor().set_global_permission(hub::PrincipalKind::device, protocol::Resource::audio, value));
  };
  must(hub_.switches().set_audio_enabled(true));
  set_audio(deny);
  auto client = server_->admit();
  EXPECT_THAT(text_of(watch(client)["sdp"]), Not(HasSubstr("m=audio")));

  set_audio(allow);
  client.expect("audio-state");
  EXPECT_THAT(log_.text(), Not(HasSubstr("webrtc session stopped")));
  client.send(RequestAudio{true});
  const std::string sdp = text_of(client.expect("webrtc-offer")["sdp"]);
  const std::size_t audio = sdp.find("m=audio");
  ASSERT_NE(audio, std::string::npos);
  const std::size_t camera = sdp.find("m=video", audio);
  ASSERT_NE(camera, std::string::npos);
  // Lost video is sent again, the screen's and the client's camera's, but sound never is.
  EXPECT_THAT(sdp.substr(0, audio), HasSubstr("rtx/"));
  EXPECT_THAT(sdp.substr(audio, camera - audio), Not(HasSubstr("rtx/")));
  EXPECT_THAT(sdp.substr(camera), AllOf(HasSubstr("a=recvonly"), HasSubstr("H264/90000"), HasSubstr("rtx/")));

  client.send(RequestAudio{false});
  client.send(RequestAudio{true});
  EXPECT_EQ(watch(client)["epoch"], 3);
}

TEST_F(MediaTest, TheAudioSwitchGivesANewPeerButNotWhileTheScreenIsRecorded) {
  must(hub_.permission_editor().set_global_permission(hub::PrincipalKind::device, protocol::Resource::audio,
                                                      hub::GlobalPermission::allow));
  auto client = server_->admit();
  EXPECT_EQ(watch(client)["epoch"], 1);

  std::optional<RecordingRuns> recording(hub_.ports().recording);
  must(hub_.switches().set_audio_enabled(true));
  client.expect("audio-state");
  EXPECT_THAT(log_.text(), Not(HasSubstr("webrtc session stopped")));

  recording.reset();
  must(hub_.switches().set_audio_enabled(false));
  EXPECT_EQ(client.expect("webrtc-offer")["epoch"], 2);
}

}  // namespace
}  // namespace velnor::server
