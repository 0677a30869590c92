#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/broadcast.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"
#include "capture/backend.hpp"
#include "capture/geometry.hpp"
#include "drawing/cursor_hide.hpp"
#include "drawing/draw_log.hpp"
#include "drawing/payloads.hpp"
#include "drawing/pointer_feed.hpp"
#include "drawing/poller.hpp"
#include "drawing/state.hpp"
#include "drawing/wanted.hpp"
#include "drawing/window_track/tracker.hpp"
#include "hub/hub.hpp"
#include "platform/shell.hpp"

namespace velnor::drawing {

/// The transparent windows through which ink shows on this computer's screen: a drawing overlay over each source that
/// needs one, its grid while the operator draws, its pointer while a drawn pointer is chosen, and the outlines of a
/// recorded area or a scrolling capture. It owns those windows, which only the main thread touches; other threads call
/// `sync_overlays`, which posts one reconcile there.
///
/// Without a shell (no user interface) it does nothing but answer.
class Overlays final : public window_track::OverlayPort {
 public:
  Overlays(platform::Shell* shell, hub::Hub hub, capture::Geometry geometry, capture::CaptureBackend& backend,
           DrawingState& state, DrawLogs& logs);
  ~Overlays() override;

  /// Set once at start-up, before the first sync: it keeps a window source's overlay on its window.
  void set_tracker(window_track::Tracker* tracker) { tracker_ = tracker; }
  /// Set once at start-up: the thread that follows the pointer while the operator draws, started by the first sync.
  void set_poller(OverlayPoller* poller) { poller_ = poller; }
  /// Set once at start-up: it feeds the drawn pointer's windows while one is chosen.
  void set_pointer_feed(PointerFeed* feed) { pointer_feed_ = feed; }
  /// Set once at start-up: it hides the system pointer while a drawn one shows.
  void set_cursor_hide(CursorHide* cursor_hide) { cursor_hide_ = cursor_hide; }
  /// Runs on the main thread at the end of each `sync_drawing_mirrors`: the tray and the global shortcuts.
  void set_main_thread_mirrors(std::function<void()> mirrors) { main_thread_mirrors_ = std::move(mirrors); }

  /// Any thread. Brings the windows in line with the posture, the pointer kind, the viewed source and the ink.
  void sync_overlays();
  /// Any thread: brings every mirror of the drawing state back in line after a change.
  void sync_drawing_mirrors();
  /// Not on the main thread: makes sure the source's overlay exists before a capture of it starts, so that it is
  /// known to be left out. Waits 2 s at most.
  void ensure_shown_blocking(const std::string& source);
  /// Any thread, before a client's pen or stroke in progress goes to the source's overlay: it shows at once, and for
  /// a while after the pen went quiet, as long as its page may still show its marks.
  void note_pen(const std::string& source);

  /// Any thread. Sets or clears one reason (see `lowered`) to keep the overlays below other windows.
  void set_lowered(std::uint8_t bit, bool on);

  // The window tracker's calls. Any thread.
  void reposition(const std::string& source, const Rect& rect) override;
  void set_visible(const std::string& source, bool visible) override;
  /// The parts that other windows leave visible, from the window's top-left corner; nothing when all of it is.
  void set_clip(const std::string& source, const window_track::Clip& clip) override;
  /// The tracker's current clip, for a page that has just loaded.
  ClipPayload clip_payload(std::string_view source) const;
  /// Tells every overlay that windows moved or came and went.
  void mark_attach_stale();
  /// Remembers the source's attach hint, or forgets it, and shows it on the source's grid.
  void show_attach_hint(const std::string& source, std::optional<AttachHintPayload> hint);
  /// The hint last shown on the source's grid, for a grid page that has just loaded.
  std::optional<AttachHintPayload> attach_hint(std::string_view source) const;

  // Controls for the pages. Any thread.
  /// To every overlay and pointer page. Remembers the style of a "style" control for pointer pages yet to load.
  void control_all(const json::Value& payload);
  /// To the overlay of the display that host drawing is on.
  void control_active(const json::Value& payload);
  /// Forgets every source's ink and tells the pages.
  void clear_all_ink();
  /// Tells the pages that the drawing state changed. What they hear is the drawing switch, whatever changed.
  void announce_drawing() const;
  PointerState pointer_state() const;
  /// The source that host drawing is on, else the viewed one, else the main display.
  std::string current_drawing_display() const;
  /// "display:" and the main display's number.
  std::string main_display() const;

  // Outlines. Any thread.
  void show_record_outline(const std::string& display, Rect region);
  void hide_record_outline();
  std::optional<Rect> record_outline_region() const { return record_outline_.copy(); }
  void show_scroll_outline(const std::string& display, ScrollGuide guide);
  /// Only while a scrolling capture runs, and only when the guide changed.
  void update_scroll_guide(ScrollGuide guide);
  void hide_scroll_outline();
  std::optional<ScrollGuide> scroll_guide() const { return scroll_guide_.copy(); }

  /// An event for the page of the source's drawing overlay. Any thread.
  void send_to_overlay(std::string_view source, std::string_view event, const json::Raw& payload) {
    send(overlay_label(source), event, payload);
  }
  /// An event for the page of the source's drawn pointer. Any thread.
  void send_to_pointer(std::string_view source, std::string_view event, const json::Raw& payload) {
    send(pointer_label(source), event, payload);
  }
  /// Any thread: the source's drawn pointer goes where the mouse is, in global points, or away while it is elsewhere.
  void show_pointer(const std::string& source, std::optional<Point> at);
  /// Any thread: the source's laser trail shows these parts, in points of the source, in place of what it showed.
  void show_trail(const std::string& source, std::vector<platform::TrailSegment> segments);

