#pragma once

#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/input.hpp"

#include "platform/linux/x11/connection.hpp"

#include <X11/XKBlib.h>

namespace velnor::platform::x11 {

/// `NoSymbol` for a control character that no key stands for.
KeySym keysym_of(Key key);

struct Stroke {
  KeyCode code = 0;
  bool shifted = false;
};

/// What a keyboard's keys give at one moment, with Caps Lock off.
class Layout {
 public:
  /// XTest's keyboard has a map of its own, which need not be the one that the operator types with.
  static Result<Layout> read(Connection& connection, int device);

  std::optional<Stroke> find(KeySym symbol) const;
  /// The keys that mean nothing.
  const std::vector<KeyCode>& spare_codes() const { return spare_codes_; }
  bool caps_locked() const { return caps_locked_; }

  /// Gives the first spare keys these symbols, and the others none, on this keyboard alone. It is a single change,
  /// as every application and the window manager read the whole map again after each.
  void lend_spare_keys(std::span<const KeySym> symbols);

 private:
  static void free_map(XkbDescPtr map);

  XPtr<XkbDescRec, free_map> map_;
  std::unordered_map<KeySym, Stroke> strokes_;
  std::vector<KeyCode> spare_codes_;
  bool caps_locked_ = false;
};

}  // namespace velnor::platform::x11
