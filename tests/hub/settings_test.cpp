#include "hub/settings/settings.hpp"

#include "base/base64.hpp"
#include "hub/fixture.hpp"
#include "hub/identity.hpp"
#include "hub/settings/relay.hpp"
#include "hub/settings/switches.hpp"
#include "hub/settings/table.hpp"

namespace velnor::hub {
namespace {

class SettingsTest : public HubTest {
 protected:
  void put(std::string_view key, std::string_view value) { must(hub->settings_table().set_text(key, value)); }

  Settings& settings = hub->settings();
  HostSwitches& switches = hub->switches();
};

TEST_F(SettingsTest, OnlyExactTextsDepartFromTheDefaults) {
  const auto expect_defaults = [&] {
    EXPECT_EQ(settings.theme(), Theme::dark);
    EXPECT_EQ(settings.log_level(), LogLevel::debug);
    EXPECT_EQ(settings.quality_preset(), protocol::QualityPreset::adaptive);
    EXPECT_TRUE(settings.cursor_grid() && switches.is_terminal_tmux_enabled());
    EXPECT_FALSE(switches.is_input_enabled() || hub->relay().broker_enabled() || switches.terminal_join_app());
    EXPECT_THAT(settings.experiments(), IsEmpty());
    EXPECT_EQ(settings.shortcuts(), parse_json("{}"));
  };
  expect_defaults();
  sql(R"(INSERT INTO settings VALUES ('theme', 'Light'), ('log_level', 'warn'), ('quality_preset', 'DataSaver'),
         ('cursor_grid', 'no'), ('terminal_tmux', 'FALSE'), ('input_enabled', 'TRUE'), ('broker_enabled', '1'),
         ('terminal_join_app', ''), ('experiments', '["a", 1]'), ('shortcuts', '{'), ('capture_naming', ''))");
  expect_defaults();
  EXPECT_EQ(settings.capture_naming(), "");

  must(switches.set_input_enabled(true));
  sql("DROP TABLE settings");
  expect_defaults();
}

TEST_F(SettingsTest, AChangeIsAnnouncedOnlyOnceItIsStored) {
  Channels& channels = hub->channels();
  struct Case {
    std::function<Result<>()> set;
    std::string_view stored, event;
    Broadcast<>* channel = nullptr;
  };
  const Case cases[] = {
      {[&] { return settings.set_theme(Theme::light); }, "theme=light", R"(theme:changed {"theme":"light"})"},
      {[&] { return settings.set_attach_auto(true); }, "attach_auto=true", R"(attach-auto:changed {"on":true})"},
      {[&] { return settings.set_cursor_grid(false); }, "cursor_grid=false", R"(cursor-grid:changed {"on":false})"},
      {[&] { return settings.set_capture_reading_enabled(true); }, "capture_reading_enabled=true",
       R"(capture-naming:changed {"template":"{app} — {window}"})"},
      {[&] { return settings.set_capture_naming("x"); }, "capture_naming=x",
       R"(capture-naming:changed {"template":"x"})"},
      {[&] { return settings.set_quality_preset(protocol::QualityPreset::data_saver); }, "quality_preset=dataSaver",
       R"(quality:changed {"preset":"dataSaver"})", &channels.quality_changed},
      {[&] { return settings.set_experiment_enabled("a", true); }, R"(experiments=["a"])",
       R"(experiments:changed {"enabled":["a"]})", &channels.experiments_changed},
      {[&] { return settings.set_shortcuts(1); }, "shortcuts=1", R"(shortcuts:changed {"keymap":1})",
       &channels.shortcuts_changed},
      {[&] { return switches.set_input_enabled(true); }, "input_enabled=true", R"(input:changed {"enabled":true})",
       &channels.input_changed},
      {[&] { return switches.set_terminal_enabled(true); }, "terminal_enabled=true",
       R"(terminal:changed {"enabled":true})", &channels.terminals_changed},
      {[&] { return switches.set_terminal_tmux_enabled(false); }, "terminal_tmux=false",
       R"(terminal:changed {"enabled":true})"},
      {[&] { return switches.set_drawing_enabled(true); }, "drawing_enabled=true",
       R"(drawing:changed {"enabled":true})", &channels.drawing_changed},
      {[&] { return switches.set_foreground_enabled(true); }, "foreground_enabled=true",
       R"(foreground:changed {"enabled":true})", &channels.foreground_changed},
      {[&] { return switches.set_camera_enabled(false); }, "camera_enabled=false",
       R"(camera:changed {"enabled":false})", &channels.camera_changed},
      {[&] { return switches.set_audio_enabled(true); }, "audio_enabled=true", R"(audio:changed {"enabled":true})",
       &channels.audio_changed},
      {[&] { return hub->relay().set_broker_enabled(true); }, "broker_enabled=true", "cloud-broker:changed null",
       &channels.broker_changed},
      {[&] { return hub->network().set_interface_enabled("lo", false); }, "iface_enabled:lo=false",
       "interfaces:changed null", &channels.interfaces_changed},
  };
  Broadcast<> silent;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.stored);
    auto notices = (test.channel ? *test.channel : silent).subscribe();
    refuse("INSERT ON settings");
    EXPECT_THAT(error_of(test.set()), HasSubstr("disk trouble"));
    EXPECT_FALSE(notices.drain());
    stop_refusing();

