#include "platform/linux/shell/chords.hpp"

#include <algorithm>
#include <span>

#include "base/text.hpp"

#include <X11/X.h>
#include <X11/keysym.h>

namespace velnor::platform {
namespace {

struct Named {
  std::string_view name;
  std::uint32_t value;
};

constexpr Named kModifiers[] = {
    {"shift", ShiftMask}, {"ctrl", ControlMask}, {"control", ControlMask}, {"alt", Mod1Mask},  {"option", Mod1Mask},
    {"super", Mod4Mask},  {"cmd", Mod4Mask},     {"command", Mod4Mask},    {"meta", Mod4Mask},
};

constexpr Named kKeys[] = {
    {"backquote", XK_grave},
    {"backslash", XK_backslash},
    {"bracketleft", XK_bracketleft},
    {"bracketright", XK_bracketright},
    {"comma", XK_comma},
    {"equal", XK_equal},
    {"minus", XK_minus},
    {"period", XK_period},
    {"quote", XK_apostrophe},
    {"semicolon", XK_semicolon},
    {"slash", XK_slash},
    {"backspace", XK_BackSpace},
    {"delete", XK_Delete},
    {"end", XK_End},
    {"enter", XK_Return},
    {"escape", XK_Escape},
    {"home", XK_Home},
    {"insert", XK_Insert},
    {"pagedown", XK_Page_Down},
    {"pageup", XK_Page_Up},
    {"pause", XK_Pause},
    {"printscreen", XK_Print},
    {"scrolllock", XK_Scroll_Lock},
    {"space", XK_space},
    {"tab", XK_Tab},
    {"arrowdown", XK_Down},
    {"arrowleft", XK_Left},
    {"arrowright", XK_Right},
    {"arrowup", XK_Up},
    {"numpadadd", XK_KP_Add},
    {"numpaddecimal", XK_KP_Decimal},
    {"numpaddivide", XK_KP_Divide},
    {"numpadenter", XK_KP_Enter},
    {"numpadmultiply", XK_KP_Multiply},
    {"numpadsubtract", XK_KP_Subtract},
};

std::optional<std::uint32_t> look_up(std::span<const Named> table, std::string_view name) {
  const auto found = std::ranges::find(table, name, &Named::name);
  return found != table.end() ? std::optional(found->value) : std::nullopt;
}

/// The keysym of a key such as "f5" in a row whose keysyms follow one another.
std::optional<std::uint32_t> numbered(std::string_view name, std::string_view prefix, std::uint32_t first,
                                      std::uint32_t last, std::uint32_t first_keysym) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const auto number = text::parse_number<std::uint32_t>(name.substr(prefix.size()));
  if (!number || *number < first || *number > last) return std::nullopt;
  return first_keysym + *number - first;
}

std::optional<std::uint32_t> keysym_of(std::string_view name) {
  if (name.size() == 4 && name.starts_with("key")) name.remove_prefix(3);
  // The keysym of a printable ASCII character is its code.
  if (name.size() == 1 && name[0] > ' ' && name[0] <= '~') return name[0];
  if (const auto key = numbered(name, "digit", 0, 9, XK_0)) return key;
  if (const auto key = numbered(name, "numpad", 0, 9, XK_KP_0)) return key;
  if (const auto key = numbered(name, "f", 1, 24, XK_F1)) return key;
  return look_up(kKeys, name);
}

std::optional<std::uint32_t> modifier_of(std::string_view name, PrimaryModifier primary) {
  if (name != "cmdorctrl" && name != "commandorcontrol") return look_up(kModifiers, name);
  return primary == PrimaryModifier::super ? Mod4Mask : ControlMask;
}

}  // namespace

Result<HotKey> parse_chord(std::string_view chord, PrimaryModifier primary) {
  const std::string lower = text::to_lower_ascii(chord);
  const std::vector<std::string_view> parts = text::split(lower, '+');
  HotKey hot_key;
  for (const std::string_view part : std::span(parts).first(parts.size() - 1)) {
    const auto modifier = modifier_of(text::trim(part), primary);
    if (!modifier) return fail("\"{}\" is not a modifier", part);
    hot_key.modifiers |= *modifier;
  }
  const auto key = keysym_of(text::trim(parts.back()));
  if (!key) return fail("\"{}\" is not a key", parts.back());
  hot_key.key = *key;
  return hot_key;
}

Result<HotKey> parse_hot_key(std::string_view chord) { return parse_chord(chord, PrimaryModifier::super); }

}  // namespace velnor::platform
