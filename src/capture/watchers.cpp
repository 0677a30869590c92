#include "capture/watchers.hpp"

#include "base/logging.hpp"
#include "capture/sources.hpp"
#include "hub/channels.hpp"

namespace velnor::capture {
namespace {

constexpr logging::Logger kDisplayLog{"velnor::displays"};
constexpr logging::Logger kAppLog{"velnor::appwatch"};
constexpr Duration kDisplayPause = 250ms;
constexpr Duration kAppPause = 400ms;

}  // namespace

DisplayWatcher::DisplayWatcher(const hub::Hub& hub, platform::Displays& displays, const Sources& sources)
    : settled_(hub.clock(), kDisplayPause, [hub, &sources] {
        kDisplayLog.info("display reconfiguration: re-fitting windows and revalidating sessions");
        hub.channels().displays_changed.send();
        sources.notify_available_sources_changed();
      }) {
  auto watching = displays.watch([this] { settled_.poke(); });
  if (kDisplayLog.warn_if_failed(watching, "displays: registering reconfiguration callback failed")) {
    watching_ = *std::move(watching);
  }
}

AppWatcher::AppWatcher(const hub::Hub& hub, platform::Windows& windows, Sources& sources)
    : settled_(hub.clock(), kAppPause, [this, hub, &sources] {
        if (apps_changed_.exchange(false)) {
          kAppLog.info("app launch/quit: refreshing capturable-source picker");
          sources.notify_available_sources_changed();
        }
        hub.channels().windows_changed.send();
      }) {
  auto watching = windows.watch([this, &windows, &sources](platform::AppChange change) {
    if (change == platform::AppChange::launched_or_quit) {
      sources.forget_closed_windows(windows);
      apps_changed_ = true;
    }
    settled_.poke();
  });
  sources.forget_closed_windows(windows);
  if (watching) {
    watching_ = *std::move(watching);
  } else {
    kAppLog.error("appwatch: worker spawn failed: {}", watching.error());
  }
}

}  // namespace velnor::capture
