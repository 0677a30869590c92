#pragma once

#include <memory>

#include "app/agents.hpp"
#include "app/core.hpp"
#include "captures/ax_join.hpp"
#include "captures/canvas.hpp"
#include "captures/cleanup.hpp"
#include "captures/clipboard.hpp"
#include "captures/reading.hpp"
#include "captures/store.hpp"
#include "cursor/registry.hpp"
#include "shell/captures_hud.hpp"

namespace velnor::app {

/// The captures library, kept in step with the naming settings, its cleanup thread, and the clipboard that captures are
/// copied to.
class Captures {
 public:
  /// On the main thread.
  static Result<std::unique_ptr<Captures>> start(Core& core, platform::Shell& shell, const cursor::Registry& cursors);

  const captures::CaptureStore& store() const { return store_; }
  const captures::clipboard::Clipboard& clipboard() const { return clipboard_; }
  /// The one canvas that was opened and never saved.
  captures::canvas::PendingCanvas& pending_canvas() { return pending_canvas_; }
  const captures::capture_edit::Reading& reading() const { return reading_; }
  /// Any thread may read with it.
  platform::TextRecognizer& recognizer() const { return *recognizer_; }

  /// Once the captures panel and the agents' feeds are there, which the library's commands refresh and send to.
  void add_library_commands(Core& core, shell::hud::CapturesHud& hud, Agents& agents);

 private:
  Captures(Core& core, platform::Shell& shell, captures::CaptureStore store);

  captures::CaptureStore store_;
  captures::clipboard::Clipboard clipboard_;
  Subscription following_settings_;
  captures::canvas::PendingCanvas pending_canvas_;
  std::unique_ptr<platform::TextRecognizer> recognizer_;
  // The threads end before what they use.
  captures::Cleanup cleanup_;
  captures::capture_edit::Reading reading_{*recognizer_, captures::insight::system_bridge()};
  captures::capture_edit::AxJoin ax_join_;
};

}  // namespace velnor::app
