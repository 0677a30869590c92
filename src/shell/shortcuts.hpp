#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "hub/hub.hpp"
#include "platform/hot_keys.hpp"

namespace velnor::shell {

struct Binding {
  std::string_view action;
  /// As the keymap spells it.
  std::string chord;

  bool operator==(const Binding&) const = default;
};

using Bindings = std::map<platform::HotKey, Binding>;

/// What a keymap (action to a list of chords) binds. An action for which it names no chord keeps its default, and a
/// chord of two actions belongs to the later one. A chord that doesn't parse is logged and skipped.
Bindings bindings_of(const json::Value& keymap);

/// Keeps the operator's shortcuts registered, and turns them into the event "shortcut:action".
class Shortcuts {
 public:
  static Result<std::unique_ptr<Shortcuts>> open(hub::Hub hub);

  /// Follows the stored keymap. A combination that can't be had is logged and skipped. Main thread.
  void sync_global();

 private:
  explicit Shortcuts(hub::Hub hub) : hub_(std::move(hub)) {}
  void on_shortcut(platform::HotKey hot_key, bool pressed) const;

  hub::Hub hub_;
  Guarded<Bindings> bindings_;
  std::unique_ptr<platform::HotKeys> hot_keys_;
};

}  // namespace velnor::shell
