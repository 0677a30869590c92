#pragma once

#include <memory>

#include "app/core.hpp"
#include "captures/cleanup.hpp"
#include "captures/clipboard.hpp"
#include "captures/store.hpp"
#include "cursor/registry.hpp"

namespace velnor::app {

/// The captures library, kept in step with the naming settings, its cleanup thread, and the clipboard that captures are
/// copied to.
class Captures {
 public:
  /// On the main thread.
  static Result<std::unique_ptr<Captures>> start(Core& core, platform::Shell& shell, const cursor::Registry& cursors);

  const captures::CaptureStore& store() const { return store_; }
  const captures::clipboard::Clipboard& clipboard() const { return clipboard_; }

 private:
  Captures(Core& core, platform::Shell& shell, captures::CaptureStore store);

  captures::CaptureStore store_;
  captures::clipboard::Clipboard clipboard_;
  Subscription following_settings_;
  captures::Cleanup cleanup_;
};

}  // namespace velnor::app
