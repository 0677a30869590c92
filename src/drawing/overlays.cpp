#include "drawing/overlays.hpp"

#include <future>

#include "capture/source_id.hpp"
#include "drawing/log.hpp"
#include "drawing/protection.hpp"
#include "drawing/trail.hpp"
#include "hub/channels.hpp"
#include "hub/devices/connections.hpp"
#include "hub/events.hpp"
#include "hub/ports.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::drawing {
namespace {

constexpr auto kShownWait = std::chrono::seconds(2);
/// A page lets a quiet pen's marks go after 4 s, looking once a second.
constexpr auto kPenShows = std::chrono::seconds(5);

constexpr std::string_view kOverlayPage = "overlay.html";
constexpr std::string_view kGridPage = "overlay-grid.html";
constexpr std::string_view kPointerPage = "overlay-pointer.html";
/// A drawn pointer's window: the glyph is drawn at its middle, and the window goes where the mouse is. It reaches as
/// far as the largest glyph, pressed.
constexpr double kPointerReach = 56;

Rect pointer_box(Point at) {
  return {at.x - kPointerReach, at.y - kPointerReach, 2 * kPointerReach, 2 * kPointerReach};
}

/// Overlays come and go with every client that views a display: they run in a web process of their own, which ends
/// when the last of them closes, so that they leave nothing behind in the one of Settings and the panels.
constexpr std::string_view kWebProcess = "overlays";

}  // namespace

Overlays::Overlays(platform::Shell* shell, hub::Hub hub, capture::Geometry geometry, capture::CaptureBackend& backend,
                   DrawingState& state, DrawLogs& logs)
    : shell_(shell),
      hub_(std::move(hub)),
      geometry_(geometry),
      backend_(backend),
      state_(state),
      logs_(logs),
      moved_windows_(hub_.channels().window_moved.subscribe([this] { mark_attach_stale(); })),
      changed_windows_(hub_.channels().windows_changed.subscribe([this] { mark_attach_stale(); })),
      changed_displays_(hub_.channels().displays_changed.subscribe([this] { sync_overlays(); })) {
  logs_.set_on_commit([this](const std::string& source) { wake(source); });
}

Overlays::~Overlays() { logs_.set_on_commit({}); }

int Overlays::overlay_level() const {
  return lowered_.load() == 0 ? platform::window_level::overlay : platform::window_level::lowered;
}

void Overlays::post(std::move_only_function<void()> job) {
  if (shell_) shell_->post(std::move(job));
}

void Overlays::send(std::string_view label, std::string_view event, const json::Raw& payload) {
  if (shell_) shell_->send_to(label, event, payload);
}

void Overlays::sync_overlays() {
  // The wanted set is worked out on the main thread, just before the reconcile, so that no session's strand waits for
  // the window system and the last of several syncs sees the latest state.
  post([this] { reconcile(wanted_now()); });
  if (poller_) poller_->ensure_started();
}

WantedOverlays Overlays::wanted_now() {
  WantedInputs inputs{
      state_.posture(), state_.pointer_kind(), hub_.connections().viewed_display(), {}, logs_.sources_with_ink()};
  if (!inputs.viewed || !capture::is_window_source(*inputs.viewed)) {
    for (const auto& display : backend_.list_sources()) inputs.displays.push_back(display.id);
  }
  WantedSet wanted = wanted_overlays(inputs, [this](std::string_view source) { return geometry_.source_rect(source); });
  if (tracker_) {
    if (wanted.followed) {
      tracker_->watch(*wanted.followed);
    } else {
      tracker_->unwatch();
    }
  }
  return std::move(wanted.overlays);
}

void Overlays::sync_drawing_mirrors() {
  sync_overlays();
  hub_.ports().recording.call(&hub::RecordingControl::set_recording_pointer_kind,
                              std::string(name_of(state_.pointer_kind())));
  if (cursor_hide_) cursor_hide_->set_hidden(state_.pointer_kind() != PointerKind::os);
  if (pointer_feed_) pointer_feed_->sync();
  if (main_thread_mirrors_) post([this] { main_thread_mirrors_(); });
}

