#include <condition_variable>
#include <mutex>
#include <set>

#include "base/logging.hpp"
#include "platform/linux/screen_services.hpp"

#include "platform/linux/x11/event_thread.hpp"
#include "platform/linux/x11/randr.hpp"
#include "platform/linux/x11/virtual_outputs.hpp"

namespace velnor::platform {
namespace x11 {
namespace {

constexpr logging::Logger kLog{"velnor::virtual_monitor"};

/// One answer, for a caller that may stop waiting. Exactly one side ends up holding it.
template <class T>
class Answer {
 public:
  /// False when the caller has given up.
  bool give(const T& value) {
    const std::scoped_lock lock(mutex_);
    value_ = value;
    given_.notify_one();
    return !abandoned_;
  }

  std::optional<T> await(Duration patience) {
    std::unique_lock lock(mutex_);
    abandoned_ = !given_.wait_for(lock, patience, [this] { return value_.has_value(); });
    if (abandoned_) kLog.error("virtual monitor: main-thread work did not complete in time");
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable given_;
  std::optional<T> value_;
  bool abandoned_ = false;
};

/// A mode change can stall the server for long, so the requests go through a thread of their own.
class X11VirtualDisplays final : public VirtualDisplays {
 public:
  X11VirtualDisplays(Connection x, Duration patience)
      : patience_(patience), thread_("virtual-monitors", std::move(x), [](Connection&, XEvent&) {}) {}

  ~X11VirtualDisplays() override {
    thread_.post([this](Connection& x) {
      while (!live_.empty()) release(x, *live_.begin());
    });
  }

  /// Having used the last free output ourselves does not end the support.
  bool is_supported() override {
    return ask([this](Connection& x) { return !live_.empty() || has_free_output(x); }).value_or(false);
  }

  Result<DisplayNumber> create(const VirtualDisplaySpec& spec) override {
    auto answer = std::make_shared<Answer<Result<DisplayNumber>>>();
    thread_.post([this, spec, answer](Connection& x) {
      const auto display = light_free_output(x, spec);
      if (display) live_.insert(*display);
      if (!answer->give(display) && display) release(x, *display);
    });
    return answer->await(patience_).value_or(too_slow());
  }

  Result<> append(DisplayNumber display, DisplayNumber main) override {
    return ask([=, this](Connection& x) -> Result<> {
             if (!live_.contains(display)) return fail("not a virtual display");
             return append_output(x, display, main);
           })
        .value_or(too_slow());
  }

  void destroy(DisplayNumber display) override {
    ask([=, this](Connection& x) { return release(x, display); });
  }

 private:
  static std::unexpected<Error> too_slow() { return fail("the X server did not answer in time"); }

  template <class F, class T = std::invoke_result_t<F, Connection&>>
  std::optional<T> ask(F question) {
    auto answer = std::make_shared<Answer<T>>();
    thread_.post([question, answer](Connection& x) { answer->give(question(x)); });
    return answer->await(patience_);
  }

  /// Whether it was one of ours.
  bool release(Connection& x, DisplayNumber display) {
    const bool ours = live_.erase(display) > 0;
    if (ours) release_output(x, display);
    return ours;
  }

  Duration patience_;
  std::set<DisplayNumber> live_;  ///< Only the thread touches it.
  EventThread thread_;
};

}  // namespace
}  // namespace x11

Result<std::unique_ptr<VirtualDisplays>> open_virtual_displays(Duration patience) {
  auto x = TRY(x11::open_with_randr());
  x11::release_abandoned_outputs(x);
  return std::make_unique<x11::X11VirtualDisplays>(std::move(x), patience);
}

}  // namespace velnor::platform
