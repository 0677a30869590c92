#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "base/rect.hpp"

namespace velnor::recording {

/// What a recording is to show: a source, and a part of it in fractions of its picture.
struct Target {
  std::string source_id;
  std::optional<Rect> region;
  JSON_FIELDS(source_id, (region, or_null))

  bool operator==(const Target&) const = default;
};

/// A recording that starts after a countdown of three ticks. Each arming gets a new generation, so that a tick of an
/// earlier countdown that is still on its way changes nothing. Any thread may call.
class ArmedRecording {
 public:
  static constexpr std::uint32_t kTicks = 3;

  struct Stale {};
  struct Counting {
    std::uint32_t left = 0;
  };
  struct Due {
    Target target;
    bool open_player = false;
  };
  using Tick = std::variant<Stale, Counting, Due>;

  /// Replaces what was armed. Gives the new generation.
  std::uint64_t arm(std::string source_id, std::optional<Rect> region, bool open_player);
  Tick tick(std::uint64_t generation);
  /// Whether something was armed.
  bool cancel();

  std::optional<Target> target() const;
  std::optional<std::uint32_t> countdown() const;

 private:
  struct Armed {
    Target target;
    bool open_player = false;
    std::uint32_t ticks_left = 0;
  };
  struct State {
    std::optional<Armed> armed;
    std::uint64_t generation = 0;
  };
  Guarded<State> state_;
};

}  // namespace velnor::recording
