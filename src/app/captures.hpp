#pragma once

#include <memory>

#include "app/core.hpp"
#include "captures/canvas.hpp"
#include "captures/cleanup.hpp"
#include "captures/store.hpp"
#include "cursor/registry.hpp"

namespace velnor::app {

/// The captures library, kept in step with the naming settings, and its cleanup thread.
class Captures {
 public:
  static Result<std::unique_ptr<Captures>> start(Core& core, const cursor::Registry& cursors);

  const captures::CaptureStore& store() const { return store_; }
  /// The canvas that was begun and never saved.
  captures::canvas::PendingCanvas& pending_canvas() { return pending_canvas_; }

  /// The editor's commands, which tell `library_changed` of each save.
  void add_edit_commands(Core& core, std::function<void()> library_changed);

 private:
  Captures(Core& core, captures::CaptureStore store);

  captures::CaptureStore store_;
  captures::canvas::PendingCanvas pending_canvas_;
  Subscription following_settings_;
  captures::Cleanup cleanup_;
};

}  // namespace velnor::app
