#include <thread>

#include "base/logging.hpp"
#include "platform/linux/accessibility_service.hpp"
#include "platform/linux/atspi/application.hpp"
#include "platform/linux/atspi/methods.hpp"

namespace velnor::platform {
namespace atspi {
namespace {

constexpr logging::Logger kLog{"velnor::platform::atspi"};

constexpr Duration kLauncherTimeout = 5s;
constexpr Duration kReconnectInterval = 5s;
/// For applications to appear on the bus once they were asked to.
constexpr Duration kEnablePause = 60ms;

/// The service on the session bus that starts the accessibility bus and holds its switch.
AxElement launcher() { return {"org.a11y.Bus", "/org/a11y/bus"}; }

Result<Exchange> open_session_bus() {
  glib::ErrorSlot error;
  const auto address = glib::take_string(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (error) return error.fail();
  return Exchange(TRY(Bus::connect(address)), kLauncherTimeout, 1);
}

Result<std::shared_ptr<Bus>> open_accessibility_bus() {
  auto session = TRY(open_session_bus(), "connecting to the session bus");
  const auto reply = session.ask(launcher(), kGetAddress);
  if (!reply) return fail("the session has no accessibility bus");
  return Bus::connect(g_variant_get_string(first_of(reply.get()).get(), nullptr));
}

Result<> switch_on() {
  constexpr auto kStatus = "org.a11y.Status";
  auto session = TRY(open_session_bus());
  bool enabled = false;
  session.get(launcher(), kStatus, "IsEnabled", "b", [&](GVariant* value) { enabled = g_variant_get_boolean(value); });
  session.finish();
  if (enabled) return {};
  if (!session.ask(launcher(), kSet, g_variant_new("(ssv)", kStatus, "IsEnabled", g_variant_new_boolean(true)))) {
    return fail("the session refused");
  }
  std::this_thread::sleep_for(kEnablePause);
  return {};
}

class Service final : public Accessibility {
 public:
  explicit Service(std::size_t calls_in_flight) : calls_in_flight_(calls_in_flight) { directory(); }

  bool is_reachable() override { return directory() != nullptr; }

  void enable() override {
    std::call_once(enabled_, [] { kLog.warn_if_failed(switch_on(), "switching accessibility on"); });
  }

  std::unique_ptr<AxApplication> open(int pid, Duration timeout) override {
    const auto known = directory();
    auto roots = known ? known->roots_of(pid) : std::vector<AxElement>();
    if (roots.empty()) return nullptr;
    return std::make_unique<Application>(known, std::move(roots), Exchange(known->bus(), timeout, calls_in_flight_));
  }

  Subscription observe(int pid, std::function<void(const AxNotice&)> handler) override {
    const auto known = directory();
    auto roots = known ? known->roots_of(pid) : std::vector<AxElement>();
    if (roots.empty()) return {};
    return Subscription(
        [known, events = known->observe(std::move(roots), std::move(handler))] mutable { events.reset(); });
  }

 private:
  struct Connection {
    std::shared_ptr<Directory> directory;
    Instant next_attempt;
  };

  /// Null while there is no bus. One caller at a time tries to connect; the others don't wait for it.
  std::shared_ptr<Directory> directory() {
    {
      const auto connection = connection_.lock();
      if (connection->directory && !connection->directory->bus()->closed()) return connection->directory;
      const Instant now = std::chrono::steady_clock::now();
      if (now < connection->next_attempt) return nullptr;
      connection->next_attempt = now + kReconnectInterval;
    }
    auto bus = open_accessibility_bus();
    if (!bus) {
      if (logging::worth_saying("atspi-unavailable", 1h)) kLog.warn("accessibility is unavailable: {}", bus.error());
      return nullptr;
    }
    auto fresh = std::make_shared<Directory>(std::move(*bus));
    connection_.exchange({fresh, {}});
    return fresh;
  }

  std::size_t calls_in_flight_;
  std::once_flag enabled_;
  Guarded<Connection> connection_;
};

}  // namespace
}  // namespace atspi

std::unique_ptr<Accessibility> open_accessibility(std::size_t calls_in_flight) {
  return std::make_unique<atspi::Service>(calls_in_flight);
}

}  // namespace velnor::platform
