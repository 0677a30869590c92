#include "captures/canvas.hpp"

#include <algorithm>

#include "base/numbers.hpp"
#include "base/text.hpp"
#include "capture/source_id.hpp"
#include "captures/log.hpp"

namespace velnor::captures::canvas {
namespace {

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::uint32_t pixels_of(double points, double scale) {
  return std::max<std::uint32_t>(1, round_to<std::uint32_t>(points * scale));
}

}  // namespace

std::optional<Rgb> parse_hex(std::string_view text) {
  text = text::trim(text);
  if (text.empty() || text.front() != '#') return std::nullopt;
  const std::string_view digits = text.substr(1);
  if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
  std::array<std::uint8_t, 6> values{};
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const auto digit = hex_digit(digits[i]);
    if (!digit) return std::nullopt;
    values[i] = *digit;
  }
  if (digits.size() == 3) {
    return Rgb{static_cast<std::uint8_t>(values[0] * 17), static_cast<std::uint8_t>(values[1] * 17),
               static_cast<std::uint8_t>(values[2] * 17)};
  }
  return Rgb{static_cast<std::uint8_t>(values[0] * 16 + values[1]),
             static_cast<std::uint8_t>(values[2] * 16 + values[3]),
             static_cast<std::uint8_t>(values[4] * 16 + values[5])};
}

capture_edit::EditRecord Canvas::record() const {
  return {.frame = {.file = "", .width = width, .height = height, .scale = scale, .kind = "display"},
          .source_id = source,
          .background = background};
}

std::optional<Canvas> PendingCanvas::get(std::string_view id) const {
  const std::scoped_lock locked(lock_);
  if (held_ && held_->id == id) return held_;
  return std::nullopt;
}

void PendingCanvas::clear() {
  const std::scoped_lock locked(lock_);
  held_.reset();
}

Result<Canvas> PendingCanvas::begin(const CaptureStore& store, FunctionRef<Result<DisplaySheet>()> find_display) {
  const std::scoped_lock locked(lock_);
  if (held_) {
    kLog.info("canvas {}: reopening a sheet that was never saved", held_->id);
    return *held_;
  }
  const DisplaySheet display = TRY(find_display());
  const double scale = std::isfinite(display.scale) && display.scale > 0 ? display.scale : 1.0;
  Canvas sheet{.source = display.source,
               .created = std::chrono::system_clock::now(),
               .scale = scale,
               .width = pixels_of(display.width_points, scale),
               .height = pixels_of(display.height_points, scale)};
  sheet.id = store.mint_capture_id(sheet.created);
  kLog.info("canvas {}: {}x{} @{} on {}", sheet.id, sheet.width, sheet.height, sheet.scale, sheet.source);
  held_ = sheet;
  return sheet;
}

void PendingCanvas::abandon(std::string_view id) {
  const std::scoped_lock locked(lock_);
  if (!held_ || held_->id != id) return;
  kLog.info("canvas {}: abandoned unsaved", id);
  held_.reset();
}

bool PendingCanvas::set_title(std::string_view id, std::string_view title) {
  const std::scoped_lock locked(lock_);
  if (!held_ || held_->id != id) return false;
  held_->title = text::trim(title);
  return true;
}

Result<DisplaySheet> display_sheet(const capture::Geometry& geometry, std::optional<Point> pointer) {
  auto display = pointer ? geometry.display_at_point(*pointer) : std::nullopt;
  if (!display) {
    const auto displays = geometry.displays().list();
    const auto main = std::ranges::find_if(displays, &platform::DisplayInfo::main);
    display = capture::display_source(main != displays.end() ? main->number
                                      : displays.empty()     ? 0
                                                             : displays.front().number);
  }
  const auto rect = geometry.display_rect(*display);
  if (!rect) return fail("no rect for {}", *display);
  return DisplaySheet{.source = *display,
                      .width_points = rect->width,
                      .height_points = rect->height,
                      .scale = geometry.scale_at_point(rect->center()).value_or(1.0)};
}

Result<Canvas> begin(PendingCanvas& slot, const CaptureStore& store, const capture::Geometry& geometry,
                     platform::Cursor& pointer) {
  return slot.begin(store, [&] { return display_sheet(geometry, pointer.location()); });
}

}  // namespace velnor::captures::canvas
