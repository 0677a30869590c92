#pragma once

#include "capture/geometry.hpp"
#include "capture/screen_backend.hpp"
#include "capture/sources.hpp"
#include "capture/virtual_monitors.hpp"
#include "capture/watchers.hpp"
#include "platform/screen_system.hpp"

namespace velnor::capture {

/// Owns this library's objects, connected to each other and to the hub. Destroying it removes every virtual monitor; it
/// must outlive all capture subscriptions.
class ScreenServices {
 public:
  ScreenServices(const hub::Hub& hub, platform::ScreenSystem system)
      : system_(std::move(system)),
        backend_(*system_.screen, geometry()),
        virtual_monitors_(hub, backend_, *system_.displays, *system_.virtual_displays),
        sources_(hub, backend_, virtual_monitors_),
        display_watcher_(hub, *system_.displays, sources_),
        app_watcher_(hub, *system_.windows, sources_) {}

  Geometry geometry() const { return {*system_.displays, *system_.windows}; }
  CaptureBackend& backend() { return backend_; }
  VirtualMonitors& virtual_monitors() { return virtual_monitors_; }
  Sources& sources() { return sources_; }

 private:
  platform::ScreenSystem system_;
  ScreenCaptureBackend backend_;
  VirtualMonitors virtual_monitors_;
  Sources sources_;
  DisplayWatcher display_watcher_;
  AppWatcher app_watcher_;
};

}  // namespace velnor::capture
