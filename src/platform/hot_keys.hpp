#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "base/result.hpp"

namespace velnor::platform {

/// A key with its modifiers, in the platform's own numbers.
struct HotKey {
  std::uint32_t modifiers = 0;
  std::uint32_t key = 0;

  auto operator<=>(const HotKey&) const = default;
};

/// Reads modifiers and one key joined by "+", in any letter case: "CmdOrCtrl+Shift+D". Keys go by their names on the
/// web ("ArrowUp", "F5", "Minus"); letters, digits and punctuation also stand for themselves. "CmdOrCtrl" is Super,
/// which leaves the Control chords to the applications.
Result<HotKey> parse_hot_key(std::string_view chord);

/// Key combinations that reach this program whichever application has the keyboard. Safe on any thread.
class HotKeys {
 public:
  /// Runs on the facility's own thread: once for a press, however long it lasts, and once for the release.
  using Handler = std::function<void(HotKey, bool pressed)>;

  virtual ~HotKeys() = default;

  /// Fails when the keyboard has no such key, or another program has taken the combination.
  virtual Result<> add(HotKey hot_key) = 0;
  virtual void clear() = 0;
};

Result<std::unique_ptr<HotKeys>> open_hot_keys(HotKeys::Handler handler);

}  // namespace velnor::platform
