#include "shots/draft.hpp"

#include <cmath>
#include <thread>

#include "ax/text.hpp"
#include "base/base64.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"
#include "base/time_text.hpp"
#include "capture/source_id.hpp"
#include "capture/sources.hpp"
#include "captures/mosaic.hpp"
#include "cursor/registry.hpp"
#include "cursor/shape_watch.hpp"
#include "hub/settings/settings.hpp"
#include "image/capture_shot.hpp"
#include "image/png.hpp"

namespace velnor::shots {
namespace {

constexpr logging::Logger kLog{"velnor::shots"};
constexpr std::string_view kPngDataUrl = "data:image/png;base64,";
constexpr double kLogicalWidth = 1000;
constexpr double kWindowUnit = 1.28;
constexpr std::chrono::seconds kSceneWait{1};

using Clock = std::chrono::steady_clock;
using captures::annot::CaptureFiles;

std::string elapsed_since(Clock::time_point start) {
  return fmt::format("{:.1f}ms", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

std::int64_t round_away(double value) { return static_cast<std::int64_t>(std::round(value)); }

/// The pointer as the overlay draws it into its own ink, for the one texture that only it can draw.
std::optional<json::Value> scene_pointer(const cursor::CursorMark& mark, std::optional<double> scale) {
  const hub::CursorStyle& style = mark.style;
  if (style.off || style.texture != "arrowhead") return std::nullopt;
  const double glyph = 20 * std::clamp(style.size, 0.5, 4.0) * (scale ? std::max(*scale, 0.1) : 1.0);
  return json::Value(json::Object{{"at", json::Array{mark.at[0], mark.at[1]}},
                                  {"kind", "arrowhead"},
                                  {"glyphPx", glyph},
                                  {"opacity", std::clamp(style.opacity, 0.05, 1.0)}});
}

std::optional<std::string> ink_bytes(const std::optional<SceneExport>& scene) {
  if (!scene || !scene->ink || !scene->ink->starts_with(kPngDataUrl)) return std::nullopt;
  auto bytes = base64::decode(std::string_view(*scene->ink).substr(kPngDataUrl.size()));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

std::string stamp(WallTime time) { return to_rfc3339(std::chrono::floor<std::chrono::milliseconds>(time)); }

std::optional<std::string> tidy_url(std::string_view url) {
  const std::string_view trimmed = text::trim(url);
  const auto separator = trimmed.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string scheme = text::to_lower_ascii(trimmed.substr(0, separator));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = trimmed.substr(separator + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  while (rest.ends_with('/')) rest.remove_suffix(1);
  const auto slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (host.empty()) return std::nullopt;
  return path.empty() ? std::string(host) : fmt::format("{}/{}", host, path);
}

std::pair<std::optional<std::string>, std::optional<std::string>> source_context(const capture::Geometry& geometry,
                                                                                 std::string_view source) {
  if (source.starts_with("window:")) {
    if (const auto window = geometry.window_info(source)) return {window->app, window->title};
  }
  const auto rect = geometry.source_rect(source);
  if (!rect) return {};
  const auto own = static_cast<std::int32_t>(::getpid());
  for (const platform::WindowInfo& window : geometry.onscreen_windows()) {
    if (window.layer != platform::WindowLayer::normal || window.pid == own) continue;
    if (intersect(window.bounds, *rect)) return {window.app, window.title};
  }
  return {};
}

Result<CaptureDraft> grab(const Shutter& shutter, std::string_view source) {
  const auto started = Clock::now();
  // The host's own windows are left out by every display grab, as they are protected.
  auto frame =
      shutter.sources.grab_frame_with(source, {.fps = 30, .format = capture::CaptureFormat::bgra, .cursor = false});
  if (!frame) return fail("{}", frame.error().text());
  kLog.info("capture grab: clean frame in {}", elapsed_since(started));

  CaptureDraft draft{.source = std::string(source),
                     .captured_at = shutter.hub.clock().wall(),
                     .frame = *frame,
                     .is_window = source.starts_with("window:")};
  const auto rect = shutter.geometry.source_rect(source);
  if (rect && rect->width > 0) draft.scale = (*frame)->width / rect->width;

  const auto showing = cursor::Showing::read(shutter.cursor, shutter.cursors);
  if (rect && draft.scale) {
    if (const auto location = shutter.cursor.location()) {
      const double x = *draft.scale * (location->x - rect->x);
      const double y = *draft.scale * (location->y - rect->y);
      if (x >= 0 && x < (*frame)->width && y >= 0 && y < (*frame)->height) {
        cursor::CursorMark mark{.at = {x, y}, .style = shutter.hub.settings().cursor_capture()};
        if (showing) {
          mark.cursor = showing->cursor;
          mark.shape_name = showing->name;
          mark.shape_scale = showing->notable_scale();
        }
        draft.pointer = std::move(mark);
      }
    }
  }

  const auto asked = Clock::now();
  if (shutter.scenes) {
    const SceneAsk ask{.ink_width = (*frame)->width,
                       .ink_height = (*frame)->height,
                       .content_width = rect ? std::optional(rect->width) : std::nullopt,
                       .pointer = draft.pointer ? scene_pointer(*draft.pointer, draft.scale) : std::nullopt};
    draft.scene = shutter.scenes->request(draft.source, ask, kSceneWait);
    kLog.info("capture grab: scene+ink export in {}", elapsed_since(asked));
  }
  draft.ink = ink_bytes(draft.scene);

  std::tie(draft.app, draft.window_title) = source_context(shutter.geometry, source);
  if (draft.is_window && shutter.desktop) {
    if (const auto url = ax::window_document_url(*shutter.desktop, source)) draft.url = tidy_url(*url);
  }
  if (shutter.passes) draft.ax = shutter.passes->begin(source, (*frame)->width, (*frame)->height);
  return draft;
}

std::optional<image::PixelRect> crop_pixels(const Rect& crop, std::uint32_t width, std::uint32_t height) {
  const auto at = [](double fraction, std::uint32_t size) {
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return static_cast<std::uint32_t>(round_away(clamped * size));
  };
  const std::uint32_t x0 = at(crop.x, width), x1 = at(crop.x + crop.width, width);
  const std::uint32_t y0 = at(crop.y, height), y1 = at(crop.y + crop.height, height);
  if (x0 >= x1 || y0 >= y1) return std::nullopt;
  return image::PixelRect{x0, y0, x1 - x0, y1 - y0};
}

namespace {

/// The draft's pass, for the library to add to the capture's record once it ends.
class PassOfDraft final : public captures::annot::AxJob {
 public:
  explicit PassOfDraft(ax::shot::Job job) : job_(std::move(job)) {}
  std::optional<ax::UiPass> wait(std::stop_token stop) override { return job_.wait(stop); }

 private:
  ax::shot::Job job_;
};

struct Encoded {
  std::string base;
  std::string flattened;
  std::optional<std::string> source;
};

std::vector<captures::mosaic::MosaicRegion> scene_mosaics(const CaptureDraft& draft, double factor) {
  if (!draft.scene) return {};
  return captures::annot::mosaic_regions(draft.scene->mosaics, factor);
}

Result<Encoded> encode_baked(const image::BgraView& view, const image::FlattenLayers& layers,
                             std::span<const captures::mosaic::MosaicRegion> regions,
                             const std::optional<image::PixelRect>& rect) {
  image::RgbaImage baked{view.width, view.height, image::bgra_to_rgba(view.bytes)};
  captures::mosaic::apply(baked.bytes, baked.width, baked.height, regions);
  kLog.info("capture finish: baked {} mosaic(s) into the frame", regions.size());
  auto outputs = TRY(image::reflatten_png(baked, layers, rect));
  Encoded encoded{.base = std::move(outputs.clean), .flattened = std::move(outputs.flattened)};
  if (auto source = image::frame_to_png_rect(view, std::nullopt)) {
    encoded.source = std::move(*source);
  } else {
    kLog.warn("capture finish: source frame not retained: {}", source.error());
  }
  return encoded;
}

/// The three pictures at once: the base and the full frame on their own threads, the flattened one here.
Result<Encoded> encode_parallel(const image::BgraView& view, const image::FlattenLayers& layers,
                                const std::optional<image::PixelRect>& rect) {
  Result<std::string> base = fail("base PNG encode panicked");
  std::optional<Result<std::string>> source;
  Result<std::string> flattened = fail("flattened PNG encode failed");
  {
    std::jthread base_worker([&] { base = image::frame_to_png_rect(view, rect); });
    std::optional<std::jthread> source_worker;
    if (rect) source_worker.emplace([&] { source = image::frame_to_png_rect(view, std::nullopt); });
    flattened = image::composite_flattened_png(view, layers, rect);
  }
  if (!base) return std::unexpected(std::move(base).error());
  if (!flattened) return std::unexpected(std::move(flattened).error());
  Encoded encoded{.base = std::move(*base), .flattened = std::move(*flattened)};
  if (!rect) {
    encoded.source = encoded.base;
  } else if (source && *source) {
    encoded.source = std::move(**source);
  } else if (source) {
    kLog.warn("capture finish: source frame not retained: {}", source->error());
  } else {
    kLog.warn("capture finish: source PNG encode panicked; not retained");
  }
  return encoded;
}

captures::annot::Box mosaic_box(const captures::mosaic::MosaicRegion& region, std::uint32_t width,
                                std::uint32_t height) {
  double left = region.quad[0][0], right = left, top = region.quad[0][1], bottom = top;
  for (const auto& [x, y] : region.quad) {
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  const auto clamp_to = [](double value, std::uint32_t size) {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(value), 0, size);
  };
  const std::int64_t x0 = clamp_to(std::floor(left), width), x1 = clamp_to(std::ceil(right), width);
  const std::int64_t y0 = clamp_to(std::floor(top), height), y1 = clamp_to(std::ceil(bottom), height);
  return {x0, y0, std::max<std::int64_t>(x1 - x0, 0), std::max<std::int64_t>(y1 - y0, 0)};
}

}  // namespace

Result<CaptureFiles> finish(const CaptureDraft& draft, std::optional<Rect> crop, const cursor::Registry& cursors) {
  const capture::RawFrame& frame = *draft.frame;
  const std::optional<image::PixelRect> rect = crop ? crop_pixels(*crop, frame.width, frame.height) : std::nullopt;

  const auto started = Clock::now();
  image::FlattenLayers layers;
  if (draft.ink) layers.ink = image::decode_rgba_png(*draft.ink);
  if (draft.pointer) layers.mark = cursor::mark_layer(*draft.pointer, cursors, draft.scale.value_or(1));

  const double factor = draft.is_window ? kWindowUnit * draft.scale.value_or(1) : frame.width / kLogicalWidth;
  const auto regions = scene_mosaics(draft, factor);
  Encoded encoded;
  if (!regions.empty()) {
    const auto view = frame.as_bgra();
    if (!view) return fail("screenshot frame is not BGRA");
    encoded = TRY(encode_baked(*view, layers, regions, rect));
  } else {
    const auto view = TRY(frame.as_bgra());
    encoded = TRY(encode_parallel(view, layers, rect));
  }
  kLog.info("capture finish: encoded base + flattened{} in {}", rect ? " + source" : "", elapsed_since(started));

  // Where the picture lies in the frame.
  std::array<std::uint32_t, 2> origin{0, 0};
  std::array<std::uint32_t, 2> size{frame.width, frame.height};
  if (rect) {
    origin = {std::min(rect->x, frame.width - 1), std::min(rect->y, frame.height - 1)};
    size = {rect->width == 0 ? 1 : std::min(rect->width, frame.width - origin[0]),
            rect->height == 0 ? 1 : std::min(rect->height, frame.height - origin[1])};
  }

  CaptureFiles files{.captured_at = draft.captured_at,
                     .app = draft.app,
                     .window_title = draft.window_title,
                     .url = draft.url,
                     .flattened_png = std::move(encoded.flattened),
                     .base_png = std::move(encoded.base)};
  captures::annot::Sidecar& sidecar = files.sidecar;
  sidecar.frame = {.size_px = size, .scale = draft.scale.value_or(1.0)};
  sidecar.context = {.captured_at = stamp(draft.captured_at),
                     .app = draft.app,
                     .window_title = draft.window_title,
                     .url = draft.url,
                     .crop_origin_px = origin};
  if (draft.scene) {
    sidecar.annotations =
        captures::annot::to_pixels(draft.scene->annotations, {.scale = factor, .origin = origin, .size = size});
  }
  if (draft.pointer && !draft.pointer->style.off) {
    const double px = draft.pointer->at[0] - origin[0], py = draft.pointer->at[1] - origin[1];
    if (px >= 0 && py >= 0 && px < size[0] && py < size[1]) {
      sidecar.annotations.emplace_back(captures::annot::Cursor{
          .id = fmt::format("a{}", draft.scene ? draft.scene->next : 1),
          .at = {round_away(px), round_away(py)},
          .cursor = draft.pointer->cursor,
          .name = draft.pointer->shape_name,
      });
    }
  }
  if (draft.ax) files.ax = std::make_shared<PassOfDraft>(*draft.ax);
  if (encoded.source) {
    captures::annot::EditSource edit{.frame_png = std::move(*encoded.source),
                                     .width = frame.width,
                                     .height = frame.height,
                                     .scale = draft.scale.value_or(1.0),
                                     .window = draft.is_window,
                                     .source_id = draft.source,
                                     .cursor = draft.pointer};
    if (rect) {
      edit.area = Rect{static_cast<double>(origin[0]) / frame.width, static_cast<double>(origin[1]) / frame.height,
                       static_cast<double>(size[0]) / frame.width, static_cast<double>(size[1]) / frame.height};
    }
    if (draft.scene && draft.scene->doc) edit.scene = draft.scene->doc;
    for (const auto& region : regions) edit.mosaics.push_back(mosaic_box(region, frame.width, frame.height));
    files.edit_source = std::move(edit);
  }
  return files;
}

}  // namespace velnor::shots