void Overlays::reconcile(WantedOverlays wanted) {
  const Posture posture = state_.posture();
  const PointerKind pointer = state_.pointer_kind();
  const bool editable = is_editable(posture);

  for (auto window = windows_.begin(); window != windows_.end();) {
    const LabelledWindow labelled = parse_label(window->first);
    if (keeps_window(labelled, wanted, posture, pointer)) {
      ++window;
      continue;
    }
    if (labelled.role == WindowRole::grid)
      kDrawLog.debug("overlay-grid: destroying {} (armed={})", window->first, editable);
    const std::string source(labelled.source);
    told_editable_.erase(window->second.get());
    window = windows_.erase(window);
    if (labelled.role == WindowRole::overlay) state_.remove_overlay(source);
  }
  std::erase_if(trails_, [this](const auto& trail) { return !windows_.contains(pointer_label(trail.first)); });

  const std::vector<std::string> ink = logs_.sources_with_ink();
  const std::vector<std::string> content = state_.sources_showing_ink();
  for (const auto& [source, rect] : wanted) {
    platform::PageWindow* overlay = ensure_overlay_window(source, rect, shows(source, editable, ink, content));
    if (!overlay) continue;
    overlay->set_ignores_mouse(!editable);
    // The page reads it again at each telling, and reads afresh what it attaches to, so it is told only a change.
    if (const auto [told, first] = told_editable_.try_emplace(overlay, editable); first || told->second != editable) {
      told->second = editable;
      overlay->send("overlay:editable", json::to_raw(EditablePayload{editable}));
    }
    if (editable) ensure_grid_companion(source, rect, *overlay);
    if (pointer != PointerKind::os) ensure_pointer_companion(source, rect);
  }

  give_keys(posture == Posture::text_editing ? std::optional(overlay_label(current_drawing_display())) : std::nullopt);
  rects_.exchange(std::move(wanted));
  remember_shown();
  if (tracker_) tracker_->poke();
}

bool Overlays::shows(std::string_view source, bool editable, const std::vector<std::string>& ink,
                     const std::vector<std::string>& content) {
  if (editable || std::ranges::binary_search(ink, source) || std::ranges::binary_search(content, source)) return true;
  const auto pens = pens_.lock();
  const auto pen = pens->find(source);
  return pen != pens->end() && pen->second > hub_.clock().now();
}

bool Overlays::shows_now(std::string_view source) {
  return shows(source, is_editable(state_.posture()), logs_.sources_with_ink(), state_.sources_showing_ink());
}

void Overlays::note_pen(const std::string& source) {
  pens_.lock()->insert_or_assign(source, hub_.clock().now() + kPenShows);
  wake(source);
}

void Overlays::wake(const std::string& source) {
  if (shown_.lock()->contains(source)) return;
  post([this, source] { show_if_due(source); });
}

void Overlays::show_if_due(const std::string& source) {
  platform::PageWindow* overlay = find(overlay_label(source));
  if (!overlay || overlay->visible() || !may_show(source) || !shows_now(source)) return;
  overlay->show_without_focus();
  overlay->set_level(overlay_level());
  remember_shown();
}

void Overlays::remember_shown() {
  std::set<std::string, std::less<>> shown;
  for (const auto& [label, window] : windows_) {
    const LabelledWindow labelled = parse_label(label);
    if (labelled.role == WindowRole::overlay && window->visible()) shown.emplace(labelled.source);
  }
  shown_.exchange(std::move(shown));

  const Instant now = hub_.clock().now();
  std::optional<Instant> next;
  {
    auto pens = pens_.lock();
    std::erase_if(*pens, [now](const auto& pen) { return pen.second <= now; });
    for (const auto& pen : *pens) next = std::min(next.value_or(pen.second), pen.second);
  }
  pen_check_ = next ? hub_.clock().call_after(*next - now, [this] { sync_overlays(); }) : Subscription();
}

void Overlays::give_keys(std::optional<std::string> label) {
  if (label == keyed_) return;
  if (platform::PageWindow* had = keyed_ ? find(*keyed_) : nullptr) had->set_takes_keys(false);
  platform::PageWindow* takes = label ? find(*label) : nullptr;
  if (takes) takes->set_takes_keys(true);
  keyed_ = takes ? std::move(label) : std::nullopt;
}

std::vector<platform::WindowNumber> Overlays::pointer_windows() const {
  std::vector<platform::WindowNumber> numbers;
  for (const auto& [label, window] : windows_) {
    const WindowRole role = parse_label(label).role;
    if (role != WindowRole::grid && role != WindowRole::pointer) continue;
    if (const auto number = window->number()) numbers.push_back(*number);
  }
  for (const auto& [source, trail] : trails_) {
    if (const auto number = trail->number()) numbers.push_back(*number);
  }
  return numbers;
}

