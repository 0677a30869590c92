#include <gmock/gmock.h>

#include <future>

#include "capture/screen/services_fixture.hpp"
#include "captures/support/library.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/prompts.hpp"
#include "mcp/control.hpp"
#include "mcp/tools/media.hpp"
#include "net/client.hpp"
#include "platform/linux/input_services.hpp"
#include "recording/recordings.hpp"
#include "recording/support/sound.hpp"

namespace velnor::mcp {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::must;
using testing::tone;
using testing::tone_share;
using Kind = captures::annot::AudioChannelKind;

void run(std::vector<std::string> argv) {
  const auto done = must(process::run({std::move(argv)}, 10s));
  ASSERT_TRUE(done.status.success()) << done.err;
}

/// The kinds of the file's streams, in order, as "video" and "audio".
std::vector<std::string> streams_of(const fs::path& file) {
  const auto probed = must(process::run(
      {{"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", file.string()}}, 30s));
  EXPECT_TRUE(probed.status.success()) << probed.err;
  std::vector<std::string> kinds;
  std::istringstream lines(probed.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) kinds.push_back(line);
  }
  return kinds;
}

/// An agent signed in to the host's MCP endpoint, whose recordings take the desktop's display and its sound server.
/// The operator's own sound choice has the computer's sound and the microphone on throughout.
class AgentRecordingTest : public testing::ServicesFixture {
 protected:
  AgentRecordingTest() {
    recordings.set_capture_store(library.store);
    Toolbox tools;
    add_recording_tools(tools, hub_, recordings, library.store);
    server_ = must(ControlServer::start(runtime_, hub_, watchers_, polls_, std::move(tools),
                                        library.root() / "mcp" / "connection.json", 0));
    must(sources().set_shared_sources({display}));
    turn_every_switch_on(hub_);
    agent_ = must(hub_.oauth().register_oauth_client("Test agent", {"http://127.0.0.1:1/callback"}));
    hub_.oauth().mark_oauth_client_authorized(agent_);
    token_ = must(hub_.oauth().issue_oauth_tokens(agent_, "mcp")).access_token;
    initialize();
  }

  static void SetUpTestSuite() {
    // A microphone as the default input, which hears only what plays in its room.
    run({"pactl", "load-module", "module-null-sink", "sink_name=room"});
    run({"pactl", "load-module", "module-remap-source", "master=room.monitor", "source_name=microphone"});
    run({"pactl", "set-default-source", "microphone"});
  }

  net::Response rpc(const std::string& body) {
    net::Headers headers{{"Authorization", "Bearer " + token_},
                         {"Accept", "application/json, text/event-stream"},
                         {"Content-Type", "application/json"}};
    if (!session_.empty()) headers.emplace_back("Mcp-Session-Id", session_);
    return must(net::fetch_blocking(
        {.method = "POST", .url = server_->url() + "/mcp", .headers = std::move(headers), .body = body}));
  }

