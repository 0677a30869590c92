#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace velnor {

template <class Signature>
class FunctionRef;

/// Borrows a callable without allocating. For parameters that are not kept beyond the call.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
    requires std::is_invocable_r_v<R, const F&, Args...>
  FunctionRef(const F& function)
      : function_(std::addressof(function)), call_([](const void* erased, Args... args) -> R {
          return (*static_cast<const F*>(erased))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(function_, std::forward<Args>(args)...); }

 private:
  const void* function_;
  R (*call_)(const void*, Args...);
};

}  // namespace velnor
