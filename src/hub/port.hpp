#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "base/guarded.hpp"
#include "base/subscription.hpp"

namespace velnor::hub {

/// Where an object that is built after the hub, and ends before it, plugs in an interface that the hub calls.
template <class Interface>
class Port {
 public:
  /// Replaces an earlier target. `target` is called on any thread, with no lock held, until the subscription ends.
  Subscription connect(Interface& target) {
    auto plug = std::make_shared<Plug>(target);
    plug_.exchange(plug);
    return Subscription([plug] { plug->gate.close(); });
  }

  /// With nothing connected it does nothing, and a method that has a result gives an empty optional.
  template <class Method, class... Args>
  auto call(Method method, const Args&... args) const {
    using Answer = std::invoke_result_t<Method, Interface&, const Args&...>;
    if constexpr (std::is_void_v<Answer>) {
      visit([&](Interface& target) { std::invoke(method, target, args...); });
    } else {
      std::optional<Answer> answer;
      visit([&](Interface& target) { answer.emplace(std::invoke(method, target, args...)); });
      return answer;
    }
  }

  /// With nothing connected the list is empty.
  template <class Method>
  auto list(Method method) const {
    return call(method).value_or(std::invoke_result_t<Method, Interface&>{});
  }

 private:
  struct Plug {
    explicit Plug(Interface& connected) : target(connected) {}
    Interface& target;
    CallGate gate;
  };

  void visit(const auto& action) const {
    if (const auto plug = plug_.copy()) plug->gate.call([&] { action(plug->target); });
  }

  Guarded<std::shared_ptr<Plug>> plug_;
};

}  // namespace velnor::hub
