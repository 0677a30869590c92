#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/async/task.hpp"
#include "base/json.hpp"
#include "platform/clipboard.hpp"
#include "platform/shell.hpp"

/// Capture files and addresses onto the desktop's clipboard, and an image or text back from it for the editor.
namespace velnor::captures::clipboard {

/// What a write that the desktop refuses answers.
inline constexpr std::string_view kRefused = "NSPasteboard.writeObjects returned false";

/// As a page reads it.
struct ClipboardContents {
  /// "data:image/png;base64,…"
  std::optional<std::string> image;
  std::optional<std::string> text;
  JSON_FIELDS((image, json::rules::or_null), (text, json::rules::or_null))
};

// On the main thread.

/// Replaces the clipboard's contents with the text, then the files; the desktop's answer.
bool write_objects(platform::Clipboard& clipboard, const std::optional<std::string>& text,
                   std::span<const fs::path> paths);
Result<> copy_text(platform::Clipboard& clipboard, std::string text);
Result<> copy_files(platform::Clipboard& clipboard, std::span<const fs::path> paths);
ClipboardContents contents_for_page(platform::ClipboardContents contents);

/// The clipboard for tasks on any thread: each call runs on the main thread, and the task awaits its answer.
class Clipboard {
 public:
  Clipboard(platform::Shell& shell, std::shared_ptr<platform::Clipboard> desktop);

  Task<Result<>> copy_text(std::string text) const;
  Task<Result<>> copy_files(std::vector<fs::path> paths) const;
  /// Never fails: what can't be had is null.
  Task<ClipboardContents> read() const;

  /// For callers on the main thread.
  platform::Clipboard& desktop() const { return *desktop_; }

 private:
  platform::Shell& shell_;
  std::shared_ptr<platform::Clipboard> desktop_;
};

}  // namespace velnor::captures::clipboard
