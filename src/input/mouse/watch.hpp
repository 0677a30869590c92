#pragma once

#include <string>
#include <vector>

#include "base/broadcast.hpp"
#include "platform/input.hpp"

namespace velnor::input {

/// The names of the modifiers that are down, always in the order cmd, shift, alt, ctrl, fn, caps.
std::vector<std::string> mods_of(const platform::ModifierFlags& flags);

/// The host's clicks and wheel turns as they happen. The system is tapped only while somebody subscribes. Safe on any
/// thread; it must outlive its subscriptions.
class MouseWatch {
 public:
  using Feed = Broadcast<platform::MouseEvent>;

  struct MouseSubscription {
    Feed::Receiver events;
    std::shared_ptr<const Subscription> tap;
  };

  explicit MouseWatch(platform::InputDevices& devices) : devices_(devices) {}

  /// `wake` runs on the tap's thread after each event. When the tap can't start, no events come until a later
  /// subscriber has better luck.
  MouseSubscription subscribe(std::function<void()> wake = [] {});

 private:
  platform::InputDevices& devices_;
  Feed feed_{256};
  Guarded<std::weak_ptr<Subscription>> tap_;
};

}  // namespace velnor::input
