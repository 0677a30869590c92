
#include "platform/linux/screen_services.hpp"

#include "platform/linux/x11/event_thread.hpp"
#include "platform/linux/x11/randr.hpp"

namespace velnor::platform {
namespace x11 {
namespace {

class X11Displays final : public Displays {
 public:
  explicit X11Displays(Connection x) : connection_(std::move(x)) {}

  std::vector<DisplayInfo> list() override {
    const auto x = connection_.lock();
    return list_displays(*x);
  }

  std::string name(DisplayNumber display) override {
    const auto x = connection_.lock();
    if (auto label = output_label(*x, display)) return *label;
    const auto resources = screen_resources(*x);
    const auto output = resources ? output_info(*x, *resources, display) : nullptr;
    return output ? output->name : "";
  }

  Result<Subscription> watch(std::function<void()> changed) override {
    auto connection = TRY(open_with_randr());
    select_display_changes(connection);
    // RandR also reports trifles, such as a new mode on offer.
    auto report_changes = [changed = std::move(changed), seen = list_displays(connection)](Connection& x,
                                                                                           XEvent&) mutable {
      const auto before = std::exchange(seen, list_displays(x));
      if (seen != before) changed();
    };
    return listen("x11-displays", std::move(connection), std::move(report_changes));
  }

 private:
  Guarded<Connection> connection_;
};

}  // namespace
}  // namespace x11

Result<std::unique_ptr<Displays>> open_displays() {
  return std::make_unique<x11::X11Displays>(TRY(x11::open_with_randr()));
}

}  // namespace velnor::platform