  /// Begins a new conversation, which remembers none of the operator's answers in the one before.
  void initialize() {
    session_.clear();
    const auto answer = rpc(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
    EXPECT_EQ(answer.status, 200) << answer.body;
    session_ = net::find_header(answer.headers, "Mcp-Session-Id").value_or("");
  }

  /// A tool call, answered once the operator, if asked, has answered.
  std::future<json::Value> call(std::string_view tool, std::string_view arguments = "{}") {
    const std::string body = fmt::format(
        R"({{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})", tool, arguments);
    return std::async(std::launch::async, [this, body] {
      const auto answer = rpc(body);
      EXPECT_EQ(answer.status, 200) << answer.body;
      return must(json::read<json::Value>(answer.body))["result"];
    });
  }

  std::vector<hub::PendingPermission> prompts_about(hub::Resource resource) const {
    auto prompts = hub_.prompts().open_prompts();
    std::erase_if(prompts, [&](const auto& prompt) { return prompt.resource != resource; });
    return prompts;
  }

  void set_permission(hub::Resource resource, hub::PermissionSetting setting) {
    must(hub_.permission_editor().set_permission_setting({hub::PrincipalKind::agent, agent_}, resource, setting));
  }

  /// The recording being written, in `.pending`.
  fs::path writing() const {
    for (const auto& entry : fs::directory_iterator(library.root() / captures::CaptureStore::kPending)) {
      if (entry.path().extension() == ".mp4") return entry.path();
    }
    return {};
  }

  /// Records a few seconds of the test's clock, and a second and a half at least of each sound, then has the agent
  /// stop: gives the capture once its video is made.
  captures::Capture record_and_stop(const std::vector<Kind>& sounds) {
    for (const Kind kind : sounds) {
      EXPECT_TRUE(eventually(
          [&] {
            std::error_code error;
            return fs::file_size(recording::RecordingSession::sound_file_for(writing(), kind), error) > 48000 * 6;
          },
          20s));
    }
    for (int second = 0; second < 3; ++second) {
      const auto before = recordings.recording_status()->frames;
      clock_.advance(1s);
      EXPECT_TRUE(eventually([&] { return recordings.recording_status()->frames > before; }));
    }
    const json::Value stopped = call("stop_recording").get();
    EXPECT_EQ(stopped["isError"], json::Value(false)) << json::write(stopped);
    return library.ready(*stopped["structuredContent"]["id"].get_if<std::string>());
  }

  captures::testing::Library library;
  std::unique_ptr<platform::InputDevices> devices = platform::open_input_devices();
  input::MouseWatch mouse{*devices};
  audio::AudioCapture system_audio;
  const std::string display = sources().all_capturable_sources().front().id;
  recording::Recordings recordings{hub_,
                                   {sources(), services_->geometry(), mouse, *devices, clock_, {}, &system_audio}};
  process::Child played = tone(440, "speakers");
  process::Child spoken = tone(880, "room");

 private:
  Runtime runtime_;
  watch::WatchHub watchers_{clock_};
  poll::PollHub polls_{clock_};
  std::unique_ptr<ControlServer> server_;
  std::string agent_;
  std::string token_;
  std::string session_;
};

TEST_F(AgentRecordingTest, ARecordingThatAsksForNoSoundHasNoneWhateverTheOperatorRecords) {
  must(recordings.set_recording_audio({.microphone = true, .system_audio = true}));
  const json::Value started = call("start_recording", fmt::format(R"({{"source_id":"{}"}})", display)).get();
  ASSERT_EQ(started["isError"], json::Value(false)) << json::write(started);
  EXPECT_TRUE(hub_.prompts().open_prompts().empty()) << "nothing to ask";
  const captures::Capture capture = record_and_stop({});
  EXPECT_THAT(streams_of(capture.path), ::testing::ElementsAre("video"));
  EXPECT_FALSE(fs::exists(library.root() / captures::CaptureStore::kSources / (capture.id + ".sys.wav")));
  EXPECT_FALSE(fs::exists(library.root() / captures::CaptureStore::kSources / (capture.id + ".mic.wav")));
}

TEST_F(AgentRecordingTest, TheComputersSoundIsRecordedOnlyWithTheOperatorsLeave) {
  must(recordings.set_recording_audio({.microphone = true, .system_audio = true}));
  const std::string asked = fmt::format(R"({{"source_id":"{}","system_audio":true}})", display);
  struct Case {
    std::string_view name;
    std::optional<hub::PermissionSetting> setting;  ///< None leaves the agent at the default.
    bool answer = false;                            ///< The operator's, when asked.
    bool recorded = false;
  };
  for (const Case& each : {Case{"asked and allowed", {}, true, true}, Case{"asked and refused", {}, false, false},
                           Case{"allowed", hub::PermissionSetting::allow, false, true},
                           Case{"refused", hub::PermissionSetting::deny, false, false}}) {
    SCOPED_TRACE(each.name);
    initialize();
    if (each.setting) set_permission(hub::Resource::record_audio, *each.setting);
    auto started = call("start_recording", asked);
    if (!each.setting) {
      // The default for recording sound is to ask, and the call waits for the answer.
      std::vector<hub::PendingPermission> prompts;
      ASSERT_TRUE(eventually([&] { return !(prompts = prompts_about(hub::Resource::record_audio)).empty(); }));
      EXPECT_EQ(prompts.front().principal_name, "Test agent");
      EXPECT_EQ(started.wait_for(0s), std::future_status::timeout);
      EXPECT_FALSE(recordings.is_recording());
      hub_.permission_editor().respond_permission(prompts.front().request_id, each.answer);
    }
    const json::Value result = started.get();
    EXPECT_TRUE(hub_.prompts().open_prompts().empty());
    if (!each.recorded) {
      EXPECT_EQ(result["isError"], json::Value(true));
      EXPECT_EQ(result["content"][0]["text"],
                json::Value("Permission denied: Record audio is not allowed for this agent"));
      EXPECT_FALSE(recordings.is_recording());
      continue;
    }
    ASSERT_EQ(result["isError"], json::Value(false)) << json::write(result);
    const captures::Capture capture = record_and_stop({Kind::system});
    EXPECT_THAT(streams_of(capture.path), ::testing::ElementsAre("video", "audio"));
    const json::Value sidecar = library.read_json(*library.store.sidecar_path(capture.id));
    EXPECT_EQ(json::write(sidecar["media"]["audio_channels"][0]["kind"]), R"("system")");
    EXPECT_EQ(sidecar["media"]["audio_channels"].get_if<json::Array>()->size(), 1u) << "no microphone";
    // The computer's tone, and not the room's that only the operator's microphone hears.
    const auto mixed = testing::decode_sound(capture.path, "qtdemux name=demux demux.audio_0 ! aacparse ! avdec_aac");
    EXPECT_GT(mixed.size(), 48000u);
    EXPECT_GT(tone_share(mixed, 440), 0.5);
    EXPECT_LT(tone_share(mixed, 880), 0.05);
  }
}

TEST_F(AgentRecordingTest, TheMicrophoneAloneIsRecordedWhenTheAgentAsksForItAlone) {
  must(recordings.set_recording_audio({.microphone = false, .system_audio = true}));
  set_permission(hub::Resource::record_audio, hub::PermissionSetting::allow);
  const json::Value started =
      call("start_recording", fmt::format(R"({{"source_id":"{}","microphone":true}})", display)).get();
  ASSERT_EQ(started["isError"], json::Value(false)) << json::write(started);
  const captures::Capture capture = record_and_stop({Kind::microphone});
  const json::Value sidecar = library.read_json(*library.store.sidecar_path(capture.id));
  EXPECT_EQ(json::write(sidecar["media"]["audio_channels"]), R"([{"kind":"microphone","start_secs":0.0}])");
  const auto mixed = testing::decode_sound(capture.path, "qtdemux name=demux demux.audio_0 ! aacparse ! avdec_aac");
  EXPECT_GT(mixed.size(), 48000u);
  EXPECT_GT(tone_share(mixed, 880), 0.5);
  EXPECT_LT(tone_share(mixed, 440), 0.05);
}

TEST_F(AgentRecordingTest, EachChannelIsPutToTheOperatorAndOneNoRefusesTheWholeRecording) {
  auto started =
      call("start_recording", fmt::format(R"({{"source_id":"{}","system_audio":true,"camera":true}})", display));
  std::vector<hub::PendingPermission> sound;
  std::vector<hub::PendingPermission> camera;
  ASSERT_TRUE(eventually([&] {
    sound = prompts_about(hub::Resource::record_audio);
    camera = prompts_about(hub::Resource::record_camera);
    return !sound.empty() && !camera.empty();
  }));
  hub_.permission_editor().respond_permission(sound.front().request_id, true);
  EXPECT_EQ(started.wait_for(0s), std::future_status::timeout) << "the camera is still asked";
  hub_.permission_editor().respond_permission(camera.front().request_id, false);
  const json::Value result = started.get();
  EXPECT_EQ(result["isError"], json::Value(true));
  EXPECT_EQ(result["content"][0]["text"],
            json::Value("Permission denied: Record camera is not allowed for this agent"));
  EXPECT_FALSE(recordings.is_recording());
  EXPECT_TRUE(hub_.prompts().open_prompts().empty());
}

}  // namespace
}  // namespace velnor::mcp
