#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/fsutil.hpp"

namespace velnor::platform {

/// What the clipboard held when it was read. Either may be missing, and both may be there at once.
struct ClipboardContents {
  /// A PNG file.
  std::optional<std::string> png;
  /// Never empty.
  std::optional<std::string> text;
};

/// The desktop's clipboard, which the operator pastes from (on X the CLIPBOARD selection, which another program asks
/// the owner for). All of it belongs to the main thread: a task posts its call there through the shell and awaits the
/// answer. It keeps no state but what it offers: the last writer wins.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  /// Empties the clipboard, then offers the text and the files, in that order, as one content. A path is offered as a
  /// file whether it exists or not. False when the desktop refuses; the clipboard is then empty.
  virtual bool write(const std::optional<std::string>& text, std::span<const fs::path> files) = 0;
  /// Asks the clipboard's owner for an image and for text. `done` runs later, on the main thread, once the owner has
  /// answered or given up; never within this call. Nothing that can't be had fails the read: it is left out.
  virtual void read(std::move_only_function<void(ClipboardContents)> done) = 0;
};

/// On the main thread, once the shell is open.
std::unique_ptr<Clipboard> open_clipboard();

}  // namespace velnor::platform
