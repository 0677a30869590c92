#include "platform/linux/x11/input/layout.hpp"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

#include "base/utility.hpp"

#include <X11/keysym.h>

namespace velnor::platform::x11 {
namespace {

constexpr KeySym kUnicodeSymbols = 0x1000000;
/// Toolkits take keycode 8 for "no key".
constexpr int kFirstCode = 9;

constexpr auto kNamedSymbols = std::to_array<KeySym>({
    XK_BackSpace, XK_Tab,  XK_Return, XK_Escape, XK_Delete, XK_Home, XK_End, XK_Page_Up, XK_Page_Down,
    XK_Up,        XK_Down, XK_Left,   XK_Right,  XK_space,  XK_F1,   XK_F2,  XK_F3,      XK_F4,
    XK_F5,        XK_F6,   XK_F7,     XK_F8,     XK_F9,     XK_F10,  XK_F11, XK_F12,
});
static_assert(kNamedSymbols.size() == static_cast<std::size_t>(NamedKey::f12) + 1);

KeySym character_symbol(char32_t character) {
  if (character == U'\n' || character == U'\r') return XK_Return;
  if (character == U'\t') return XK_Tab;
  if (character < 0x20 || (character >= 0x7f && character < 0xa0)) return NoSymbol;
  return character < 0x100 ? character : kUnicodeSymbols | character;
}

/// Layouts name Cyrillic, Greek and other letters by symbols older than Unicode.
KeySym canonical(KeySym symbol) {
  const bool legacy_letter = symbol >= 0x100 && symbol <= XK_EuroSign;
  return legacy_letter ? character_symbol(xkb_keysym_to_utf32(symbol)) : symbol;
}

}  // namespace

KeySym keysym_of(Key key) {
  return std::visit(Overloaded{[](NamedKey named) { return kNamedSymbols[static_cast<std::size_t>(named)]; },
                               [](char32_t character) { return character_symbol(character); }},
                    key);
}

Result<Layout> Layout::read(Connection& connection, int device) {
  Layout layout;
  XkbDescRec* const map = XkbGetMap(connection.display(), XkbAllClientInfoMask, device);
  layout.map_.reset(map);
  XkbStateRec state{};
  if (!map || XkbGetState(connection.display(), XkbUseCoreKbd, &state) != Success) {
    return fail("the keyboard's layout can't be read");
  }

  layout.caps_locked_ = (state.locked_mods & LockMask) != 0;
  const unsigned plain = XkbBuildCoreState(state.locked_mods & ~LockMask, state.group);
  // The lowest keycode wins: the higher ones are keys that few keyboards have.
  for (int code = std::max<int>(map->min_key_code, kFirstCode); code <= map->max_key_code; ++code) {
    if (XkbKeyNumGroups(map, code) == 0 && map->map->modmap[code] == 0) layout.spare_codes_.push_back(code);
    for (const bool shifted : {false, true}) {
      KeySym symbol = NoSymbol;
      if (XkbTranslateKeyCode(map, code, shifted ? plain | ShiftMask : plain, nullptr, &symbol)) {
        layout.strokes_.try_emplace(canonical(symbol), Stroke{static_cast<KeyCode>(code), shifted});
      }
    }
  }
  return layout;
}

std::optional<Stroke> Layout::find(KeySym symbol) const {
  const auto found = strokes_.find(symbol);
  return found == strokes_.end() ? std::nullopt : std::optional(found->second);
}

void Layout::lend_spare_keys(std::span<const KeySym> symbols) {
  for (std::size_t i = 0; i < spare_codes_.size(); ++i) {
    const bool lent = i < symbols.size();
    if (lent) *XkbResizeKeySyms(map_.get(), spare_codes_[i], 1) = symbols[i];
    XkbSymMapRec& key = map_->map->key_sym_map[spare_codes_[i]];
    key.kt_index[0] = XkbOneLevelIndex;
    key.group_info = key.width = lent ? 1 : 0;
  }
  XkbMapChangesRec changes{.changed = XkbKeySymsMask,
                           .first_key_sym = spare_codes_.front(),
                           .num_key_syms = static_cast<unsigned char>(spare_codes_.back() - spare_codes_.front() + 1)};
  XkbChangeMap(map_->dpy, map_.get(), &changes);
}

void Layout::free_map(XkbDescPtr map) { XkbFreeKeyboard(map, 0, True); }

}  // namespace velnor::platform::x11
