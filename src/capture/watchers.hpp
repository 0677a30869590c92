#pragma once

#include <atomic>

#include "base/debounce.hpp"
#include "hub/hub.hpp"
#include "platform/displays.hpp"
#include "platform/windows.hpp"

namespace velnor::capture {

class Sources;

/// Tells the sessions and the operator's pages when the displays have been rearranged, once for each burst of changes.
class DisplayWatcher {
 public:
  DisplayWatcher(const hub::Hub& hub, platform::Displays& displays, const Sources& sources);

 private:
  Debounce settled_;
  Subscription watching_;
};

/// Announces that an application was launched, quit or came to the front, once for each burst. A window that has closed
/// is unshared at once.
class AppWatcher {
 public:
  AppWatcher(const hub::Hub& hub, platform::Windows& windows, Sources& sources);

 private:
  std::atomic<bool> apps_changed_ = false;
  Debounce settled_;
  Subscription watching_;
};

}  // namespace velnor::capture
