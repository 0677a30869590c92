#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/async/runtime.hpp"
#include "base/clock.hpp"
#include "base/guarded.hpp"
#include "capture/geometry.hpp"
#include "captures/text_boxes.hpp"
#include "hub/hub.hpp"
#include "platform/pointer_probe.hpp"
#include "platform/shell.hpp"
#include "shots/pending.hpp"

namespace velnor::shots::crop {

inline constexpr std::string_view kLabelPrefix = "crop:";
inline constexpr std::string_view kPage = "crop.html";
/// Above the overlays, the panels and the host's other windows.
inline constexpr int kLevel = 27;
inline constexpr auto kReadyGrace = std::chrono::milliseconds(1500);
inline constexpr auto kWatchPeriod = std::chrono::milliseconds(100);

std::string window_label(std::string_view display);

/// One borderless window over each frozen display, with the crop page in it. Windows are made the first time a display
/// takes part and hidden, not destroyed, at the end of an opening. Each opening has a generation: late work that
/// carries an older one does nothing. Any thread; the windows themselves are touched only on the main thread.
class CropWindows {
 public:
  /// Without a pointer probe the keyboard stays with the first window shown, and the option key is not reported.
  CropWindows(platform::Shell* shell, Runtime& runtime, Clock& clock, hub::Hub hub, capture::Geometry geometry,
              Result<std::unique_ptr<platform::PointerProbe>> probe, const PendingCapture& pending);
  ~CropWindows();

  /// Re-registers the global shortcuts, which look at whether the overlay is open. Main thread; set once.
  void set_sync_shortcuts(std::function<void()> sync) { sync_shortcuts_ = std::move(sync); }

  /// Shows the displays' windows as their pages report ready, or after the grace period. The opening's generation.
  std::uint64_t open(std::vector<std::string> displays, CaptureIntent intent);
  /// Clears and hides every crop window.
  void close();
  void report_ready(const std::string& display);
  bool reported_ready(std::uint64_t generation, std::string_view display) const;
  void reveal(const std::string& display);
  /// The other windows drop their selection.
  void claim_selection(const std::string& display);
  /// Dropped when empty, or when the opening is over.
  void push_areas(const std::string& display, std::uint64_t generation, const std::vector<OfferedRegion>& regions);
  /// "crop:text" for recognised text, "crop:ui" for the interface's; dropped like the areas.
  void push_text_boxes(const std::string& display, std::uint64_t generation, bool recognised,
                       const std::vector<captures::code::TextBox>& boxes);
  void push_alt(bool alt);
  /// Gives the keyboard back to the window that had it when the overlay opened.
  void restore_focus();
  /// For a result that takes the keyboard itself.
  void forget_focus();

  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

 private:
  struct Front {
    std::int32_t pid = 0;
    platform::WindowNumber window = 0;
  };

  void post(std::move_only_function<void()> job);
  // Main thread.
  platform::PageWindow* ensure_window(const std::string& display, const std::optional<Rect>& rect);
  platform::PageWindow* find(std::string_view label) const;

  void watch(std::stop_token stop, std::uint64_t generation);
  void start_watchdog(std::uint64_t generation, std::vector<std::string> displays);

  platform::Shell* shell_;
  Runtime& runtime_;
  Clock& clock_;
  hub::Hub hub_;
  capture::Geometry geometry_;
  std::unique_ptr<platform::PointerProbe> probe_;
  std::string probe_error_;
  const PendingCapture& pending_;
  std::function<void()> sync_shortcuts_;

  std::atomic<std::uint64_t> generation_{0};
  struct Ready {
    std::uint64_t generation = 0;
    std::optional<std::set<std::string, std::less<>>> displays;
  };
  mutable std::mutex ready_mutex_;
  Ready ready_;
  std::mutex front_mutex_;
  std::optional<Front> previous_front_;
  /// A page reported ready since the option key was last sent, and is told it again.
  std::atomic<bool> alt_unheard_{false};
  /// The display whose window has the keyboard in this opening: the one shown last, or the one that the pointer gave it
  /// to since.
  Guarded<std::optional<std::string>> keyed_;

  /// Main thread only.
  std::map<std::string, std::unique_ptr<platform::PageWindow>, std::less<>> windows_;
  std::mutex watcher_mutex_;
  std::jthread watcher_;
};

}  // namespace velnor::shots::crop
