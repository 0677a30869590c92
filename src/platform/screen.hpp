#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/result.hpp"
#include "platform/displays.hpp"
#include "platform/windows.hpp"

namespace velnor::platform {

/// The rows from `first` up to, but without, `end`.
struct Rows {
  int first = 0;
  int end = 0;

  int count() const { return std::max(end - first, 0); }
  Rows within(int height) const { return {std::clamp(first, 0, height), std::clamp(end, 0, height)}; }
  /// The least range that holds both.
  Rows joined(Rows other) const {
    if (count() == 0 || other.count() == 0) return count() == 0 ? other : *this;
    return {std::min(first, other.first), std::max(end, other.end)};
  }
};

/// A view of grabbed pixels: blue, green, red and one byte that means nothing.
/// Rows have no gap between them.
struct ScreenImage {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  /// All other rows are as they were in the grabber's previous image.
  Rows changed;

  int stride() const { return width * 4; }
};

/// Reads one display or window, again and again. For one thread at a time.
class Grabber {
 public:
  virtual ~Grabber() = default;

  /// Sleeps until there is something new to grab, as there is at first. False
  /// when told to stop, or when the source is gone for good.
  virtual bool wait_for_change(std::stop_token stop) = 0;
  /// Valid until the next call. Nothing while the source has no picture, like a minimised window.
  virtual std::optional<ScreenImage> grab() = 0;
};

enum class ScreenAccess { unsupported, denied, granted };

/// The host's own windows that no display grab may show: overlays, floating panels, crop windows. X has no such
/// protection, so it holds only against the host's own grabs; any other program can still read these windows.
/// Every display grab leaves out what is in the set at each grab, also grabs that began before a window joined.
/// A grab composes only while one of them shows over its display, as reading the plain root is much cheaper; so
/// the owner of a window says where it shows. Any thread.
class ProtectedWindows {
 public:
  /// Until `set_shown` says otherwise, the window counts as shown over every display.
  void add(WindowNumber window);
  void remove(WindowNumber window);
  /// Where the window shows now, in global points, or nothing while it is unmapped. Say it before the window is
  /// mapped or moved, and only after the server has unmapped it, so that no grab can catch it in between.
  void set_shown(WindowNumber window, std::optional<Rect> bounds);
  /// Changes whenever the set does, so that a grabber can tell cheaply, on every frame, that it must look again.
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
  std::vector<WindowNumber> list() const;
  /// Those that show over `area`.
  std::vector<WindowNumber> shown_over(const Rect& area) const;
  struct Place {
    WindowNumber window;
    Rect bounds;
  };
  /// The places said of those that show over `area`: they may lie there before the server has them there.
  std::vector<Place> places_over(const Rect& area) const;

 private:
  struct Entry {
    WindowNumber window;
    bool told = false;
    std::optional<Rect> bounds;
  };

  void changed() { generation_.fetch_add(1, std::memory_order_release); }

  mutable std::mutex mutex_;
  std::vector<Entry> windows_;
  std::atomic<std::uint64_t> generation_ = 0;
};

struct DisplayGrabOptions {
  /// What lies behind these windows is shown in their place.
  std::vector<WindowNumber> exclude_windows;
  bool draw_pointer = false;
  /// Shows the protected windows too, as the screen does; only `exclude_windows` are left out.
  bool with_protected = false;
};

/// The pixels on the displays. Any thread may ask.
class Screen {
 public:
  virtual ~Screen() = default;

  virtual ScreenAccess access() = 0;
  virtual Result<std::unique_ptr<Grabber>> grab_display(DisplayNumber display, const DisplayGrabOptions& options) = 0;
  /// The window's `bounds`, also where it is covered or off the screen.
  virtual Result<std::unique_ptr<Grabber>> grab_window(WindowNumber window) = 0;
};

}  // namespace velnor::platform
