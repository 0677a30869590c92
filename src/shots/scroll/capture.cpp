#include "shots/scroll/capture.hpp"

#include <cmath>

#include "ax/actions.hpp"
#include "ax/scroll.hpp"
#include "base/numbers.hpp"
#include "capture/regions/offered.hpp"
#include "capture/regions/windows.hpp"
#include "capture/sources.hpp"
#include "image/png.hpp"
#include "input/wheel.hpp"
#include "shots/draft.hpp"

namespace velnor::shots::scroll_shot {
namespace {

constexpr logging::Logger kLog{"velnor::scroll_shot"};

constexpr std::uint64_t kPixelBudget = 24'000'000;
constexpr double kLeastShareInside = 0.8;
constexpr Duration kBeforeFirstGrab = 200ms;

/// The wheel and the accessibility tree of the host.
class HostHands final : public Hands {
 public:
  HostHands(std::optional<input::Wheel> wheel, const ax::Desktop* desktop, std::optional<Pick> pick)
      : wheel_(std::move(wheel)), desktop_(desktop), pick_(std::move(pick)) {}

  bool wheel(int x, int y, int lines) override { return wheel_ && wheel_->scroll_at(x, y, lines); }
  void move_pointer(int x, int y) override {
    if (wheel_) wheel_->move_pointer(x, y);
  }
  bool set_bar(double value) override {
    return desktop_ && pick_ && ax::scroll_set_value(*desktop_, pick_->window, pick_->path, value);
  }
  bool page(bool down) override {
    if (!desktop_ || !pick_) return false;
    const auto found = ax::resolve_scroll_area(*desktop_, pick_->window, pick_->path);
    return found && ax::perform(*found->app, found->area, down ? "AXScrollDownByPage" : "AXScrollUpByPage");
  }

