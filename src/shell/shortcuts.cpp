#include "shell/shortcuts.hpp"

#include "base/logging.hpp"
#include "base/text.hpp"
#include "hub/events.hpp"
#include "hub/settings/settings.hpp"

namespace velnor::shell {
namespace {

constexpr logging::Logger kLog{"velnor::shortcuts"};

struct Action {
  std::string_view name;
  std::string_view default_chord;
};

constexpr Action kActions[] = {
    {"mode.draw", "CmdOrCtrl+Shift+D"},
    {"mode.screenshot", "CmdOrCtrl+Shift+S"},
    {"mode.record", "CmdOrCtrl+Shift+R"},
    {"mode.off", "CmdOrCtrl+Shift+O"},
    {"capture.screenshot", "PrintScreen"},
    {"capture.timelapse", "CmdOrCtrl+Shift+T"},
    {"canvas.new", ""},
};

struct ActionEvent {
  std::string_view action;
  std::string_view phase;
  JSON_FIELDS(action, phase)
};

std::vector<std::string> chords_of(const Action& action, const json::Value& keymap) {
  std::vector<std::string> chords;
  if (const auto* entry = keymap[action.name].get_if<json::Array>()) {
    for (const json::Value& element : *entry) {
      if (const auto* chord = element.get_if<std::string>()) chords.push_back(*chord);
    }
  }
  if (chords.empty() && !action.default_chord.empty()) chords.emplace_back(action.default_chord);
  return chords;
}

}  // namespace

Bindings bindings_of(const json::Value& keymap) {
  Bindings bindings;
  for (const Action& action : kActions) {
    for (const std::string& chord : chords_of(action, keymap)) {
      if (const auto hot_key = platform::parse_hot_key(chord)) {
        bindings[*hot_key] = {action.name, chord};
      } else {
        kLog.warn("skipping unparseable global shortcut {}: {}", text::quoted(chord), hot_key.error());
      }
    }
  }
  return bindings;
}

Result<std::unique_ptr<Shortcuts>> Shortcuts::open(hub::Hub hub) {
  std::unique_ptr<Shortcuts> shortcuts(new Shortcuts(std::move(hub)));
  shortcuts->hot_keys_ = TRY(platform::open_hot_keys(std::bind_front(&Shortcuts::on_shortcut, shortcuts.get())));
  shortcuts->sync_global();
  return shortcuts;
}

void Shortcuts::sync_global() {
  const Bindings wanted = bindings_of(hub_.settings().shortcuts());
  if (bindings_.exchange(wanted) == wanted) return;
  hot_keys_->clear();
  for (const auto& [hot_key, binding] : wanted) {
    if (const auto added = hot_keys_->add(hot_key); !added) {
      kLog.warn("failed to register global shortcut {}: {}", text::quoted(binding.chord), added.error());
    }
  }
}

void Shortcuts::on_shortcut(platform::HotKey hot_key, bool pressed) const {
  const Bindings bindings = bindings_.copy();
  const auto found = bindings.find(hot_key);
  if (found == bindings.end()) return;
  hub_.events().emit("shortcut:action", ActionEvent{found->second.action, pressed ? "down" : "up"});
}

}  // namespace velnor::shell
