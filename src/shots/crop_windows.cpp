#include "shots/crop_windows.hpp"

#include <unistd.h>

#include "base/async/task.hpp"
#include "base/logging.hpp"
#include "base/thread.hpp"
#include "drawing/protection.hpp"
#include "input/foreground.hpp"

namespace velnor::shots::crop {
namespace {

constexpr logging::Logger kLog{"velnor::shots"};

struct AltPayload {
  bool alt = false;
  JSON_FIELDS(alt)
};

}  // namespace

std::string window_label(std::string_view display) { return fmt::format("{}{}", kLabelPrefix, display); }

CropWindows::CropWindows(platform::Shell* shell, Runtime& runtime, Clock& clock, hub::Hub hub,
                         capture::Geometry geometry, Result<std::unique_ptr<platform::PointerProbe>> probe,
                         const PendingCapture& pending)
    : shell_(shell), runtime_(runtime), clock_(clock), hub_(std::move(hub)), geometry_(geometry), pending_(pending) {
  if (probe) {
    probe_ = std::move(*probe);
  } else {
    probe_error_ = probe.error().text();
  }
}

CropWindows::~CropWindows() {
  generation_.fetch_add(1);
  const std::scoped_lock lock(watcher_mutex_);
  watcher_ = {};
}

void CropWindows::post(std::move_only_function<void()> job) {
  if (shell_) shell_->post(std::move(job));
}

std::uint64_t CropWindows::open(std::vector<std::string> displays, CaptureIntent intent) {
  const std::uint64_t generation = generation_.fetch_add(1) + 1;
  {
    const std::scoped_lock lock(ready_mutex_);
    ready_ = {generation, std::set<std::string, std::less<>>{}};
  }
  {
    std::optional<Front> front;
    platform::Windows& windows = geometry_.windows();
    const auto pid = input::frontmost_app_pid(windows);
    const auto active = windows.active();
    if (pid && active && *pid != ::getpid()) front = Front{*pid, *active};
    const std::scoped_lock lock(front_mutex_);
    previous_front_ = front;
  }
  keyed_.exchange(std::nullopt);
  post([this] {
    if (sync_shortcuts_) sync_shortcuts_();
  });
  {
    const std::scoped_lock lock(watcher_mutex_);
    watcher_ = {};
    if (!probe_) {
      kLog.warn("crop: pointer-follow spawn failed; hover works on one screen only: {}", probe_error_);
    } else {
      try {
        watcher_ =
            start_thread("crop-session-watch", [this, generation](std::stop_token stop) { watch(stop, generation); });
      } catch (const std::system_error& error) {
        kLog.warn("crop: pointer-follow spawn failed; hover works on one screen only: {}", error.what());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<Rect>>> placed;
  for (const std::string& display : displays) placed.emplace_back(display, geometry_.display_rect(display));
  post([this, placed = std::move(placed), intent] {
    for (const auto& [display, rect] : placed) {
      platform::PageWindow* window = ensure_window(display, rect);
      if (!window) continue;
      CropInfo info = pending_.info(display).value_or(CropInfo{.intent = intent});
      window->send("crop:open", json::to_raw(info));
    }
  });
  start_watchdog(generation, std::move(displays));
  return generation;
}

void CropWindows::start_watchdog(std::uint64_t generation, std::vector<std::string> displays) {
  spawn(make_strand(runtime_),
        [](CropWindows* self, std::uint64_t generation, std::vector<std::string> displays) -> Task<> {
          co_await sleep_for(self->clock_, kReadyGrace);
          if (self->generation() != generation) co_return;
          for (const std::string& display : displays) {
            if (self->reported_ready(generation, display)) continue;
            kLog.warn("crop: {} never reported ready; showing it anyway", display);
            self->reveal(display);
          }
        }(this, generation, std::move(displays)));
}

platform::PageWindow* CropWindows::find(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

platform::PageWindow* CropWindows::ensure_window(const std::string& display, const std::optional<Rect>& rect) {
  const std::string label = window_label(display);
  platform::PageWindow* window = find(label);
  if (!window) {
    platform::WindowSpec spec{
        .kind = platform::WindowKind::overlay, .label = label, .title = "Select capture", .page = std::string(kPage)};
    if (rect) spec.size = {static_cast<int>(rect->width), static_cast<int>(rect->height)};
    auto opened = shell_->open_window(std::move(spec));
    if (!opened) {
      kLog.error("crop: failed to create window for {}: {}", display, opened.error());
      return nullptr;
    }
    window = windows_.emplace(label, std::move(*opened)).first->second.get();
  }
  drawing::apply_content_protection(*window, "crop", hub_.settings());
  window->set_level(kLevel);
  if (rect) window->set_frame(*rect);
  return window;
}

void CropWindows::report_ready(const std::string& display) {
  // A page that was still loading when the option key was first read missed it.
  alt_unheard_.store(true);
  {
    const std::scoped_lock lock(ready_mutex_);
    if (ready_.displays) ready_.displays->insert(display);
  }
  reveal(display);
}

bool CropWindows::reported_ready(std::uint64_t generation, std::string_view display) const {
  const std::scoped_lock lock(ready_mutex_);
  return ready_.generation == generation && ready_.displays && ready_.displays->contains(display);
}

void CropWindows::reveal(const std::string& display) {
  post([this, display] {
    // An overlay-kind window shows without the window manager, and takes the keyboard only when asked.
    platform::PageWindow* window = find(window_label(display));
    if (!window) return;
    window->present();
    keyed_.exchange(display);
  });
}

void CropWindows::claim_selection(const std::string& display) {
  post([this, keep = window_label(display)] {
    for (const auto& [label, window] : windows_) {
      if (label != keep) window->send("crop:deselect", json::Raw{});
    }
  });
}

void CropWindows::push_areas(const std::string& display, std::uint64_t generation,
                             const std::vector<OfferedRegion>& regions) {
  if (regions.empty() || generation != this->generation() || !shell_) return;
  shell_->send_to(window_label(display), "crop:areas", json::to_raw(regions));
}

void CropWindows::push_text_boxes(const std::string& display, std::uint64_t generation, bool recognised,
                                  const std::vector<captures::code::TextBox>& boxes) {
  if (boxes.empty() || generation != this->generation() || !shell_) return;
  shell_->send_to(window_label(display), recognised ? "crop:text" : "crop:ui", json::to_raw(boxes));
}

void CropWindows::push_alt(bool alt) {
  if (shell_) shell_->send_to_prefix(kLabelPrefix, "crop:alt", json::to_raw(AltPayload{alt}));
}

void CropWindows::close() {
  generation_.fetch_add(1);
  {
    const std::scoped_lock lock(ready_mutex_);
    ready_.displays.reset();
  }
  post([this] {
    if (sync_shortcuts_) sync_shortcuts_();
    for (const auto& [label, window] : windows_) {
      window->send("crop:clear", json::Raw{});
      window->set_takes_keys(false);
      window->hide();
    }
  });
}

void CropWindows::restore_focus() {
  std::optional<Front> front;
  {
    const std::scoped_lock lock(front_mutex_);
    front = std::exchange(previous_front_, std::nullopt);
  }
  if (!front) return;
  post([this, front = *front] {
    platform::Windows& windows = geometry_.windows();
    if (!windows.find(front.window)) {
      kLog.debug("crop: could not hand focus back to pid {}: {}", front.pid, "window or owning app not found");
    } else if (!windows.activate(front.window)) {
      kLog.debug("crop: could not hand focus back to pid {}: {}", front.pid, "OS declined to activate the app");
    }
  });
}

void CropWindows::forget_focus() {
  const std::scoped_lock lock(front_mutex_);
  previous_front_.reset();
}

void CropWindows::watch(std::stop_token stop, std::uint64_t generation) {
  std::optional<bool> alt_sent;
  while (!stop.stop_requested() && this->generation() == generation) {
    std::this_thread::sleep_for(kWatchPeriod);
    if (this->generation() != generation) break;
    const auto sample = probe_->sample();
    if (!sample) continue;
    if (alt_sent != sample->alt || alt_unheard_.exchange(false)) {
      push_alt(sample->alt);
      alt_sent = sample->alt;
    }
    const auto display = geometry_.display_at_point(sample->position);
    if (!display || display == keyed_.copy()) continue;
    // Taken only once that window shows, so that a hidden one is tried again on the next pass.
    post([this, display = *display, generation] {
      platform::PageWindow* window = find(window_label(display));
      if (!window || !window->visible() || this->generation() != generation) return;
      // Every window took the keyboard when it was shown, and the last one shown has it: it is taken again.
      window->set_takes_keys(false);
      window->set_takes_keys(true);
      if (!window->focused()) kLog.debug("crop: {}, holds the pointer but is not the key window", window->label());
      keyed_.exchange(display);
    });
  }
}

}  // namespace velnor::shots::crop
