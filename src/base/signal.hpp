#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/callouts.hpp"
#include "base/guarded.hpp"
#include "base/subscription.hpp"

namespace velnor {

/// Calls its listeners on the emitting thread, with no lock held. Any thread may connect or emit, and a subscription
/// may outlive the signal. Emitting inside a `NoCallouts` ends the program.
template <class... Args>
class Signal {
 public:
  using Listener = std::function<void(const Args&...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  Subscription connect(Listener listener) const {
    auto slot = std::make_shared<Slot>(std::move(listener));
    slots_->lock()->push_back(slot);
    return Subscription([slots = slots_, slot] {
      std::erase(*slots->lock(), slot);
      slot->gate.close();
    });
  }

  void emit(const Args&... args) const {
    check_may_call_out();
    for (const auto& slot : slots_->copy()) slot->gate.call([&] { slot->listener(args...); });
  }

  bool empty() const { return slots_->lock()->empty(); }

 private:
  struct Slot {
    explicit Slot(Listener function) : listener(std::move(function)) {}
    Listener listener;
    CallGate gate;
  };
  using Slots = Guarded<std::vector<std::shared_ptr<Slot>>>;

  std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

}  // namespace velnor
