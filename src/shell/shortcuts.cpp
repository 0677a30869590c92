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

Bindings bindings_of(const json::Value& keymap, std::span<const ShortcutBinding> drawing_only) {
  Bindings bindings;
  for (const Action& action : kActions) {
    for (const std::string& chord : chords_of(action, keymap)) {
      if (const auto hot_key = platform::parse_hot_key(chord)) {
        bindings[*hot_key] = {std::string(action.name), chord};
      } else {
        kLog.warn("skipping unparseable global shortcut {}: {}", text::quoted(chord), hot_key.error());
      }
    }
  }
  // The operator's own and the default shortcuts win.
  for (const ShortcutBinding& binding : drawing_only) {
    if (const auto hot_key = platform::parse_hot_key(binding.chord)) {
      bindings.try_emplace(*hot_key, binding.action, binding.chord, true);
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
  const std::vector<ShortcutBinding> drawing_only =
      drawing_live() ? drawing_bindings_.copy() : std::vector<ShortcutBinding>{};
  const Bindings wanted = bindings_of(hub_.settings().shortcuts(), drawing_only);
  if (bindings_.exchange(wanted) == wanted) return;
  hot_keys_->clear();
  for (const auto& [hot_key, binding] : wanted) {
    if (const auto added = hot_keys_->add(hot_key); !added) {
      kLog.warn("failed to register global shortcut {}: {}", text::quoted(binding.chord), added.error());
    }
  }
}

void Shortcuts::set_drawing_bindings(std::vector<ShortcutBinding> bindings) {
  std::erase_if(bindings, [](const ShortcutBinding& binding) {
    const auto hot_key = platform::parse_hot_key(binding.chord);
    if (!hot_key)
      kLog.warn("skipping unparseable drawing shortcut {}: {}", text::quoted(binding.chord), hot_key.error());
    return !hot_key;
  });
  drawing_bindings_.exchange(std::move(bindings));
  sync_global();
}

void Shortcuts::set_typing(bool typing) {
  typing_ = typing;
  sync_global();
}

void Shortcuts::on_shortcut(platform::HotKey hot_key, bool pressed) const {
  const Bindings bindings = bindings_.copy();
  const auto found = bindings.find(hot_key);
  if (found == bindings.end()) return;
  // The posture may have moved on since the set was registered.
  if (found->second.drawing_only && !drawing_live()) return;
  if (pressed && on_press_) on_press_(found->second.action);
  hub_.events().emit("shortcut:action", ActionEvent{found->second.action, pressed ? "down" : "up"});
}

}  // namespace velnor::shell
