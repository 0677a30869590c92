#include "commands/preferences.hpp"

#include "hub/ports.hpp"
#include "hub/settings/settings.hpp"

namespace velnor::commands {
namespace {

struct QualityState {
  protocol::QualityPreset preset{};
  JSON_FIELDS(preset)
};

}  // namespace

void add_preference_commands(Table& table, const hub::Hub& hub) {
  hub::Settings& settings = hub.settings();

  table.add("get_theme", [&] { return settings.theme(); });
  table.add("set_theme", {"theme"}, [&](hub::Theme theme) { return settings.set_theme(theme); });
  table.add("get_code_theme", [&] { return settings.code_theme(); });
  table.add("set_code_theme", {"theme"}, [&](std::string theme) { return settings.set_code_theme(theme); });

  table.add("get_cursor_grid", [&] { return settings.cursor_grid(); });
  table.add("set_cursor_grid", {"on"}, [&](bool on) { return settings.set_cursor_grid(on); });
  // Whether the overlays attach new drawings to what lies under them.
  table.add("get_attach_auto", [&] { return settings.attach_auto(); });
  table.add("set_attach_auto", {"on"}, [&](bool on) { return settings.set_attach_auto(on); });
  table.add("get_cursor_capture", [&] { return settings.cursor_capture(); });
  table.add("set_cursor_capture", {"cursor"},
            [&](hub::CursorStyle style) { return settings.set_cursor_capture(style); });

  table.add("get_developer_mode", [&] { return settings.developer_mode(); });
  table.add("set_developer_mode", {"on"}, [&](bool on) { return settings.set_developer_mode(on); });
  table.add("get_capturable_windows", [&] { return settings.capturable_windows(); });
  table.add("set_capturable_windows", {"on"}, [&](bool on) -> Result<> {
    TRY(settings.set_capturable_windows(on));
    hub.ports().huds.call(&hub::Huds::refresh_content_protection);
    return {};
  });

  table.add("get_quality_state", [&] { return QualityState{settings.quality_preset()}; });
  table.add("set_quality_preset", {"preset"},
            [&](protocol::QualityPreset preset) { return settings.set_quality_preset(preset); });

  table.add("get_experiments", [&] { return settings.experiments(); });
  table.add("set_experiment_enabled", {"feature", "enabled"},
            [&](std::string feature, bool enabled) { return settings.set_experiment_enabled(feature, enabled); });
}

}  // namespace velnor::commands
