#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/guarded.hpp"
#include "shell/hud_panels.hpp"

/// Links of the form velnor://capture/<id>, which open a capture in the captures panel.
namespace velnor::shell::deeplink {

inline constexpr std::string_view kScheme = "velnor://";

/// The capture id of an accepted link. Read byte for byte: no case folding and no unescaping; trailing slashes go.
std::optional<std::string> parse(std::string_view url);

/// Hands each link to the captures panel, or holds the last one until the panel asks.
class DeepLinks {
 public:
  DeepLinks(platform::Shell* shell, const hud::Panels& panels) : shell_(shell), panels_(panels) {}

  /// Main thread.
  void handle(std::string_view url);
  /// The link held for the panel, once.
  std::optional<std::string> take_pending() { return pending_.exchange(std::nullopt); }

 private:
  platform::Shell* shell_;
  const hud::Panels& panels_;
  Guarded<std::optional<std::string>> pending_;
};

}  // namespace velnor::shell::deeplink
