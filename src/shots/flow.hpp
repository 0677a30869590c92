#pragma once

#include <optional>
#include <string>

#include "base/async/task.hpp"
#include "base/rect.hpp"
#include "captures/clipboard.hpp"
#include "captures/store.hpp"
#include "shots/crop_windows.hpp"
#include "shots/draft.hpp"
#include "shots/pending.hpp"
#include "shots/scroll/capture.hpp"

namespace velnor::shots {

/// What happens to a capture right after it is stored; without one it is only announced to the captures panel.
enum class CaptureThen { copy, download, edit };
ENUM_NAMES(CaptureThen, "copy", "download", "edit")

/// The interactive screenshot from the request to the stored capture, and the capture that needs no operator. Grabs,
/// encoding and saving run on the runtime's blocking pool, never on the main thread.
class Shots {
 public:
  Shots(Runtime& runtime, Shutter shutter, const captures::CaptureStore& store, crop::PendingCapture& pending,
        crop::CropWindows& windows, platform::Shell* shell, const captures::clipboard::Clipboard& clipboard);

  /// Once, at start-up: cancels an armed recording's countdown, else stops the running recording, or says that
  /// neither was there. The capture shortcut ends either before it takes anything. Blocks.
  using StopRecording = std::function<std::optional<Result<>>()>;
  void set_stop_recording(StopRecording stop) { stop_recording_ = std::move(stop); }
  /// Once, at start-up: what a scrolling capture runs on. Without it, a scrolling request stores the visible area.
  void set_scrolling(scroll_shot::Host* host) { scrolling_ = host; }

  /// Starts an opening and returns at once; a failure is only logged.
  void begin_capture(crop::CaptureIntent intent);
  /// Freezes every display and opens the crop windows over them. Does nothing while a capture opens or is open.
  Task<Result<>> open_capture_overlay(crop::CaptureIntent intent);
  /// The capture shortcut: finishes the open overlay on the whole screen, or opens one.
  Task<Result<>> capture_chord();
  /// With `scroll`, the area is scrolled through and stitched first; if that can't start, the visible area is stored.
  Task<Result<>> finish_capture(std::string display, std::optional<Rect> region,
                                std::optional<scroll_shot::Request> scroll, std::optional<CaptureThen> then);
  void cancel_capture();
  /// What comes right after a capture is stored: it is opened for editing, copied or saved to the Downloads folder.
  Task<Result<>> hand_off_capture(const std::string& id, CaptureThen then, std::optional<Rect> region);

  /// One call, no window: grab, finish, save. Blocks. The new capture's id.
  Result<std::string> capture_and_save_capture(std::string_view source, std::optional<Rect> region,
                                               const std::optional<captures::CapturedBy>& captured_by) const;
  /// A small clean picture of the source as a PNG data URL, for mosaics drawn over it. Blocks; never an error.
  std::optional<std::string> overlay_backdrop(std::string_view source) const;

  /// Every display to freeze, in the backend's order; never empty.
  std::vector<std::string> capture_display_sources() const;
  /// The display under the pointer when it is pending, else the first pending one.
  std::string whole_screen_source(const crop::PendingMap& pending) const;
  /// What a crop window offers before its display's interface elements are known.
  std::vector<crop::OfferedRegion> offered_regions(std::string_view display) const;

 private:
  /// What an opening froze, before the crop windows show it.
  struct Prepared {
    crop::PendingMap frozen;
    crop::RegionsMap regions;
    std::optional<crop::CodeSelection> selection;
  };
  Task<Result<Prepared>> prepare_capture_overlay();
  Task<Result<>> finish_pending_capture(crop::PendingMap pending, std::string display, std::optional<Rect> region,
                                        std::optional<scroll_shot::Request> scroll, std::optional<CaptureThen> then);
  /// Blocks. The files of a scrolling capture, or none when it could not start.
  std::optional<Result<captures::annot::CaptureFiles>> scroll_files(const std::string& display,
                                                                    std::optional<Rect> region,
                                                                    const scroll_shot::Request& request) const;
  void announce(const std::string& id, std::optional<Rect> region, bool edit) const;
  void push_huds() const;
  void push_elements(std::uint64_t generation, std::vector<std::pair<std::string, CaptureDraft>> passes);

  Runtime& runtime_;
  Shutter shutter_;
  const captures::CaptureStore& store_;
  crop::PendingCapture& pending_;
  crop::CropWindows& windows_;
  platform::Shell* shell_;
  const captures::clipboard::Clipboard& clipboard_;
  StopRecording stop_recording_;
  scroll_shot::Host* scrolling_ = nullptr;
};

/// Archives the capture, which is being handed on, and gives its file.
Result<fs::path> archive_and_locate(const captures::CaptureStore& store, std::string_view id);

/// Deletes the backdrop and ink files of every display; failures are of no interest.
void cleanup_pending(crop::PendingMap pending);

}  // namespace velnor::shots
