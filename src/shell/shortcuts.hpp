#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "hub/hub.hpp"
#include "platform/hot_keys.hpp"

namespace velnor::shell {

struct Binding {
  std::string action;
  /// As the keymap or the drawing palette spells it.
  std::string chord;
  /// Fires only while the operator draws with a tool.
  bool drawing_only = false;

  bool operator==(const Binding&) const = default;
};

using Bindings = std::map<platform::HotKey, Binding>;

/// A shortcut of the drawing palette, as its page sends it: {"chord", "action"}, or [chord, action].
struct ShortcutBinding {
  std::string chord;
  std::string action;
  JSON_FIELDS(chord, action)
  static constexpr json::RecordReading json_reading{"struct ShortcutBinding"};
};

/// What a keymap (action to a list of chords) binds. An action for which it names no chord keeps its default, and a
/// chord of two actions belongs to the later one. A chord that doesn't parse is logged and skipped. The drawing-only
/// shortcuts, when given, take only the hot keys that are still free.
Bindings bindings_of(const json::Value& keymap, std::span<const ShortcutBinding> drawing_only = {});

/// Keeps the operator's shortcuts registered, and turns them into the event "shortcut:action".
class Shortcuts {
 public:
  static Result<std::unique_ptr<Shortcuts>> open(hub::Hub hub);

  /// Follows the stored keymap and, while they are live, the drawing-only shortcuts. A combination that can't be had is
  /// logged and skipped. Main thread.
  void sync_global();
  /// Replaces the drawing-only shortcuts; a chord that doesn't parse is logged and left out. Main thread.
  void set_drawing_bindings(std::vector<ShortcutBinding> bindings);
  /// Once, when drawing has started: whether drawing-only shortcuts are live now. Until then they never are.
  void set_drawing_live(std::function<bool()> live) { drawing_live_ = std::move(live); }
  /// Once, at start-up: whether the crop overlay is open, which keeps drawing-only shortcuts off.
  void set_crop_open(std::function<bool()> open) { crop_open_ = std::move(open); }
  /// Whether a text field of one of the host's windows has the keyboard. The drawing-only shortcuts, single keys most
  /// of them, are not live meanwhile, so that their keys reach the field. Main thread.
  void set_typing(bool typing);
  /// Once, at start-up: acts on a shortcut as it goes down, before the event announces it. On the hot keys' thread.
  void set_on_press(std::function<void(std::string_view action)> on_press) { on_press_ = std::move(on_press); }

 private:
  explicit Shortcuts(hub::Hub hub) : hub_(std::move(hub)) {}
  void on_shortcut(platform::HotKey hot_key, bool pressed) const;
  bool drawing_live() const {
    return drawing_live_ && drawing_live_() && !(crop_open_ && crop_open_()) && !typing_.load();
  }

  hub::Hub hub_;
  Guarded<Bindings> bindings_;
  /// Only chords that parse.
  Guarded<std::vector<ShortcutBinding>> drawing_bindings_;
  std::function<bool()> drawing_live_;
  std::function<bool()> crop_open_;
  std::atomic<bool> typing_ = false;
  std::function<void(std::string_view action)> on_press_;
  std::unique_ptr<platform::HotKeys> hot_keys_;
};

}  // namespace velnor::shell