    must(test.set());
    EXPECT_THAT(events->take(), ElementsAre(test.event));
    EXPECT_EQ(notices.drain(), test.channel != nullptr);
    const std::size_t equals = test.stored.find('=');
    EXPECT_EQ(hub->settings_table().text(test.stored.substr(0, equals)), test.stored.substr(equals + 1));
  }
}

TEST_F(SettingsTest, SwitchingOffEndsWhatTheSwitchAllowed) {
  turn_every_switch_on(*hub);
  must(switches.set_terminal_enabled(false));
  must(switches.set_virtual_monitor_enabled(false));
  EXPECT_THAT(above->calls.copy(), ElementsAre("forget tmux", "monitors on", "close all", "monitors off"));

  must(settings.set_experiment_enabled("virtual-camera", true));
  EXPECT_TRUE(switches.is_camera_enabled());
  must(settings.set_experiment_enabled("virtual-camera", false));
  EXPECT_FALSE(switches.is_camera_enabled());
}

TEST_F(SettingsTest, TheCursorStyleIsClampedAndTakenOverFromTheEarlierKey) {
  EXPECT_EQ(settings.cursor_capture(), (CursorStyle{false, "captured", 1, 1}));
  put("cursor_capture", R"({"off":true,"texture":"old","size":9,"opacity":0})");
  EXPECT_EQ(settings.cursor_capture(), (CursorStyle{true, "captured", 4, 0.05}));
  must(settings.set_cursor_capture({.texture = "dot", .size = 0.1}));
  EXPECT_EQ(hub->settings_table().text("cursor_capture@2"),
            R"({"off":false,"texture":"dot","size":0.5,"opacity":1.0})");
  EXPECT_EQ(settings.cursor_capture().texture, "dot");
}

TEST_F(SettingsTest, SavedAreasAreKeptBySourceAndAnnouncedOnceStored) {
  auto changes = hub->channels().saved_areas_changed.subscribe();
  const std::vector<protocol::SavedArea> areas{{"a", "Top", "#f00", {0, 0, 0.5, 0.25}}};
  refuse("INSERT ON settings");
  EXPECT_FALSE(settings.set_saved_areas("display:1", areas));
  EXPECT_FALSE(changes.try_recv());
  stop_refusing();

  must(settings.set_saved_areas("display:1", areas));
  const auto change = changes.try_recv();
  ASSERT_TRUE(change);
  EXPECT_EQ(std::get<0>(*change), "display:1");
  EXPECT_EQ(hub->settings_table().text("saved_areas:display:1"),
            R"([{"id":"a","name":"Top","color":"#f00","x":0.0,"y":0.0,"width":0.5,"height":0.25}])");
  EXPECT_EQ(settings.saved_areas("display:1").at(0).name, "Top");
  EXPECT_THAT(settings.saved_areas("display:2"), IsEmpty());
  for (const char* stored : {R"([{"id":"a"}])", "[] x", "{}", "[null]"}) {
    put("saved_areas:display:1", stored);
    EXPECT_THAT(settings.saved_areas("display:1"), IsEmpty()) << stored;
  }
}

TEST_F(SettingsTest, RunningCommandsNeedsAnOptIn) {
  EXPECT_THAT(settings.mcp_disabled_tools(), ElementsAre("run_command"));
  must(settings.set_mcp_tool_enabled("run_command", true));
  EXPECT_THAT(settings.mcp_disabled_tools(), IsEmpty());
  must(settings.set_mcp_tools_enabled({"run_command", "screenshot"}, false));
  EXPECT_THAT(settings.mcp_disabled_tools(), ElementsAre("run_command", "screenshot"));
  EXPECT_EQ(hub->settings_table().text("mcp_enabled_tools"), "[]");
}

TEST_F(SettingsTest, TheReadingExperimentIsAdoptedUnlessTheOperatorChose) {
  must(settings.adopt_capture_reading_default());
  EXPECT_FALSE(settings.is_capture_reading_enabled());
  must(settings.set_experiment_enabled("capture-insight", true));
  must(settings.adopt_capture_reading_default());
  EXPECT_TRUE(settings.is_capture_reading_enabled());
  must(settings.set_capture_reading_enabled(false));
  must(settings.adopt_capture_reading_default());
  EXPECT_FALSE(settings.is_capture_reading_enabled());
}

TEST_F(SettingsTest, SigningOutWakesTheRelayClientQuietly) {
  must(hub->relay().set_cloud_credentials_json("{}"));
  EXPECT_EQ(hub->relay().cloud_credentials_json(), "{}");
  auto notices = hub->channels().broker_changed.subscribe();
  must(hub->relay().set_cloud_credentials_json(std::nullopt));
  EXPECT_FALSE(hub->relay().cloud_credentials_json());
  EXPECT_TRUE(notices.drain());
  EXPECT_THAT(events->take(), IsEmpty());
}

TEST_F(SettingsTest, TheHostProofBindsTheNonceToTheFingerprint) {
  const std::string signature = must(base64::decode(hub->relay().sign_host_proof("nonce", "AB:CD")));
  EXPECT_TRUE(crypto::verify(hub->identity().public_key(), "velnor-host-proof-v1\nnonce\nAB:CD", signature));
  EXPECT_EQ(hub->relay().mint_broker_connect_token().expires_at_ms, in_ms(24h));
}

}  // namespace
}  // namespace velnor::hub
