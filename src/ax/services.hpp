#pragma once

#include "ax/arrangement.hpp"
#include "ax/attach/tracker.hpp"
#include "ax/focus.hpp"
#include "ax/shot.hpp"
#include "ax/snapshots.hpp"
#include "hub/ports.hpp"

namespace velnor::ax {

/// The library's long-lived objects, connected to the hub.
class Services final : hub::FocusProbe {
 public:
  /// Without a window watch, attached targets are only polled.
  Services(Desktop desktop, platform::WindowWatch* windows, hub::Channels& channels, hub::Ports& ports, Clock& clock)
      : desktop_(desktop),
        snapshots_(desktop, clock),
        arrangement_(desktop.geometry, snapshots_, channels, clock),
        attach_(desktop_, snapshots_, arrangement_, clock),
        tracker_(desktop_, windows, attach_, snapshots_),
        ui_passes_(desktop_, snapshots_),
        probing_(ports.focus_probe.connect(*this)) {}

  const Desktop& desktop() const { return desktop_; }
  Snapshots& snapshots() { return snapshots_; }
  Arrangement& arrangement() { return arrangement_; }
  attach::Attach& attach() { return attach_; }
  attach::Tracker& tracker() { return tracker_; }
  shot::UiPasses& ui_passes() { return ui_passes_; }

 private:
  hub::FocusInfo focused_text_field() override { return ax::focused_text_field(desktop_); }

  Desktop desktop_;
  Snapshots snapshots_;
  Arrangement arrangement_;
  attach::Attach attach_;
  attach::Tracker tracker_;
  shot::UiPasses ui_passes_;
  Subscription probing_;
};

}  // namespace velnor::ax
