#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/input.hpp"

#include "platform/linux/x11/connection.hpp"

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

 private:
  std::unordered_map<KeySym, Stroke> strokes_;
  std::vector<KeyCode> spare_codes_;
  bool caps_locked_ = false;
};

}  // namespace velnor::platform::x11