platform::PageWindow* Overlays::find(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

platform::PageWindow* Overlays::open(const std::string& label, std::string title, std::string page) {
  if (platform::PageWindow* window = find(label)) return window;
  auto opened = shell_->open_window({.kind = platform::WindowKind::overlay,
                                     .label = label,
                                     .title = std::move(title),
                                     .page = std::move(page),
                                     // A drawn pointer's page redraws only its glyph, and only when it changes.
                                     .small_repaints = parse_label(label).role == WindowRole::pointer,
                                     // A stroke changes a small part of a window that covers a display.
                                     .small_changes = parse_label(label).role == WindowRole::overlay,
                                     .web_process = std::string(kWebProcess)});
  if (!opened) {
    const std::string kind = label.substr(0, label.find(':'));
    kDrawLog.error("{}: failed to create {}: {}", kind, label, opened.error());
    return nullptr;
  }
  return windows_.emplace(label, *std::move(opened)).first->second.get();
}

void Overlays::place(platform::PageWindow& window, const Rect& rect, int level, bool shown) {
  window.set_frame(rect);
  if (shown) {
    window.show_without_focus();
  } else if (window.visible()) {
    window.hide();
  }
  window.set_level(level);
}

bool Overlays::may_show(std::string_view source) const {
  return !capture::is_window_source(source) || !tracker_ || tracker_->visible(source) != false;
}

platform::PageWindow* Overlays::ensure_overlay_window(const std::string& source, const Rect& rect, bool shows) {
  const std::string label = overlay_label(source);
  const bool opened = find(label) == nullptr;
  platform::PageWindow* window = open(label, "Velnor Overlay", std::string(kOverlayPage));
  if (!window) return nullptr;
  // Only a new overlay starts out letting the pointer through. Doing so again on every pass would open a gap, until
  // the caller takes the pointer back, in which a click falls through to the window below.
  if (opened) window->set_ignores_mouse(true);
  // Ink is for the people in the room and the clients' own canvases: never in a picture of the screen.
  window->set_protected(true);
  place(*window, rect, overlay_level(), shows && may_show(source));
  state_.set_overlay_window_id(source, window->number());
  return window;
}

void Overlays::ensure_grid_companion(const std::string& source, const Rect& rect, const platform::PageWindow& overlay) {
  const std::string label = grid_label(source);
  const bool existed = find(label) != nullptr;
  platform::PageWindow* grid = open(label, "Velnor Grid", std::string(kGridPage));
  if (!grid) return;
  if (!existed) kDrawLog.debug("overlay-grid: created {}", label);
  grid->set_ignores_mouse(true);
  apply_content_protection(*grid, "overlay-grid", hub_.settings());
  place(*grid, rect, overlay_level(), may_show(source));
  grid->order_below(overlay);
}

void Overlays::ensure_pointer_companion(const std::string& source, const Rect& rect) {
  const std::string label = pointer_label(source);
  const bool existed = find(label) != nullptr;
  platform::PageWindow* pointer = open(label, "Velnor Pointer", std::string(kPointerPage));
  if (!pointer) return;
  if (!existed) kDrawLog.debug("overlay-pointer: created {}", label);
  pointer->set_ignores_mouse(true);
  pointer->set_protected(true);
  const auto at = pointer_at_.find(source);
  const bool over = at != pointer_at_.end() && rect.contains(at->second);
  place(*pointer, pointer_box(over ? at->second : rect.center()), platform::window_level::pointer,
        over && may_show(source));
  state_.set_pointer_window_id(source, pointer->number());
  ensure_trail(source, rect, *pointer);
}

void Overlays::ensure_trail(const std::string& source, const Rect& rect, const platform::PageWindow& pointer) {
  auto trail = trails_.find(source);
  if (trail == trails_.end()) {
    auto opened = shell_->open_trail_window();
    if (!opened) return kDrawLog.debug("overlay-pointer: no trail for {}: {}", source, opened.error());
    trail = trails_.emplace(source, *std::move(opened)).first;
  }
  trail->second->set_frame(rect);
  trail->second->set_shown(may_show(source), &pointer);
}

void Overlays::show_pointer(const std::string& source, std::optional<Point> at) {
  post([this, source, at] { move_pointer(source, at); });
}

void Overlays::move_pointer(const std::string& source, std::optional<Point> at) {
  if (at) {
    pointer_at_.insert_or_assign(source, *at);
  } else {
    pointer_at_.erase(source);
  }
  platform::PageWindow* pointer = find(pointer_label(source));
  if (!pointer) return;
  if (!at) {
    if (pointer->visible()) pointer->hide();
    return;
  }
  // Its page draws nothing new for a move: only the window goes.
  const Rect box = pointer_box(*at);
  pointer->move_to({box.x, box.y});
  if (pointer->visible() || !may_show(source)) return;
  pointer->show_without_focus();
  pointer->set_level(platform::window_level::pointer);
}

void Overlays::show_trail(const std::string& source, std::vector<platform::TrailSegment> segments) {
  post([this, source, segments = std::move(segments), color = trail_color_.copy()]() mutable {
    const auto trail = trails_.find(source);
    if (trail != trails_.end()) trail->second->show_segments(std::move(segments), color);
  });
}

void Overlays::ensure_shown_blocking(const std::string& source) {
  if (!shell_) return;
  const std::optional<Rect> rect = geometry_.source_rect(source);
  if (!rect) return;
  auto shown = std::make_shared<std::promise<void>>();
  std::future<void> done = shown->get_future();
  post([this, source, rect = *rect, shown] {
    ensure_overlay_window(source, rect, shows_now(source));
    rects_.lock()->insert_or_assign(source, rect);
    remember_shown();
    shown->set_value();
  });
  done.wait_for(kShownWait);  // The window still comes later.
}

void Overlays::set_lowered(std::uint8_t bit, bool on) {
  const std::uint8_t before = on ? lowered_.fetch_or(bit) : lowered_.fetch_and(static_cast<std::uint8_t>(~bit));
  if (!change_lowered(before, bit, on).flipped) return;
  post([this] {
    const int level = overlay_level();
    for (const auto& [label, window] : windows_) {
      const WindowRole role = parse_label(label).role;
      if (role == WindowRole::overlay || role == WindowRole::grid) window->set_level(level);
    }
  });
}

void Overlays::reposition(const std::string& source, const Rect& rect) {
  post([this, source, rect] { move_window_overlay(source, rect); });
}

void Overlays::move_window_overlay(const std::string& source, Rect rect) {
  platform::PageWindow* overlay = find(overlay_label(source));
  if (!overlay) return;
  const std::optional<Rect> before = [&]() -> std::optional<Rect> {
    const auto rects = rects_.lock();
    const auto found = rects->find(source);
    return found == rects->end() ? std::nullopt : std::optional(found->second);
  }();
  const bool crossed =
      !before || geometry_.display_at_point(before->center()) != geometry_.display_at_point(rect.center());
  for (platform::PageWindow* window : {overlay, find(grid_label(source))}) {
    if (!window) continue;
    window->set_frame(rect);
    if (crossed) window->set_level(overlay_level());
  }
  rects_.lock()->insert_or_assign(source, rect);
}

void Overlays::set_visible(const std::string& source, bool visible) {
  post([this, source, visible] {
    platform::PageWindow* overlay = find(overlay_label(source));
    for (platform::PageWindow* window : {overlay, find(grid_label(source))}) {
      if (!window) continue;
      if (!visible) {
        window->hide();
      } else if (window != overlay || shows_now(source)) {
        window->show_without_focus();
      }
    }
    remember_shown();
  });
}

namespace {

ClipPayload clip_of(const window_track::Clip& rects) {
  if (!rects) return {};
  std::vector<RectPayload> payload;
  for (const Rect& rect : *rects) payload.push_back(RectPayload::of(rect));
  return {std::move(payload)};
}

}  // namespace

void Overlays::set_clip(const std::string& source, const window_track::Clip& clip) {
  send(overlay_label(source), "overlay:clip", json::to_raw(clip_of(clip)));
}

ClipPayload Overlays::clip_payload(std::string_view source) const {
  return tracker_ ? clip_of(tracker_->clip_for(source)) : ClipPayload{};
}

void Overlays::mark_attach_stale() {
  std::vector<std::string> sources;
  for (const auto& entry : *rects_.lock()) sources.push_back(entry.first);
  for (const std::string& source : sources) send(overlay_label(source), "overlay:attach-stale", {});
}

void Overlays::show_attach_hint(const std::string& source, std::optional<AttachHintPayload> hint) {
  {
    auto hints = attach_hints_.lock();
    if (hint) {
      hints->insert_or_assign(source, *hint);
    } else {
      hints->erase(source);
    }
  }
  send(grid_label(source), "overlay-grid:attach", json::to_raw(hint));
}

std::optional<AttachHintPayload> Overlays::attach_hint(std::string_view source) const {
  const auto hints = attach_hints_.lock();
  const auto found = hints->find(source);
  if (found == hints->end()) return std::nullopt;
  return found->second;
}

void Overlays::control_all(const json::Value& payload) {
  if (const auto* kind = payload["kind"].get_if<std::string>(); kind && *kind == "style") {
    if (const auto* object = payload.get_if<json::Object>(); object && object->contains("style"))
      last_style_.exchange(payload["style"]);
    if (const auto* text = payload["style"]["color"].get_if<std::string>()) {
      if (const auto color = hex_color(*text)) trail_color_.exchange(*color);
    }
  }
  if (!shell_) return;
  const json::Raw raw = json::to_raw(payload);
  shell_->send_to_prefix(kOverlayPrefix, "overlay:control", raw);
  shell_->send_to_prefix(kPointerPrefix, "overlay:control", raw);
}

std::string Overlays::current_drawing_display() const {
  if (auto active = state_.active_display()) return *std::move(active);
  if (auto viewed = hub_.connections().viewed_display()) return *std::move(viewed);
  return main_display();
}

std::string Overlays::main_display() const {
  for (const platform::DisplayInfo& display : geometry_.displays().list()) {
    if (display.main) return capture::display_source(display.number);
  }
  return capture::display_source(0);
}

void Overlays::control_active(const json::Value& payload) {
  send(overlay_label(current_drawing_display()), "overlay:control", json::to_raw(payload));
}

void Overlays::clear_all_ink() {
  const std::size_t cleared = logs_.forget_all_ink().size();
  announce_drawing();
  kDrawLog.info("cleared all ink ({} source(s) had a drawing)", cleared);
}

void Overlays::announce_drawing() const {
  hub_.events().emit("drawing:changed", hub::SwitchChanged{hub_.switches().is_drawing_enabled()});
}

bool Overlays::drawing_present() const {
  const std::string source = hub_.connections().viewed_display().value_or(main_display());
  return state_.overlay_content(source) && hub_.switches().is_drawing_enabled();
}

PointerState Overlays::pointer_state() const {
  return {std::string(name_of(state_.pointer_kind())), last_style_.copy()};
}

void Overlays::show_outline(const std::string& label, std::string title, std::string_view key, const Rect& display,
                            std::string_view event, json::Raw payload) {
  platform::PageWindow* window = find(label);
  if (!window) {
    auto opened = shell_->open_window({.kind = platform::WindowKind::overlay,
                                       .label = label,
                                       .title = std::move(title),
                                       .page = std::string(kGridPage),
                                       .web_process = std::string(kWebProcess)});
    if (!opened) {
      kDrawLog.warn("{}: failed to create {}: {}", label.substr(0, label.find(':')), label, opened.error());
      return;
    }
    window = windows_.emplace(label, *std::move(opened)).first->second.get();
  }
  window->set_ignores_mouse(true);
  apply_content_protection(*window, key, hub_.settings());
  place(*window, display, platform::window_level::overlay, true);
  window->send(event, payload);
}

void Overlays::close_prefix(std::string_view prefix) {
  std::erase_if(windows_, [&](const auto& window) {
    if (!window.first.starts_with(prefix)) return false;
    told_editable_.erase(window.second.get());
    return true;
  });
}

void Overlays::show_record_outline(const std::string& display, Rect region) {
  record_outline_.exchange(region);
  const std::optional<Rect> rect = geometry_.display_rect(display);
  if (!rect) return;
  post([this, label = std::string(kRecordOutlinePrefix) + display, rect = *rect, region] {
    show_outline(label, "Velnor Recording Area", "record-outline", rect, "overlay-grid:record-frame",
                 json::to_raw(region));
  });
}

void Overlays::hide_record_outline() {
  record_outline_.exchange(std::nullopt);
  post([this] { close_prefix(kRecordOutlinePrefix); });
}

void Overlays::show_scroll_outline(const std::string& display, ScrollGuide guide) {
  scroll_guide_.exchange(guide);
  const std::optional<Rect> rect = geometry_.display_rect(display);
  if (!rect) return;
  post([this, label = std::string(kScrollOutlinePrefix) + display, rect = *rect, guide = std::move(guide)] {
    show_outline(label, "Velnor Scrolling Capture", "scroll-outline", rect, "overlay-grid:scroll-guide",
                 json::to_raw(guide));
  });
}

void Overlays::update_scroll_guide(ScrollGuide guide) {
  {
    const auto stored = scroll_guide_.lock();
    if (!*stored || **stored == guide) return;
    *stored = guide;
  }
  if (shell_) shell_->send_to_prefix(kScrollOutlinePrefix, "overlay-grid:scroll-guide", json::to_raw(guide));
}

void Overlays::hide_scroll_outline() {
  scroll_guide_.exchange(std::nullopt);
  post([this] { close_prefix(kScrollOutlinePrefix); });
}

std::optional<std::string> Overlays::display_at(Point point) const {
  for (const platform::DisplayInfo& display : geometry_.displays().list()) {
    if (display.bounds.contains(point)) return capture::display_source(display.number);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, Rect>> Overlays::overlay_rects() const {
  const auto rects = rects_.lock();
  return {rects->begin(), rects->end()};
}

}  // namespace velnor::drawing
