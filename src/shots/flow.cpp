#include "shots/flow.hpp"

#include <unistd.h>

#include <future>

#include "ax/focus.hpp"
#include "base/base64.hpp"
#include "base/fsutil.hpp"
#include "base/logging.hpp"
#include "base/time_text.hpp"
#include "image/capture_shot.hpp"
#include "input/foreground.hpp"

// Opening an interactive capture: every display frozen, its backdrop written, then the crop windows over them.
namespace velnor::shots {
namespace {

constexpr logging::Logger kLog{"velnor::shots"};
constexpr auto kSelectionWait = std::chrono::milliseconds(300);

using Clock = std::chrono::steady_clock;

/// The ink file beside a backdrop: "capture-….png" becomes "capture-….ink.png".
fs::path ink_path_for(const fs::path& backdrop) {
  fs::path ink = backdrop;
  ink.replace_extension("ink.png");
  return ink;
}

struct Grab {
  std::string display;
  CaptureDraft draft;
  std::vector<crop::OfferedRegion> regions;
};

struct Backdrop {
  std::string display;
  capture::FramePtr frame;
  fs::path path;
  std::optional<std::string> ink;
};

using Selection = std::optional<ax::FocusedSelection>;

crop::CodeSelection code_selection(ax::FocusedSelection selection) {
  return {.text = std::move(selection.text),
          .document_url = std::move(selection.document),
          .window_title = std::move(selection.window_title),
          .app = std::move(selection.app_title)};
}

std::size_t characters_in(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

using Rasters = std::map<std::string, crop::CropRaster, std::less<>>;

/// Blocks. Writes each display's backdrop and ink beside it, and answers the luma rasters of those whose backdrop was
/// written: a display that fails is left out, with a warning.
Rasters write_backdrops(const std::vector<Backdrop>& backdrops) {
  const auto started = Clock::now();
  Rasters written;
  for (const Backdrop& backdrop : backdrops) {
    const auto view = backdrop.frame->as_bgra();
    auto png = view ? image::preview_png(*view) : std::unexpected(view.error());
    if (!png) {
      kLog.warn("capture begin: backdrop encode failed for {}: {}", backdrop.display, png.error());
      continue;
    }
    if (auto stored = fsutil::write_atomic(backdrop.path, *png); !stored) {
      kLog.warn("capture begin: backdrop write failed for {}: {}", backdrop.display, stored.error());
      continue;
    }
    if (backdrop.ink) static_cast<void>(fsutil::write_atomic(ink_path_for(backdrop.path), *backdrop.ink));
    const image::LumaRaster luma = image::downscale_luma(view->bytes, view->width, view->height, image::kBgraLuma);
    const std::string_view bytes(reinterpret_cast<const char*>(luma.bytes.data()), luma.bytes.size());
    written.emplace(backdrop.display, crop::CropRaster{luma.width, luma.height, base64::encode(bytes)});
  }
  kLog.info("capture begin: encoded {} backdrop(s) in {}", written.size(), elapsed_text(Clock::now() - started));
  return written;
}

/// Blocks for 300 ms at most. A read that is slow or fails holds nothing up: there is then no selection.
std::optional<crop::CodeSelection> selection_within(const std::shared_future<Selection>& read) {
  if (read.wait_for(kSelectionWait) != std::future_status::ready) {
    kLog.info("capture begin: gave up waiting for the focused app's selection");
    return std::nullopt;
  }
  try {
    auto selection = read.get();
    if (!selection) return std::nullopt;
    kLog.info("capture begin: {} chars selected in the front app", characters_in(selection->text));
    return code_selection(std::move(*selection));
  } catch (...) {
    kLog.warn("capture begin: reading the selection failed: {}", describe_failure(std::current_exception()));
    return std::nullopt;
  }
}

}  // namespace

Shots::Shots(Runtime& runtime, Shutter shutter, const captures::CaptureStore& store, crop::PendingCapture& pending,
             crop::CropWindows& windows, platform::Shell* shell, const captures::clipboard::Clipboard& clipboard)
    : runtime_(runtime),
      shutter_(std::move(shutter)),
      store_(store),
      pending_(pending),
      windows_(windows),
      shell_(shell),
      clipboard_(clipboard) {}

void Shots::begin_capture(crop::CaptureIntent intent) {
  spawn(make_strand(runtime_), [](Shots* self, crop::CaptureIntent intent) -> Task<> {
    if (auto opened = co_await self->open_capture_overlay(intent); !opened) kLog.warn("capture: {}", opened.error());
  }(this, intent));
}

Task<Result<>> Shots::open_capture_overlay(crop::CaptureIntent intent) {
  if (!pending_.begin_opening()) co_return Result<>{};
  // Whatever goes wrong while the displays are frozen, the next request may open again.
  auto prepared = co_await prepare_capture_overlay();
  if (!prepared) {
    pending_.abandon();
    co_return std::unexpected(std::move(prepared).error());
  }
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, CaptureDraft>> passes;
  for (const auto& [display, pending] : prepared->frozen) {
    opened.push_back(display);
    if (pending.draft.ax) passes.emplace_back(display, pending.draft);
  }
  if (!pending_.begin(std::move(prepared->frozen), std::move(prepared->regions), std::move(prepared->selection),
                      intent)) {
    push_elements(windows_.open(std::move(opened), intent), std::move(passes));
    co_return Result<>{};
  }
  // The capture shortcut came while the displays were being frozen: the whole screen, with no window.
  auto ended = pending_.end();
  if (!ended) co_return Result<>{};
  const std::string display = whole_screen_source(*ended);
  co_return co_await finish_pending_capture(std::move(*ended), display, std::nullopt, std::nullopt, std::nullopt);
}

Task<Result<Shots::Prepared>> Shots::prepare_capture_overlay() {
  const std::vector<std::string> displays = capture_display_sources();

  // The front application's selection is read beside the grab, and waited for only afterwards.
  auto selection_promise = std::make_shared<std::promise<Selection>>();
  std::shared_future<Selection> selection_read = selection_promise->get_future().share();
  {
    platform::Windows& windows = shutter_.geometry.windows();
    const auto pid = input::frontmost_app_pid(windows);
    const ax::Desktop* desktop = shutter_.desktop;
    runtime_.post_blocking([promise = selection_promise, pid, desktop] {
      try {
        promise->set_value(pid && *pid != ::getpid() && desktop ? ax::focused_selection(*desktop, *pid) : Selection{});
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
  }

  auto grabs = CO_TRY(co_await run_blocking(runtime_, [this, displays]() -> Result<std::vector<Grab>> {
    const auto started = Clock::now();
    std::vector<Grab> grabbed;
    for (const std::string& display : displays) {
      auto draft = grab(shutter_, display);
      if (!draft) {
        kLog.warn("capture begin: grab failed for {}: {}", display, draft.error());
        continue;
      }
      grabbed.push_back({display, std::move(*draft), offered_regions(display)});
    }
    if (grabbed.empty()) return fail("failed to grab any display");
    kLog.info("capture begin: grabbed {} display(s) in {}", grabbed.size(), elapsed_text(Clock::now() - started));
    return grabbed;
  }));

  std::vector<Backdrop> backdrops;
  for (const Grab& grabbed : grabs) {
    backdrops.push_back({grabbed.display, grabbed.draft.frame, store_.pending_capture_path(), grabbed.draft.ink});
  }
  const auto rasters =
      CO_TRY(co_await run_blocking(runtime_, [backdrops]() -> Result<Rasters> { return write_backdrops(backdrops); }));

  Prepared prepared;
  for (std::size_t i = 0; i < grabs.size(); ++i) {
    Grab& grabbed = grabs[i];
    const auto raster = rasters.find(grabbed.display);
    if (raster == rasters.end()) continue;
    const fs::path& path = backdrops[i].path;
    std::optional<fs::path> ink = grabbed.draft.ink ? std::optional(ink_path_for(path)) : std::nullopt;
    prepared.regions.emplace(grabbed.display, std::move(grabbed.regions));
    prepared.frozen.emplace(grabbed.display,
                            crop::Pending(std::move(grabbed.draft), path, std::move(ink), raster->second));
  }
  if (prepared.frozen.empty()) co_return fail("failed to prepare any display's backdrop");
  prepared.selection = co_await run_blocking(runtime_, [selection_read] { return selection_within(selection_read); });
  co_return prepared;
}

Task<Result<>> Shots::capture_chord() {
  if (stop_recording_) {
    auto stopped = co_await run_blocking(runtime_, [stop = stop_recording_] { return stop(); });
    if (stopped) co_return std::move(*stopped);
  }
  auto wanted = pending_.whole_screen();
  if (std::holds_alternative<crop::NotPending>(wanted))
    co_return co_await open_capture_overlay(crop::CaptureIntent::screenshot);
  if (std::holds_alternative<crop::Deferred>(wanted)) co_return Result<>{};
  auto& displays = std::get<crop::PendingMap>(wanted);
  const std::string display = whole_screen_source(displays);
  co_return co_await finish_pending_capture(std::move(displays), display, std::nullopt, std::nullopt, std::nullopt);
}

void Shots::push_elements(std::uint64_t generation, std::vector<std::pair<std::string, CaptureDraft>> passes) {
  for (auto& [display, draft] : passes) {
    runtime_.post_blocking([this, generation, display, job = *draft.ax, frame = draft.frame] {
      const auto pass = job.wait();
      if (!pass) return;
      auto areas = capture::regions::elements(*pass, frame->width, frame->height);
      auto boxes = captures::code::text_boxes(*pass, frame->width, frame->height);
      kLog.info("capture begin: {} content area(s) and {} text box(es) from {} window(s) on {}", areas.size(),
                boxes.size(), pass->windows.size(), display);
      windows_.push_areas(display, generation, areas);
      windows_.push_text_boxes(display, generation, false, boxes);
    });
  }
}

}  // namespace velnor::shots