  /// An event for the page of the source's grid. Any thread.
  void send_to_grid(std::string_view source, std::string_view event, const json::Raw& payload) {
    send(grid_label(source), event, payload);
  }

  /// The windows that go with the mouse: the drawn pointers, their trails and the grids, which draw guides and the
  /// elements under the pointer. Main thread.
  std::vector<platform::WindowNumber> pointer_windows() const;

  /// The rectangle of every source whose overlay should exist.
  std::vector<std::pair<std::string, Rect>> overlay_rects() const;
  /// The display under a point in global points, if any.
  std::optional<std::string> display_at(Point point) const;
  /// Whether the source has a drawing overlay. Any thread.
  bool has_overlay(std::string_view source) const { return rects_.lock()->contains(source); }
  /// Whether the source's drawing overlay is on screen, as the main thread last left it. Any thread.
  bool overlay_shown(std::string_view source) const { return shown_.lock()->contains(source); }
  /// Whether the page over the viewed source, else over the main display, shows a drawing, and drawing is on: what
  /// the captures panel tells.
  bool drawing_present() const;

 private:
  using Windows = std::map<std::string, std::unique_ptr<platform::PageWindow>, std::less<>>;

  int overlay_level() const;
  void post(std::move_only_function<void()> job);
  void send(std::string_view label, std::string_view event, const json::Raw& payload);

  // Main thread.
  WantedOverlays wanted_now();
  void reconcile(WantedOverlays wanted);
  /// The overlay in which text is being typed has the keyboard; the others give it back.
  void give_keys(std::optional<std::string> label);
  platform::PageWindow* find(std::string_view label) const;
  platform::PageWindow* open(const std::string& label, std::string title, std::string page);
  platform::PageWindow* ensure_overlay_window(const std::string& source, const Rect& rect, bool shows);
  /// Whether the source's overlay has anything to show, or takes the pointer. A mapped overlay makes each grab of its
  /// display compose around it, and has its page drawn, so it is mapped only then.
  bool shows(std::string_view source, bool editable, const std::vector<std::string>& ink,
             const std::vector<std::string>& content);
  bool shows_now(std::string_view source);
  /// Any thread: the source's overlay may have to show now.
  void wake(const std::string& source);
  void show_if_due(const std::string& source);
  /// Notes which overlays are mapped, and looks again when a quiet pen's marks are due to go.
  void remember_shown();
  void ensure_grid_companion(const std::string& source, const Rect& rect, const platform::PageWindow& overlay);
  void ensure_pointer_companion(const std::string& source, const Rect& rect);
  void ensure_trail(const std::string& source, const Rect& rect, const platform::PageWindow& pointer);
  void move_pointer(const std::string& source, std::optional<Point> at);
  void place(platform::PageWindow& window, const Rect& rect, int level, bool shown);
  void move_window_overlay(const std::string& source, Rect rect);
  void show_outline(const std::string& label, std::string title, std::string_view key, const Rect& display,
                    std::string_view event, json::Raw payload);
  void close_prefix(std::string_view prefix);
  /// False only while the tracker keeps a window source's overlay hidden.
  bool may_show(std::string_view source) const;

  platform::Shell* shell_;
  hub::Hub hub_;
  capture::Geometry geometry_;
  capture::CaptureBackend& backend_;
  DrawingState& state_;
  DrawLogs& logs_;
  window_track::Tracker* tracker_ = nullptr;
  CursorHide* cursor_hide_ = nullptr;
  OverlayPoller* poller_ = nullptr;
  PointerFeed* pointer_feed_ = nullptr;
  std::function<void()> main_thread_mirrors_;

  Windows windows_;  ///< Main thread.
  /// The laser's trail below each drawn pointer. Main thread.
  std::map<std::string, std::unique_ptr<platform::TrailWindow>, std::less<>> trails_;
  /// Where the mouse is over each source whose drawn pointer shows it. Main thread.
  std::map<std::string, Point, std::less<>> pointer_at_;
  /// The colour of the last style that named one as "#rrggbb" or "#rgb"; red, green and blue.
  Guarded<std::array<std::uint8_t, 3>> trail_color_{std::array<std::uint8_t, 3>{0xff, 0x2d, 0x55}};
  std::optional<std::string> keyed_;  ///< Main thread.
  /// Whether each overlay window was last told that it is editable. Main thread.
  std::map<const platform::PageWindow*, bool> told_editable_;
  Guarded<WantedOverlays> rects_;
  /// Until when a client's pen keeps each source's overlay shown.
  Guarded<std::map<std::string, Instant, std::less<>>> pens_;
  /// The sources whose overlay is mapped, as the main thread last left them.
  Guarded<std::set<std::string, std::less<>>> shown_;
  Subscription pen_check_;  ///< Main thread.
  std::atomic<std::uint8_t> lowered_ = 0;
  Guarded<std::optional<json::Value>> last_style_;
  Guarded<std::optional<Rect>> record_outline_;
  Guarded<std::optional<ScrollGuide>> scroll_guide_;
  /// Kept until the page clears it, also when its window goes.
  Guarded<std::map<std::string, AttachHintPayload, std::less<>>> attach_hints_;
  // Last, so that no notice arrives while the rest is built or gone.
  Broadcast<std::string>::Receiver moved_windows_;
  Broadcast<>::Receiver changed_windows_;
  Broadcast<>::Receiver changed_displays_;
};

}  // namespace velnor::drawing
