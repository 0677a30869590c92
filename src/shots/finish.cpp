#include "base/logging.hpp"
#include "base/time_text.hpp"
#include "captures/downloads.hpp"
#include "hub/ports.hpp"
#include "hub/settings/settings.hpp"
#include "platform/desktop_services.hpp"
#include "shots/flow.hpp"

// Finishing an interactive capture, or cancelling it, and handing the stored capture on.
namespace velnor::shots {
namespace {

constexpr logging::Logger kLog{"velnor::shots"};

using Clock = std::chrono::steady_clock;

struct CaptureAnnouncement {
  std::string capture_id;
  std::optional<Rect> region;
  bool edit = false;
  JSON_FIELDS(capture_id, (region, or_null), edit)
};

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

void remove_files_of(const crop::Pending& pending) {
  remove_quietly(pending.frame_png);
  if (pending.ink_png) remove_quietly(*pending.ink_png);
}

}  // namespace

void cleanup_pending(crop::PendingMap pending) {
  for (const auto& [display, frozen] : pending) remove_files_of(frozen);
}

Result<fs::path> archive_and_locate(const captures::CaptureStore& store, std::string_view id) {
  const captures::Capture record = TRY(store.capture(id));
  TRY(store.archive_capture(id));
  return fs::path(record.path);
}

Task<Result<>> Shots::finish_capture(std::string display, std::optional<Rect> region,
                                     std::optional<scroll_shot::Request> scroll, std::optional<CaptureThen> then) {
  auto pending = pending_.end();
  if (!pending) {
    windows_.close();
    windows_.restore_focus();
    co_return Result<>{};
  }
  co_return co_await finish_pending_capture(std::move(*pending), std::move(display), region, std::move(scroll), then);
}

void Shots::cancel_capture() {
  if (auto pending = pending_.end()) cleanup_pending(std::move(*pending));
  windows_.close();
  windows_.restore_focus();
}

std::optional<Result<captures::annot::CaptureFiles>> Shots::scroll_files(const std::string& display,
                                                                         std::optional<Rect> region,
                                                                         const scroll_shot::Request& request) const {
  if (!scrolling_) return std::nullopt;
  auto shot = scroll_shot::capture(*scrolling_, display, region.value_or(Rect{0, 0, 1, 1}), request);
  if (!shot) {
    kLog.warn("scroll shot: {}; saving the visible area instead", shot.error());
    return std::nullopt;
  }
  return shot->into_files(display);
}

Task<Result<>> Shots::finish_pending_capture(crop::PendingMap pending, std::string display, std::optional<Rect> region,
                                             std::optional<scroll_shot::Request> scroll,
                                             std::optional<CaptureThen> then) {
  if (region) static_cast<void>(shutter_.hub.settings().remember_crop_region(display, *region));
  auto found = pending.find(display);
  if (found == pending.end()) {
    cleanup_pending(std::move(pending));
    windows_.close();
    windows_.restore_focus();
    co_return Result<>{};
  }
  auto chosen = std::make_shared<crop::Pending>(std::move(found->second));
  pending.erase(found);

  if (scroll) {
    // The scrolling capture drives the application behind the crop windows.
    windows_.close();
    windows_.restore_focus();
  }
  auto stored = co_await run_blocking(runtime_, [this, chosen, display, region, scroll]() -> Result<std::string> {
    auto scrolled = scroll ? scroll_files(display, region, *scroll) : std::nullopt;
    if (scrolled && !*scrolled) return std::unexpected(std::move(*scrolled).error());
    const auto files = scrolled ? std::move(**scrolled) : TRY(finish(chosen->draft, region, shutter_.cursors));
    const auto started = Clock::now();
    const auto capture = TRY(store_.save_capture(files, std::nullopt));
    kLog.info("capture finish: save in {}", elapsed_text(Clock::now() - started));
    remove_files_of(*chosen);
    return capture.id;
  });
  cleanup_pending(std::move(pending));

  const auto started = Clock::now();
  windows_.close();
  // The editor takes the keyboard itself, but only once there is a capture to edit.
  if (then == CaptureThen::edit && stored) {
    windows_.forget_focus();
  } else {
    windows_.restore_focus();
  }
  push_huds();
  kLog.info("capture finish: crop close + hud push in {}", elapsed_text(Clock::now() - started));
  if (!stored) co_return std::unexpected(std::move(stored).error());
  if (!then) {
    announce(*stored, region, false);
    co_return Result<>{};
  }
  co_return co_await hand_off_capture(*stored, *then, region);
}

Task<Result<>> Shots::hand_off_capture(const std::string& id, CaptureThen then, std::optional<Rect> region) {
  if (then == CaptureThen::edit) {
    announce(id, region, true);
    co_return Result<>{};
  }
  const captures::CaptureStore& store = store_;
  std::optional<fs::path> copy;
  if (then == CaptureThen::download) {
    auto saved =
        co_await run_blocking(runtime_, [store, id] { return captures::save_capture_to_downloads(store, id); });
    if (!saved) co_return std::unexpected(std::move(saved).error());
    copy = std::move(*saved);
  }
  auto archived = co_await run_blocking(runtime_, [store, id] { return archive_and_locate(store, id); });
  if (!archived) co_return std::unexpected(std::move(archived).error());
  // Archived, so it leaves the panel now, whatever becomes of the rest.
  push_huds();
  if (copy) co_return co_await run_blocking(runtime_, [copy = *copy] { return platform::reveal(copy); });
  co_return co_await clipboard_.copy_files({*archived});
}

void Shots::announce(const std::string& id, std::optional<Rect> region, bool edit) const {
  if (shell_) shell_->send_to("hud", "captures:capture", json::to_raw(CaptureAnnouncement{id, region, edit}));
}

void Shots::push_huds() const {
  shutter_.hub.ports().huds.call(&hub::Huds::push_state);
  shutter_.hub.ports().huds.call(&hub::Huds::push_controls);
}

}  // namespace velnor::shots
