#include "drawing/state.hpp"

#include <algorithm>

namespace velnor::drawing {

PointerKind pointer_kind_of(std::string_view text) {
  return text == "laser" ? PointerKind::laser : text == "arrowhead" ? PointerKind::arrowhead : PointerKind::os;
}

bool pick_tool(Arming& arming, std::string_view tool) {
  if (!is_armed(arming.posture)) return false;
  const Posture target = tool == kNoTool ? Posture::armed : Posture::drawing;
  if (arming.posture == target && arming.tool == tool) return false;
  arming = {target, std::string(tool)};
  return true;
}

void set_text_editing(Arming& arming, bool on) {
  if (on && arming.posture == Posture::drawing) arming.posture = Posture::text_editing;
  if (!on && arming.posture == Posture::text_editing) arming.posture = Posture::drawing;
}

bool stand_down(Arming& arming) {
  if (arming.posture <= Posture::armed) return false;
  arming = {Posture::armed, std::string(kNoTool)};
  return true;
}

void arm_for_pointer(Arming& arming) {
  if (arming.posture > Posture::armed) arming.posture = Posture::armed;
  arming.tool = kNoTool;
}

void DrawingState::start_session() { arming_.exchange({Posture::drawing, "pen"}); }

void DrawingState::end_session(bool ink_remains) {
  arming_.exchange({ink_remains ? Posture::off_with_ink : Posture::off, std::string(kNoTool)});
}

void DrawingState::dismiss_palette() {
  set_pointer_kind("os");
  arming_.exchange({});
}

bool DrawingState::stand_down() { return drawing::stand_down(*arming_.lock()); }

bool DrawingState::pick_tool(std::string_view tool) { return drawing::pick_tool(*arming_.lock(), tool); }

void DrawingState::set_text_editing(bool on) { drawing::set_text_editing(*arming_.lock(), on); }

bool DrawingState::set_pointer_kind(std::string_view text) {
  const PointerKind kind = pointer_kind_of(text);
  if (pointer_kind_.exchange(kind) == kind) return false;
  // Another thread may see the new pointer with the old posture for a moment.
  if (kind != PointerKind::os) arm_for_pointer(*arming_.lock());
  return true;
}

bool DrawingState::set_active_display(std::optional<std::string> display) {
  const auto stored = active_display_.lock();
  if (*stored == display) return false;
  *stored = std::move(display);
  return true;
}

void DrawingState::set_overlay_window_id(const std::string& source, std::optional<platform::WindowNumber> window) {
  update_report(source, [&](OverlayReport& report) { report.overlay_window = window; });
}

void DrawingState::set_pointer_window_id(const std::string& source, std::optional<platform::WindowNumber> window) {
  update_report(source, [&](OverlayReport& report) { report.pointer_window = window; });
}

std::optional<platform::WindowNumber> DrawingState::pointer_window_id_for(std::string_view source) const {
  return read_report(source, [](const OverlayReport& report) { return report.pointer_window; });
}

std::vector<platform::WindowNumber> DrawingState::excluded_window_ids_for(std::string_view source) const {
  return read_report(source, [](const OverlayReport& report) {
    std::vector<platform::WindowNumber> windows;
    for (const auto& window : {report.overlay_window, report.pointer_window}) {
      if (window) windows.push_back(*window);
    }
    return windows;
  });
}

void DrawingState::remove_overlay(std::string_view source) {
  const auto reports = reports_.lock();
  if (const auto found = reports->find(source); found != reports->end()) reports->erase(found);
}

namespace {

template <class T>
bool store_changed(T& stored, T value) {
  if (stored == value) return false;
  stored = std::move(value);
  return true;
}

}  // namespace

bool DrawingState::set_overlay_content(const std::string& source, bool present) {
  return update_report(source, [&](OverlayReport& report) { return store_changed(report.has_content, present); });
}

bool DrawingState::overlay_content(std::string_view source) const {
  return read_report(source, [](const OverlayReport& report) { return report.has_content; });
}

std::vector<std::string> DrawingState::sources_showing_ink() const {
  std::vector<std::string> sources;
  for (const auto& [source, report] : *reports_.lock()) {
    if (report.has_content) sources.push_back(source);
  }
  return sources;  // The map keeps them sorted.
}

void DrawingState::clear_all_content() {
  for (auto& [source, report] : *reports_.lock()) report.has_content = false;
}

bool DrawingState::set_next_counter(const std::string& source, std::uint32_t n) {
  return update_report(source, [&](OverlayReport& report) { return store_changed(report.next_counter, n); });
}

std::uint32_t DrawingState::next_counter(std::string_view source) const {
  return read_report(source, [](const OverlayReport& report) { return report.next_counter; });
}

bool DrawingState::set_draw_orphans(const std::string& source, Orphans orphans) {
  return update_report(source, [&](OverlayReport& report) { return store_changed(report.orphans, orphans); });
}

Orphans DrawingState::draw_orphans(std::string_view source) const {
  return read_report(source, [](const OverlayReport& report) { return report.orphans; });
}

bool DrawingState::set_draw_availability(const std::string& source, bool can_undo, bool can_redo, bool is_empty) {
  return update_report(source, [&](OverlayReport& report) {
    const bool changed = report.can_undo != can_undo || report.can_redo != can_redo || report.is_empty != is_empty;
    report.can_undo = can_undo;
    report.can_redo = can_redo;
    report.is_empty = is_empty;
    return changed;
  });
}

bool DrawingState::draw_can_undo(std::string_view source) const {
  return read_report(source, [](const OverlayReport& report) { return report.can_undo; });
}

bool DrawingState::draw_can_redo(std::string_view source) const {
  return read_report(source, [](const OverlayReport& report) { return report.can_redo; });
}

bool DrawingState::draw_is_empty(std::string_view source) const {
  return read_report(source, [](const OverlayReport& report) { return report.is_empty; });
}

bool DrawingState::set_selection_style(const std::string& source, std::optional<json::Value> style) {
  return update_report(source,
                       [&](OverlayReport& report) { return store_changed(report.selection_style, std::move(style)); });
}

std::optional<json::Value> DrawingState::selection_style(std::string_view source) const {
  return read_report(source, [](const OverlayReport& report) { return report.selection_style; });
}

}  // namespace velnor::drawing