 private:
  std::optional<input::Wheel> wheel_;
  const ax::Desktop* desktop_;
  std::optional<Pick> pick_;
};

Result<capture::FramePtr> grab_frame(capture::Sources& sources, std::string_view source) {
  auto frame =
      sources.grab_frame_with(source, {.format = capture::CaptureFormat::bgra, .cursor = false}, logging::Level::debug);
  if (!frame) return fail("{}", frame.error().text());
  return *std::move(frame);
}

Result<image::RgbaImage> crop(const capture::FramePtr& frame, const image::PixelRect& rect) {
  const auto view = frame->as_bgra();
  if (!view) return fail("the grab was not BGRA");
  image::RgbaImage tile = image::crop_to_rgba(*view, rect);
  if (!tile.valid()) return fail("the grab was not BGRA");
  return tile;
}

/// The scrolling state for an Ax run, and how the area is named.
struct AxStart {
  Driver driver;
  std::optional<std::string> label;
  Pick pick;
};

Result<AxStart> start_ax(const Host& host, const Rect& display, const Rect& area, const Request& request) {
  const auto pick = request.area ? parse_pick(*request.area) : std::nullopt;
  if (!pick) return fail("that area has no node in the tree to scroll");
  const auto target = host.desktop ? ax::scroll_area(*host.desktop, pick->window, pick->path) : std::nullopt;
  if (!target) return fail("nothing to scroll behind that area");
  if (target->role != "AXScrollArea" && target->role != "AXWebArea")
    return fail("{} is not an area to scroll", target->role);
  const Rect picked{display.x + display.width * area.x, display.y + display.height * area.y, display.width * area.width,
                    display.height * area.height};
  const double inside = share_inside(picked, target->frame);
  if (inside < kLeastShareInside) {
    return fail("the area moved since it was picked ({}% of it is still inside {})", round_to<long>(inside * 100),
                target->role);
  }
  Driver driver = target->value ? Driver(AxBar{.start = *target->value, .current = *target->value}) : AxPages{};
  const auto label = capture::regions::role_name(target->role);
  return AxStart{std::move(driver), label ? std::optional(std::string(*label)) : std::nullopt, *pick};
}

Result<Driver> start_auto(const Host& host, const Rect& display, const Rect& area, std::optional<input::Wheel>& wheel) {
  wheel = host.input ? input::Wheel::open(*host.input) : std::nullopt;
  if (!wheel) return fail("no way to post a scroll wheel on this machine");
  Auto automatic;
  if (const auto sample = host.read_pointer ? host.read_pointer() : std::nullopt) {
    automatic.pointer = {round_to<int>(sample->position.x), round_to<int>(sample->position.y)};
  }
  automatic.centre_x = round_to<int>(display.x + display.width * (area.x + area.width * 0.5));
  automatic.centre_y = round_to<int>(display.y + display.height * (area.y + area.height * 0.5));
  return Driver(automatic);
}

std::string seconds(Duration elapsed) { return fmt::format("{:.3f}s", std::chrono::duration<double>(elapsed).count()); }

}  // namespace

std::optional<image::PixelRect> pixel_rect(const Rect& area, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  const auto at = [](double size, double fraction) {
    return round_to<std::uint32_t>(size * std::clamp(fraction, 0.0, 1.0));
  };
  const std::uint32_t left = at(width, area.x), right = at(width, area.x + area.width);
  const std::uint32_t top = at(height, area.y), bottom = at(height, area.y + area.height);
  if (right <= left || bottom <= top) return std::nullopt;
  const std::uint32_t x = std::min(left, width - 1), y = std::min(top, height - 1);
  return image::PixelRect{x, y, std::min(right - left, width - x), std::min(bottom - top, height - y)};
}

double share_inside(const Rect& picked, const Rect& frame) {
  const double whole = picked.width * picked.height;
  if (!(whole > 0)) return 0;
  const auto common = intersect(picked, frame);
  if (!common) return 0;
  return std::min(common->width * common->height / whole, 1.0);
}

Result<image::RgbaImage> grab(capture::Sources& sources, std::string_view source, const image::PixelRect& rect) {
  return crop(TRY(grab_frame(sources, source)), rect);
}

Result<Shot> capture(Host& host, std::string_view source, const Rect& area, const Request& request) {
  const auto display = host.geometry.display_rect(source);
  if (!display) return fail("no rect for that display");

  std::optional<input::Wheel> wheel;
  std::optional<Pick> pick;
  std::optional<std::string> label;
  Driver driver = Manual{};
  if (request.method == Method::ax) {
    AxStart started = TRY(start_ax(host, *display, area, request));
    driver = std::move(started.driver);
    label = std::move(started.label);
    pick = std::move(started.pick);
  } else if (request.method == Method::automatic) {
    driver = TRY(start_auto(host, *display, area, wheel));
  }

  const WallTime captured_at = host.pace.clock.wall();
  host.pace.sleep(kBeforeFirstGrab);
  const capture::FramePtr frame = TRY(grab_frame(host.sources, source));
  const auto rect = pixel_rect(area, frame->width, frame->height);
  if (!rect) return fail("the picked area is empty");
  const image::RgbaImage first = TRY(crop(frame, *rect));
  auto stitch = stitch::Stitch::bounded(first, kPixelBudget);
  if (!stitch) return fail("the picked area is too small to scroll");
  if (!host.running.claim(request.method, label, first.height)) return fail("a scrolling capture is already running");

  const std::string display_id(source);
  const bool manual = request.method == Method::manual;
  host.ui.pin_controls(display_id);
  host.ui.push_controls();
  host.ui.show_outline(display_id, {.region = area,
                                    .covered = manual ? std::optional<std::uint32_t>(100) : std::nullopt,
                                    .covered_from = "top",
                                    .go = manual ? std::optional<std::string>("down") : std::nullopt});

  Loop loop{.pace = host.pace,
            .ui = host.ui,
            .running = host.running,
            .grab = [&host, display_id, rect = *rect] { return grab(host.sources, display_id, rect); },
            .region = area,
            .height = rect->height};
  HostHands hands(std::move(wheel), host.desktop, pick);
  const Instant began = host.pace.clock.now();
  const Stop stop = manual ? wait_out(loop, *stitch) : drive(loop, *stitch, driver, hands);
  restore(driver, hands, host.pace);
  host.running.release();
  host.ui.hide_outline();
  host.ui.unpin_controls();

  stitch::Finished finished = std::move(*stitch).finish();
  kLog.info("scroll shot ({}): {}x{} from {} tile(s) in {}, ended {}", log_name(request.method), finished.image.width,
            finished.image.height, finished.tiles, seconds(host.pace.clock.now() - began), log_name(stop));

  Shot shot{.stitched = std::move(finished),
            .captured_at = captured_at,
            .scale = frame->width / display->width,
            .stop = stop};
  if (pick) {
    if (auto names = capture::regions::window_names(host.geometry, pick->window)) {
      shot.app = std::move(names->app);
      shot.window_title = std::move(names->title);
    }
  }
  return shot;
}

Result<captures::annot::CaptureFiles> Shot::into_files(std::string_view source) const {
  const image::RgbaImage& image = stitched.image;
  std::string png = TRY(image::encode_png_with(image, image::PngCompression::fast));
  captures::annot::CaptureFiles files{
      .captured_at = captured_at, .app = app, .window_title = window_title, .flattened_png = png, .base_png = png};
  files.sidecar.frame = {.size_px = {image.width, image.height}, .scale = scale, .origin = "top-left"};
  files.sidecar.context = {.captured_at = stamp(captured_at), .app = app, .window_title = window_title};
  files.edit_source = captures::annot::EditSource{.frame_png = std::move(png),
                                                  .width = image.width,
                                                  .height = image.height,
                                                  .scale = scale,
                                                  .source_id = std::string(source)};
  return files;
}

}  // namespace velnor::shots::scroll_shot
