#include "input/inject/keys.hpp"

#include "ax/text.hpp"
#include "base/text.hpp"
#include "capture/source_id.hpp"
#include "input/inject/log.hpp"

namespace velnor::input {
namespace {

using enum platform::NamedKey;

constexpr std::pair<std::string_view, platform::NamedKey> kNamedKeys[] = {
    {"Backspace", backspace},
    {"Tab", tab},
    {"Enter", enter},
    {"Escape", escape},
    {"Esc", escape},
    {"Delete", forward_delete},
    {"Del", forward_delete},
    {"Home", home},
    {"End", end},
    {"PageUp", page_up},
    {"PageDown", page_down},
    {"ArrowUp", up},
    {"Up", up},
    {"ArrowDown", down},
    {"Down", down},
    {"ArrowLeft", left},
    {"Left", left},
    {"ArrowRight", right},
    {"Right", right},
    {"Space", space},
    {"Spacebar", space},
    {" ", space},
    {"F1", f1},
    {"F2", f2},
    {"F3", f3},
    {"F4", f4},
    {"F5", f5},
    {"F6", f6},
    {"F7", f7},
    {"F8", f8},
    {"F9", f9},
    {"F10", f10},
    {"F11", f11},
    {"F12", f12},
};

}  // namespace

std::optional<platform::Key> parse_key(std::string_view name) {
  for (const auto& [known, key] : kNamedKeys) {
    if (known == name) return key;
  }
  if (text::count_chars(name) == 1) return text::decode(name).front();
  return std::nullopt;
}

void Keyboard::key(const protocol::client::Key& key, const std::optional<std::string>& source) {
  if (is_background_window(source)) return background_key(key, *source);
  global_key(key);
}

void Keyboard::text(std::string_view text, const std::optional<std::string>& source, std::stop_token stop) {
  if (text.empty()) return;
  if (is_background_window(source)) {
    ax::insert_text(desktop_, *source, text);
  } else if (auto* const keyboard = devices_.input()) {
    delivered(keyboard->type_text(text::decode(text), std::move(stop)), "text inject");
  }
}

/// A window that is gone counts, and so does one behind another of its own application: what was meant for it must not
/// be typed into a window that may not be shared.
bool Keyboard::is_background_window(const std::optional<std::string>& source) const {
  if (!source || !capture::is_window_source(*source)) return false;
  const auto window = capture::window_number(*source);
  return !window || window != desktop_.geometry.windows().active();
}

void Keyboard::background_key(const protocol::client::Key& key, std::string_view source) {
  if (key.ctrl || key.meta) {
    kLog.debug("dropping chord {} for backgrounded window {} (AX can't express shortcuts)", text::quoted(key.key),
               source);
  } else if (key.key == "Backspace") {
    ax::delete_backward(desktop_, source);
  } else if (text::count_chars(key.key) == 1) {
    ax::insert_text(desktop_, source, key.key);
  } else {
    kLog.debug("dropping key {} for backgrounded window {} (no AX text mapping)", text::quoted(key.key), source);
  }
}

void Keyboard::global_key(const protocol::client::Key& key) {
  const auto parsed = parse_key(key.key);
  if (!parsed) return kLog.debug("unmapped key {}; dropping", text::quoted(key.key));
  const platform::Chord chord{.control = key.ctrl, .shift = key.shift, .option = key.alt, .command = key.meta};
  if (auto* const keyboard = devices_.input()) delivered(keyboard->click_key(*parsed, chord), "key inject");
}

}  // namespace velnor::input
