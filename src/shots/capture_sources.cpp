#include "base/base64.hpp"
#include "base/logging.hpp"
#include "capture/source_id.hpp"
#include "capture/sources.hpp"
#include "captures/mosaic.hpp"
#include "hub/devices/connections.hpp"
#include "hub/settings/settings.hpp"
#include "image/capture_shot.hpp"
#include "image/png.hpp"
#include "shots/flow.hpp"

// What a capture takes: the displays that an opening freezes, the display of a whole-screen capture, the regions
// offered at first, and the captures that need no window.
namespace velnor::shots {
namespace {

constexpr logging::Logger kLog{"velnor::shots"};
constexpr std::uint32_t kBackdropSide = 640;

}  // namespace

std::vector<std::string> Shots::capture_display_sources() const {
  std::vector<std::string> displays;
  for (const auto& source : shutter_.backend.list_sources()) displays.push_back(source.id);
  if (!displays.empty()) return displays;
  if (auto drawn = shutter_.drawing ? shutter_.drawing->active_display() : std::nullopt) return {std::move(*drawn)};
  if (auto annotated = shutter_.sources.annotated_source()) return {std::move(*annotated)};
  if (auto viewed = shutter_.hub.connections().viewed_display()) return {std::move(*viewed)};
  for (const auto& display : shutter_.geometry.displays().list()) {
    if (display.main) return {capture::display_source(display.number)};
  }
  return {capture::display_source(0)};
}

std::string Shots::whole_screen_source(const crop::PendingMap& pending) const {
  if (const auto location = shutter_.cursor.location()) {
    if (const auto display = shutter_.geometry.display_at_point(*location); display && pending.contains(*display))
      return *display;
  }
  return pending.empty() ? std::string() : pending.begin()->first;
}

std::vector<crop::OfferedRegion> Shots::offered_regions(std::string_view display) const {
  namespace regions = capture::regions;
  std::vector<crop::OfferedRegion> offered;
  const hub::Settings& settings = shutter_.hub.settings();
  for (const auto& area : settings.saved_areas(std::string(display))) offered.push_back(regions::saved(area));
  const auto remembered = settings.last_crop_regions();
  if (const auto found = remembered.find(std::string(display)); found != remembered.end())
    offered.push_back(regions::recent(found->second));
  std::ranges::move(regions::for_display(shutter_.geometry, display), std::back_inserter(offered));
  return offered;
}

Result<std::string> Shots::capture_and_save_capture(std::string_view source, std::optional<Rect> region,
                                                    const std::optional<captures::CapturedBy>& captured_by) const {
  const CaptureDraft draft = TRY(grab(shutter_, source));
  const auto files = TRY(finish(draft, region, shutter_.cursors));
  return TRY(store_.save_capture(files, captured_by)).id;
}

std::optional<std::string> Shots::overlay_backdrop(std::string_view source) const {
  auto frame = shutter_.sources.grab_frame_with(source, {.format = capture::CaptureFormat::bgra});
  if (!frame) {
    kLog.debug("mosaic backdrop for {}: {}", source, frame.error().text());
    return std::nullopt;
  }
  const auto view = (*frame)->as_bgra();
  if (!view) return std::nullopt;
  const image::Bytes rgba = image::bgra_to_rgba(view->bytes);
  const image::RgbaImage small = captures::mosaic::downscale(rgba, view->width, view->height, kBackdropSide);
  const auto png = image::encode_png_with(small, image::PngCompression::fast);
  if (!png) return std::nullopt;
  return fmt::format("data:image/png;base64,{}", base64::encode(*png));
}

}  // namespace velnor::shots
