#include "input/mouse/watch.hpp"

#include "base/logging.hpp"

namespace velnor::input {
namespace {

constexpr logging::Logger kLog{"velnor::event_tap"};

}  // namespace

std::vector<std::string> mods_of(const platform::ModifierFlags& flags) {
  const std::pair<bool, const char*> all[] = {{flags.command, "cmd"}, {flags.shift, "shift"},
                                              {flags.option, "alt"},  {flags.control, "ctrl"},
                                              {flags.function, "fn"}, {flags.caps_lock, "caps"}};
  std::vector<std::string> names;
  for (const auto& [down, name] : all) {
    if (down) names.emplace_back(name);
  }
  return names;
}

MouseWatch::MouseSubscription MouseWatch::subscribe(std::function<void()> wake) {
  Feed::Receiver events = feed_.subscribe(std::move(wake));
  const auto shared = tap_.lock();
  auto tap = shared->lock();
  if (!tap) *shared = tap = std::make_shared<Subscription>();
  if (!*tap) {
    auto started = devices_.listen_to_mouse([this](const platform::MouseEvent& event) { feed_.send(event); });
    if (kLog.warn_if_failed(started,
                            "mouse tap unavailable (Accessibility not granted?); recording without its track")) {
      *tap = *std::move(started);
    }
  }
  return {std::move(events), std::move(tap)};
}

}  // namespace velnor::input
