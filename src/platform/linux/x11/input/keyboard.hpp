#pragma once

#include <span>
#include <stop_token>

#include "platform/linux/x11/input/layout.hpp"

namespace velnor::platform::x11 {

/// Holds a chord's modifiers down while it lives. Control stands in for Command.
class HeldChord {
 public:
  HeldChord(Connection& connection, const Layout& layout, Chord chord);
  HeldChord(const HeldChord&) = delete;
  ~HeldChord();

 private:
  Connection& connection_;
  std::vector<KeyCode> pressed_;
};

/// Types symbols, and leaves the keyboard as it found it. A symbol that the layout lacks borrows a spare key; as
/// those belong to the whole server, only one typist may exist at a time.
class Typist {
 public:
  Typist(Connection& connection, Layout layout);
  Typist(const Typist&) = delete;
  ~Typist();

  Result<> type(std::span<const KeySym> symbols, Chord chord, const std::stop_token& stop);

 private:
  /// Finds keys for as many of the first symbols as can have one at the same time.
  std::vector<Stroke> plan(std::span<const KeySym> symbols);
  void click(Stroke stroke, bool shift_is_down);

  Connection& connection_;
  Layout layout_;
  bool borrowed_ = false;
};

}  // namespace velnor::platform::x11
