#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"
#include "platform/windows.hpp"

namespace velnor::drawing {

/// How the operator draws on this computer. The byte is what every reader compares: 2 and above is "armed", 3 and 4
/// take the pointer in the overlays.
enum class Posture : std::uint8_t { off = 0, off_with_ink = 1, armed = 2, drawing = 3, text_editing = 4 };

constexpr bool is_armed(Posture posture) { return posture >= Posture::armed; }
constexpr bool is_editable(Posture posture) { return posture == Posture::drawing || posture == Posture::text_editing; }

inline constexpr std::string_view kNoTool = "none";

/// "os" is the system's own pointer; the other two are drawn by the host.
enum class PointerKind { os, laser, arrowhead };
ENUM_NAMES(PointerKind, "os", "laser", "arrowhead")
/// Exactly "laser" and "arrowhead" are drawn pointers; anything else is the system's.
PointerKind pointer_kind_of(std::string_view text);

struct Arming {
  Posture posture = Posture::off;
  std::string tool = std::string(kNoTool);

  bool operator==(const Arming&) const = default;
};

/// The transitions of the arming state. Each returns whether anything changed.
bool pick_tool(Arming& arming, std::string_view tool);
void set_text_editing(Arming& arming, bool on);
bool stand_down(Arming& arming);
/// A drawn pointer leaves the palette armed, without a tool.
void arm_for_pointer(Arming& arming);

struct Orphans {
  std::uint32_t count = 0;
  bool shown = false;
  std::uint32_t covered = 0;

  bool operator==(const Orphans&) const = default;
};

/// What the host knows of one source's overlay: its windows, and what its page last said of itself.
struct OverlayReport {
  std::optional<platform::WindowNumber> overlay_window;
  std::optional<platform::WindowNumber> pointer_window;
  std::optional<json::Value> selection_style;
  std::uint32_t next_counter = 1;
  Orphans orphans;
  bool has_content = false;
  bool can_undo = false;
  bool can_redo = false;
  bool is_empty = true;
};

/// The operator's drawing posture and tool, the pointer kind, the display that host drawing is on, and each overlay's
/// report. Each of the four has its own lock, and no method holds two. The setters say whether anything changed; they
/// never announce it, which their callers do. Any thread.
class DrawingState {
 public:
  Posture posture() const { return arming_.lock()->posture; }
  std::string tool() const { return arming_.lock()->tool; }
  Arming arming() const { return arming_.copy(); }

  void start_session();
  /// Off, or off with ink when `ink_remains`, which the caller asks of the draw logs first.
  void end_session(bool ink_remains);
  /// Back to the system pointer, off even with ink left.
  void dismiss_palette();
  bool stand_down();
  bool pick_tool(std::string_view tool);
  void set_text_editing(bool on);

  PointerKind pointer_kind() const { return pointer_kind_.copy(); }
  bool set_pointer_kind(std::string_view kind);

  std::optional<std::string> active_display() const { return active_display_.copy(); }
  bool set_active_display(std::optional<std::string> display);

  void set_overlay_window_id(const std::string& source, std::optional<platform::WindowNumber> window);
  void set_pointer_window_id(const std::string& source, std::optional<platform::WindowNumber> window);
  std::optional<platform::WindowNumber> pointer_window_id_for(std::string_view source) const;
  /// The host's own windows over the source, which no picture of it may show: its overlay, then its pointer.
  std::vector<platform::WindowNumber> excluded_window_ids_for(std::string_view source) const;
  /// The source's overlay window has closed.
  void remove_overlay(std::string_view source);

  bool set_overlay_content(const std::string& source, bool present);
  /// Whether the source's page last said that it shows something.
  bool overlay_content(std::string_view source) const;
  /// Sorted.
  std::vector<std::string> sources_showing_ink() const;
  /// Every overlay was emptied.
  void clear_all_content();

  bool set_next_counter(const std::string& source, std::uint32_t n);
  std::uint32_t next_counter(std::string_view source) const;
  bool set_draw_orphans(const std::string& source, Orphans orphans);
  Orphans draw_orphans(std::string_view source) const;
  bool set_draw_availability(const std::string& source, bool can_undo, bool can_redo, bool is_empty);
  bool draw_can_undo(std::string_view source) const;
  bool draw_can_redo(std::string_view source) const;
  bool draw_is_empty(std::string_view source) const;
  bool set_selection_style(const std::string& source, std::optional<json::Value> style);
  std::optional<json::Value> selection_style(std::string_view source) const;

  /// Whether the capture window shows an item, which the controls and the drawing mirrors tell.
  bool capture_editor_open() const { return capture_editor_open_.load(std::memory_order_acquire); }
  void set_capture_editor_open(bool open) { capture_editor_open_.store(open, std::memory_order_release); }

 private:
  using Reports = std::map<std::string, OverlayReport, std::less<>>;

  /// Applies `change` to the source's report, made with the defaults when there is none.
  template <class F>
  auto update_report(const std::string& source, F change) {
    const auto reports = reports_.lock();
    return change((*reports)[source]);
  }
  template <class F>
  auto read_report(std::string_view source, F read) const {
    const auto reports = reports_.lock();
    const auto found = reports->find(source);
    return read(found == reports->end() ? OverlayReport{} : found->second);
  }

  Guarded<Arming> arming_;
  Guarded<PointerKind> pointer_kind_{PointerKind::os};
  Guarded<std::optional<std::string>> active_display_;
  Guarded<Reports> reports_;
  std::atomic<bool> capture_editor_open_ = false;
};

}  // namespace velnor::drawing
