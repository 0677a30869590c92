#pragma once

#include <unordered_map>

#include "ax/attach/targets.hpp"

/// The rules by which `Attach::poses` reads where targets are.
namespace velnor::ax::attach {

/// The windows on screen, front to back, found by their source.
class Screen {
 public:
  explicit Screen(std::vector<platform::WindowInfo> windows);

  /// Nothing for an id that is no window's source, or a window that isn't listed.
  std::optional<std::size_t> index_of(std::string_view id) const;
  const std::vector<platform::WindowInfo>& windows() const { return windows_; }

 private:
  std::vector<platform::WindowInfo> windows_;
  std::unordered_map<platform::WindowNumber, std::size_t> index_;
};

/// At most this many windows in front of a target's window are cut out of its clip.
inline constexpr std::size_t kMaxOccluders = 24;

/// What the other applications' windows in front leave visible of the window at `index`. Nothing when none of them
/// overlaps it; empty when they hide all of it.
std::optional<std::vector<Rect>> clip_in_front(const Screen& screen, std::size_t index, int own_pid);

/// Whether the window only moved: by half a point or more, and without changing its size.
bool moved_only(const Rect& before, const Rect& now);

}  // namespace velnor::ax::attach
