#include "hub/settings/settings.hpp"

#include <algorithm>

#include "base/logging.hpp"
#include "hub/context.hpp"
#include "hub/settings/switches.hpp"
#include "hub/settings/table.hpp"

namespace velnor::hub {
namespace {

using CropRegions = std::map<std::string, Rect>;
using SavedAreas = std::vector<protocol::SavedArea>;

constexpr logging::Logger kLog{"velnor::hub::settings"};

constexpr std::string_view kCaptureReadingKey = "capture_reading_enabled";
constexpr std::string_view kCursorKey = "cursor_capture@2";
constexpr std::string_view kEarlierCursorKey = "cursor_capture";
constexpr std::string_view kCropRegionsKey = "last_crop_regions";
constexpr std::string_view kDisabledToolsKey = "mcp_disabled_tools";
constexpr std::string_view kOptedInToolsKey = "mcp_enabled_tools";
constexpr std::array kOptInTools{"run_command"};

std::string saved_areas_key(const std::string& source_id) { return "saved_areas:" + source_id; }

CursorStyle clamped(CursorStyle style) {
  style.size = std::clamp(style.size, 0.5, 4.0);
  style.opacity = std::clamp(style.opacity, 0.05, 1.0);
  return style;
}

Result<Settings::Names> set_members(SettingsTable& table, std::string_view key, const std::vector<std::string>& names,
                                    bool present) {
  return table.update<Settings::Names>(key, [&](Settings::Names& members) {
    for (const std::string& name : names) {
      members.erase(name);
      if (present) members.insert(name);
    }
  });
}

/// Each of these events has one member, the new value.
void announce(const Events& events, std::string_view event, const std::string& member, const auto& value) {
  events.emit(event, std::map<std::string, json::Raw>{{member, json::to_raw(value)}});
}

}  // namespace

Theme Settings::theme() const { return table_.choice("theme", Theme::dark); }

Result<> Settings::set_theme(Theme theme) {
  TRY(table_.set_text("theme", name_of(theme)));
  announce(context_.events, "theme:changed", "theme", theme);
  return {};
}

LogLevel Settings::log_level() const { return table_.choice("log_level", LogLevel::debug); }
Result<> Settings::set_log_level(LogLevel level) { return table_.set_text("log_level", name_of(level)); }

std::string Settings::code_theme() const { return table_.text("code_theme").value_or(""); }
Result<> Settings::set_code_theme(std::string_view theme) { return table_.set_text("code_theme", theme); }

protocol::QualityPreset Settings::quality_preset() const {
  return table_.choice("quality_preset", protocol::QualityPreset::adaptive);
}

Result<> Settings::set_quality_preset(protocol::QualityPreset preset) {
  TRY(table_.set_text("quality_preset", name_of(preset)));
  context_.channels.quality_changed.send();
  announce(context_.events, "quality:changed", "preset", preset);
  return {};
}

json::Value Settings::shortcuts() const { return table_.read<json::Value>("shortcuts").value_or(json::Object()); }

Result<> Settings::set_shortcuts(const json::Value& keymap) {
  TRY(table_.write("shortcuts", keymap));
  context_.channels.shortcuts_changed.send();
  announce(context_.events, "shortcuts:changed", "keymap", keymap);
  return {};
}

bool Settings::attach_auto() const { return table_.flag("attach_auto"); }

Result<> Settings::set_attach_auto(bool on) {
  TRY(table_.set_flag("attach_auto", on));
  announce(context_.events, "attach-auto:changed", "on", on);
  return {};
}

bool Settings::cursor_grid() const { return table_.flag("cursor_grid", true); }

Result<> Settings::set_cursor_grid(bool on) {
  TRY(table_.set_flag("cursor_grid", on));
  announce(context_.events, "cursor-grid:changed", "on", on);
  return {};
}

bool Settings::developer_mode() const { return table_.flag("developer_mode"); }
Result<> Settings::set_developer_mode(bool on) { return table_.set_flag("developer_mode", on); }

bool Settings::capturable_windows() const { return table_.flag("capturable_windows"); }
Result<> Settings::set_capturable_windows(bool on) { return table_.set_flag("capturable_windows", on); }

bool Settings::camera_ext_installed() const { return table_.flag("camera_ext_installed"); }
Result<> Settings::set_camera_ext_installed(bool on) { return table_.set_flag("camera_ext_installed", on); }

std::string Settings::capture_naming() const { return table_.text("capture_naming").value_or("{app} — {window}"); }

Result<> Settings::set_capture_naming(std::string_view naming) {
  TRY(table_.set_text("capture_naming", naming));
  announce(context_.events, "capture-naming:changed", "template", naming);
  return {};
}

bool Settings::is_capture_reading_enabled() const { return table_.flag(kCaptureReadingKey); }

Result<> Settings::set_capture_reading_enabled(bool on) {
  TRY(table_.set_flag(kCaptureReadingKey, on));
  // What a title template yields depends on whether captures are read.
  announce(context_.events, "capture-naming:changed", "template", capture_naming());
  return {};
}

Result<> Settings::adopt_capture_reading_default() {
  if (table_.text(kCaptureReadingKey) || !experiments().contains("capture-insight")) return {};
  return table_.set_flag(kCaptureReadingKey, true);
}

CursorStyle Settings::cursor_capture() const {
  if (const auto style = table_.read<CursorStyle>(kCursorKey)) return clamped(*style);
  // The earlier key's texture names no longer exist.
  const auto earlier = table_.read<CursorStyle>(kEarlierCursorKey).value_or(CursorStyle{});
  return clamped({.off = earlier.off, .size = earlier.size, .opacity = earlier.opacity});
}

Result<> Settings::set_cursor_capture(CursorStyle style) { return table_.write(kCursorKey, clamped(std::move(style))); }

CropRegions Settings::last_crop_regions() const {
  return table_.read<CropRegions>(kCropRegionsKey).value_or(CropRegions{});
}

void Settings::remember_crop_region(const std::string& target, Rect region) {
  const auto stored =
      table_.update<CropRegions>(kCropRegionsKey, [&](CropRegions& regions) { regions[target] = region; });
  kLog.warn_if_failed(stored, "could not remember the last crop region");
}

std::vector<protocol::SavedArea> Settings::saved_areas(const std::string& source_id) const {
  return table_.read<SavedAreas>(saved_areas_key(source_id)).value_or(SavedAreas{});
}

Result<> Settings::set_saved_areas(const std::string& source_id, const SavedAreas& areas) {
  TRY(table_.write(saved_areas_key(source_id), areas));
  context_.channels.saved_areas_changed.send(source_id);
  return {};
}

Settings::Names Settings::experiments() const { return table_.read<Names>("experiments").value_or(Names{}); }

bool Settings::is_accessibility_tree_enabled() const { return experiments().contains("accessibility-tree"); }

Result<> Settings::set_experiment_enabled(const std::string& id, bool on) {
  const Names enabled = TRY(set_members(table_, "experiments", {id}, on));
  announce(context_.events, "experiments:changed", "enabled", enabled);
  context_.channels.experiments_changed.send();
  if (id == "virtual-camera" && !on) return switches_.set_camera_enabled(false);
  return {};
}

Settings::Names Settings::mcp_disabled_tools() const {
  const std::lock_guard lock(tool_lists_);
  Names disabled = table_.read<Names>(kDisabledToolsKey).value_or(Names{});
  const Names opted_in = table_.read<Names>(kOptedInToolsKey).value_or(Names{});
  for (const char* tool : kOptInTools) {
    if (!opted_in.contains(tool)) disabled.insert(tool);
  }
  return disabled;
}

Result<> Settings::set_mcp_tools_enabled(const std::vector<std::string>& names, bool on) {
  const std::lock_guard lock(tool_lists_);
  TRY(set_members(table_, kDisabledToolsKey, names, !on));
  TRY(set_members(table_, kOptedInToolsKey, names, on));
  return {};
}

}  // namespace velnor::hub
