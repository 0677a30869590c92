#include "platform/linux/x11/input/keyboard.hpp"

#include <algorithm>
#include <thread>

#include "platform/linux/x11/input/focus_ping.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velnor::platform::x11 {
namespace {

/// A stop request is noticed between batches.
constexpr std::size_t kMaxBatch = 256;
/// For an application that can't tell when it has read its keys.
constexpr Duration kBlindPause = 150ms;

}  // namespace

HeldChord::HeldChord(Connection& connection, const Layout& layout, Chord chord) : connection_(connection) {
  const std::pair<bool, KeySym> modifiers[] = {
      {chord.control || chord.command, XK_Control_L}, {chord.shift, XK_Shift_L}, {chord.option, XK_Alt_L}};
  for (const auto& [wanted, symbol] : modifiers) {
    const auto stroke = wanted ? layout.find(symbol) : std::nullopt;
    if (!stroke) continue;
    XTestFakeKeyEvent(connection_.display(), stroke->code, True, CurrentTime);
    pressed_.push_back(stroke->code);
  }
}

HeldChord::~HeldChord() {
  for (; !pressed_.empty(); pressed_.pop_back()) {
    XTestFakeKeyEvent(connection_.display(), pressed_.back(), False, CurrentTime);
  }
}

Typist::Typist(Connection& connection, Layout layout) : connection_(connection), layout_(std::move(layout)) {
  if (layout_.caps_locked()) XkbLockModifiers(connection_.display(), XkbUseCoreKbd, LockMask, 0);
}

Typist::~Typist() {
  if (borrowed_) layout_.lend_spare_keys({});
  if (layout_.caps_locked()) XkbLockModifiers(connection_.display(), XkbUseCoreKbd, LockMask, LockMask);
  connection_.sync();
}

Result<> Typist::type(std::span<const KeySym> symbols, Chord chord, const std::stop_token& stop) {
  while (!symbols.empty() && !stop.stop_requested()) {
    const std::vector<Stroke> strokes = plan(symbols.first(std::min(symbols.size(), kMaxBatch)));
    if (strokes.empty()) return fail("the layout lacks a character, and has no spare key for it");
    {
      const HeldChord held(connection_, layout_, chord);
      for (const Stroke stroke : strokes) click(stroke, chord.shift);
    }
    connection_.sync();
    // An application looks a key up when it gets round to the event. Until then, the key must keep its meaning.
    if (borrowed_ && !await_focused_application(connection_)) std::this_thread::sleep_for(kBlindPause);
    symbols = symbols.subspan(strokes.size());
  }
  return {};
}

std::vector<Stroke> Typist::plan(std::span<const KeySym> symbols) {
  std::vector<Stroke> strokes;
  std::vector<KeySym> lacking;
  for (const KeySym symbol : symbols) {
    if (const auto stroke = layout_.find(symbol)) {
      strokes.push_back(*stroke);
      continue;
    }
    const std::size_t spare = std::ranges::find(lacking, symbol) - lacking.begin();
    if (spare == layout_.spare_codes().size()) break;
    if (spare == lacking.size()) lacking.push_back(symbol);
    strokes.push_back({layout_.spare_codes()[spare]});
  }
  if (!lacking.empty()) {
    layout_.lend_spare_keys(lacking);
    borrowed_ = true;
    // Browsers learn of the new map on another connection than the one that brings their keys.
    await_focused_application(connection_);
  }
  return strokes;
}

void Typist::click(Stroke stroke, bool shift_is_down) {
  const HeldChord shift(connection_, layout_, {.shift = stroke.shifted && !shift_is_down});
  XTestFakeKeyEvent(connection_.display(), stroke.code, True, CurrentTime);
  XTestFakeKeyEvent(connection_.display(), stroke.code, False, CurrentTime);
}

}  // namespace velnor::platform::x11
