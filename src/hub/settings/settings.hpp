#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/rect.hpp"
#include "protocol/records.hpp"
#include "protocol/vocabulary.hpp"

namespace velnor::hub {

class HostSwitches;
class SettingsTable;
struct Context;

enum class Theme { dark, light };
ENUM_NAMES(Theme, "dark", "light")

enum class LogLevel { info, debug, trace };
ENUM_NAMES(LogLevel, "info", "debug", "trace")

/// How the pointer is drawn into captures.
struct CursorStyle {
  bool off = false;
  std::string texture = "captured";
  double size = 1;
  double opacity = 1;
  JSON_FIELDS((off, defaulted), (texture, defaulted), (size, defaulted), (opacity, defaulted))

  bool operator==(const CursorStyle&) const = default;
};

/// The operator's preferences. A reader never fails: it falls back on the default. A setter that fails has announced
/// nothing.
class Settings {
 public:
  using Names = std::set<std::string>;

  Settings(Context& context, SettingsTable& table, HostSwitches& switches)
      : context_(context), table_(table), switches_(switches) {}

  Theme theme() const;
  Result<> set_theme(Theme theme);
  /// Applying it to the log is up to the caller.
  LogLevel log_level() const;
  Result<> set_log_level(LogLevel level);
  std::string code_theme() const;
  Result<> set_code_theme(std::string_view theme);
  protocol::QualityPreset quality_preset() const;
  Result<> set_quality_preset(protocol::QualityPreset preset);
  /// The key bindings, opaque here. An empty object until some are stored.
  json::Value shortcuts() const;
  Result<> set_shortcuts(const json::Value& keymap);

  bool attach_auto() const;
  Result<> set_attach_auto(bool on);
  bool cursor_grid() const;
  Result<> set_cursor_grid(bool on);
  bool developer_mode() const;
  Result<> set_developer_mode(bool on);
  bool capturable_windows() const;
  Result<> set_capturable_windows(bool on);
  bool camera_ext_installed() const;
  Result<> set_camera_ext_installed(bool on);

  /// The template for the titles of captures.
  std::string capture_naming() const;
  Result<> set_capture_naming(std::string_view naming);
  bool is_capture_reading_enabled() const;
  Result<> set_capture_reading_enabled(bool on);
  /// At start-up: turns reading on for an operator who had it as an experiment and has not chosen since.
  Result<> adopt_capture_reading_default();

  CursorStyle cursor_capture() const;
  Result<> set_cursor_capture(CursorStyle style);

  /// By capture target.
  std::map<std::string, Rect> last_crop_regions() const;
  /// A failure is only logged.
  void remember_crop_region(const std::string& target, Rect region);

  /// The named parts of a source. Empty also when what is stored can't be read.
  std::vector<protocol::SavedArea> saved_areas(const std::string& source_id) const;
  /// Replaces the source's list and sends its id on `saved_areas_changed`.
  Result<> set_saved_areas(const std::string& source_id, const std::vector<protocol::SavedArea>& areas);

  Names experiments() const;
  bool is_accessibility_tree_enabled() const;
  Result<> set_experiment_enabled(const std::string& id, bool on);

  /// Includes the tools that are off until the operator opts in.
  Names mcp_disabled_tools() const;
  Result<> set_mcp_tool_enabled(const std::string& name, bool on) { return set_mcp_tools_enabled({name}, on); }
  Result<> set_mcp_tools_enabled(const std::vector<std::string>& names, bool on);

 private:
  Context& context_;
  SettingsTable& table_;
  HostSwitches& switches_;
  /// Keeps the two lists of tools, which are separate settings, in step.
  mutable std::mutex tool_lists_;
};

}  // namespace velnor::hub
