#include "recording/armed.hpp"

namespace velnor::recording {

std::uint64_t ArmedRecording::arm(std::string source_id, std::optional<Rect> region, bool open_player) {
  const auto state = state_.lock();
  state->armed = Armed{{std::move(source_id), region}, open_player, kTicks};
  return ++state->generation;
}

ArmedRecording::Tick ArmedRecording::tick(std::uint64_t generation) {
  const auto state = state_.lock();
  if (!state->armed || generation != state->generation) return Stale{};
  if (state->armed->ticks_left > 1) return Counting{--state->armed->ticks_left};
  Due due{std::move(state->armed->target), state->armed->open_player};
  state->armed.reset();
  return due;
}

bool ArmedRecording::cancel() {
  const auto state = state_.lock();
  return std::exchange(state->armed, std::nullopt).has_value();
}

std::optional<Target> ArmedRecording::target() const {
  const auto state = state_.lock();
  if (!state->armed) return std::nullopt;
  return state->armed->target;
}

std::optional<std::uint32_t> ArmedRecording::countdown() const {
  const auto state = state_.lock();
  if (!state->armed) return std::nullopt;
  return state->armed->ticks_left;
}

}  // namespace velnor::recording
