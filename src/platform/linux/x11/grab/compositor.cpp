#include "platform/linux/x11/grab/compositor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <ranges>
#include <string>
#include <utility>

#include "base/utility.hpp"

#include "platform/linux/x11/requests.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>

namespace velnor::platform::x11 {
namespace {

constexpr const char* kWallpaperProperty = "_XROOTPMAP_ID";
/// Set by the usual tool that paints the root one colour, on some visuals.
constexpr const char* kSolidBackgroundProperty = "_XSETROOT_ID";
/// Farther than the usual compositor's shadows reach beside a window.
constexpr int kShadowMargin = 40;
/// Places looked at for the background at one arrangement.
constexpr std::size_t kBackgroundTries = 8;
/// How often the background is looked for again while see-through windows hide it.
constexpr auto kBackgroundRetry = std::chrono::milliseconds(250);

XRenderPictFormat* format_of(Connection& x, VisualID visual) {
  XVisualInfo wanted{};
  wanted.visualid = visual;
  int count = 0;
  const XPtr<XVisualInfo> found(XGetVisualInfo(x.display(), VisualIDMask, &wanted, &count));
  return found ? XRenderFindVisualFormat(x.display(), found->visual) : nullptr;
}

/// The window that an event of SubstructureNotifyMask is about, if the event can change the picture.
std::optional<Window> rearranged_window(const XEvent& event) {
  switch (event.type) {
    case ConfigureNotify: return event.xconfigure.window;
    case MapNotify: return event.xmap.window;
    case UnmapNotify: return event.xunmap.window;
    case CirculateNotify: return event.xcirculate.window;
    default: return std::nullopt;
  }
}

/// One channel of a pixel, picked out by the visual's mask and widened to XRender's 16 bits.
unsigned short channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
  return static_cast<unsigned short>(value * 0xffff / (mask >> std::countr_zero(mask)));
}

void destroy_image(XImage* image) { XDestroyImage(image); }

Area grown(const Area& area, int margin) {
  return {area.x - margin, area.y - margin, area.width + 2 * margin, area.height + 2 * margin};
}

}  // namespace

/// Above and to the left of any uncovered point, the first edges that stop it are the area's or a cover's far edges:
/// so if any point is uncovered, some point whose x and y are each one of those edges is.
std::vector<Spot> uncovered_spots(const Area& area, std::span<const Area> covers, int margin, std::size_t limit) {
  std::vector<Spot> spots;
  for (const int gap : {margin, 0}) {
    std::vector<Area> grown_covers;
    grown_covers.reserve(covers.size());
    for (const Area& cover : covers) grown_covers.push_back(grown(cover, gap));
    std::vector<int> xs{area.x};
    std::vector<int> ys{area.y};
    for (const Area& cover : grown_covers) {
      xs.push_back(cover.x + cover.width);
      ys.push_back(cover.y + cover.height);
    }
    std::ranges::sort(xs);
    std::ranges::sort(ys);
    for (const int y : ys) {
      if (y < area.y || y >= area.y + area.height) continue;
      for (const int x : xs) {
        if (x < area.x || x >= area.x + area.width || std::ranges::count(spots, Spot{x, y}) > 0) continue;
        const Area point{x, y, 1, 1};
        if (std::ranges::any_of(grown_covers, [&](const Area& cover) { return cover.meets(point); })) continue;
        spots.push_back({x, y});
        if (spots.size() == limit) return spots;
      }
    }
  }
  return spots;
}

Compositor::Compositor(Connection& x, std::vector<WindowNumber> excluded)
    : x_(x), excluded_(std::move(excluded)), shape_event_(x_.extension_events("SHAPE").value_or(-1) + ShapeNotify) {
  XSelectInput(x_.display(), x_.root(), SubstructureNotifyMask | PropertyChangeMask);
  XCompositeRedirectSubwindows(x_.display(), x_.root(), CompositeRedirectAutomatic);
}

Compositor::~Compositor() {
  XCompositeUnredirectSubwindows(x_.display(), x_.root(), CompositeRedirectAutomatic);
  XSelectInput(x_.display(), x_.root(), NoEventMask);
}

void Compositor::arrange(const Area& area) {
  Display* display = x_.display();
  auto* format = XRenderFindStandardFormat(display, PictStandardRGB24);
  canvas_format_ = format;
  if (area.width != area_.width || area.height != area_.height) {
    canvas_pixmap_ = {x_, XCreatePixmap(display, x_.root(), static_cast<unsigned>(area.width),
                                        static_cast<unsigned>(area.height), 24)};
    canvas_ = {x_, XRenderCreatePicture(display, canvas_pixmap_.id(), format, 0, nullptr)};
  }
  area_ = area;

  wallpaper_ = {};
  const auto wallpaper = PropertyRequest(x_, x_.root(), kWallpaperProperty).number();
  if (wallpaper && request_geometry(x_, *wallpaper).reply() != nullptr) {
    XRenderPictureAttributes tiled{};
    tiled.repeat = RepeatNormal;
    wallpaper_ = {x_, XRenderCreatePicture(display, *wallpaper, format, CPRepeat, &tiled)};
  }
  find_layers();
}

bool Compositor::is_disturbed_by(const XEvent& event) {
  if (event.type == PropertyNotify) {
    if (event.xproperty.window == x_.root() && (event.xproperty.atom == x_.atom(kWallpaperProperty) ||
                                                event.xproperty.atom == x_.atom(kSolidBackgroundProperty))) {
      background_read_ = false;
      return true;
    }
    return event.xproperty.atom == x_.atom("_NET_WM_WINDOW_OPACITY");
  }
  if (event.type == shape_event_) return true;
  const auto window = rearranged_window(event);
  return window && std::ranges::count(excluded_, *window) == 0;
}

void Compositor::find_layers() {
  struct Query {
    Window window;
    AttributesRequest attributes;
    GeometryRequest geometry;
    PropertyRequest opacity;
  };
  std::vector<Query> queries;
  for (const Window window : TreeRequest(x_, x_.root()).children()) {
    queries.emplace_back(window, request_attributes(x_, window), request_geometry(x_, window),
                         request_opacity(x_, window));
  }
  // Asked second: a frame that the answers above call visible already holds its window.
  const std::vector<Window> excluded = excluded_top_levels();

  layers_.clear();
  std::vector<Area> shown;
  std::vector<Area> opaque;
  std::vector<SeeThrough> see_through;
  for (Query& query : queries) {
    const auto* attributes = query.attributes.reply();
    const auto* geometry = query.geometry.reply();
    if (attributes == nullptr || geometry == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    if (attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
    const int border = geometry->border_width;
    const Area area{geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
    if (!area.meets(area_)) continue;
    const bool translucent = geometry->depth == 32;
    if (std::ranges::count(excluded, query.window) > 0) {
      see_through.push_back({query.window, area, translucent});
      continue;
    }
    // A window with an alpha channel, such as one of ink over the whole display, hides the ground only where it
    // is drawn: its own pixels tell.
    shown.push_back(area);
    if (translucent) {
      see_through.push_back({query.window, area, true});
    } else {
      opaque.push_back(area);
    }
    auto* format = format_of(x_, attributes->visual);
    if (format == nullptr) continue;
    XSelectInput(x_.display(), query.window, PropertyChangeMask);
    layers_.emplace_back(query.window, area, border, format, read_opacity(query.opacity),
                         DamageWatch(x_, query.window));
  }
  if (wallpaper_.id() == None && !background_read_) {
    std::vector<Area> covers = opaque;
    covers.insert(covers.end(), shown_before_.begin(), shown_before_.end());
    read_background(covers, see_through);
    background_tried_ = std::chrono::steady_clock::now();
  }
  opaque_ = std::move(opaque);
  see_through_ = std::move(see_through);
  clear_before_.clear();
  shown_before_ = std::move(shown);
}

/// A see-through window shows its own pixels only once it has painted them: just mapped, it holds a copy of what was
/// below it, opaque, and hides the background until its page is drawn, clear for the most part. Nothing on the screen
/// need change after that but in the window, from which no damage may be heard when it is left out.
Compositor::BackgroundLook Compositor::read_background_again() {
  if (wallpaper_.id() != None || background_read_ || see_through_.empty()) return {};
  const auto now = std::chrono::steady_clock::now();
  if (now - background_tried_ >= kBackgroundRetry) {
    background_tried_ = now;
    read_background(opaque_, see_through_, &clear_before_);
    if (background_read_) return {.found = true};
  }
  return {.next = background_tried_ + kBackgroundRetry};
}

/// With no wallpaper the root shows one colour, which X doesn't tell and a compositor may choose for itself, so it is
/// read from the screen: where no window shows now, nor showed at the last arrangement (a compositor repaints what a
/// window left a moment after it went), or where only see-through windows show and are fully transparent. Once read,
/// it holds until the root's background properties change; until then, black.
void Compositor::read_background(std::span<const Area> covers, std::span<const SeeThrough> see_through,
                                 std::vector<Spot>* seen_clear) {
  std::optional<bool> composited;
  std::vector<Spot> clear;
  const ScopeExit kept([&] {
    if (seen_clear != nullptr) *seen_clear = std::move(clear);
  });
  for (const Spot spot : uncovered_spots(area_, covers, kShadowMargin, kBackgroundTries)) {
    const auto over = [&](const SeeThrough& window) { return window.area.meets({spot.x, spot.y, 1, 1}); };
    const auto hides = [&](const SeeThrough& window) {
      if (!window.translucent) return true;
      if (!composited) {
        const std::string manager = fmt::format("_NET_WM_CM_S{}", DefaultScreen(x_.display()));
        composited = XGetSelectionOwner(x_.display(), x_.atom(manager.c_str())) != None;
      }
      if (!*composited) return true;
      const auto pixel = pixel_of(window.window, spot.x - window.area.x, spot.y - window.area.y);
      return !pixel || (*pixel >> 24 & 0xff) != 0;
    };
    if (std::ranges::any_of(see_through | std::views::filter(over), hides)) continue;
    if (seen_clear != nullptr && std::ranges::any_of(see_through, over)) {
      // Where a see-through window was drawn clear, the compositor shows the ground only a moment later: it is read
      // where the window was clear at the last look too.
      clear.push_back(spot);
      if (std::ranges::count(*seen_clear, spot) == 0) continue;
    }
    const auto pixel = pixel_of(x_.root(), spot.x, spot.y);
    if (!pixel) continue;
    const Visual* visual = DefaultVisual(x_.display(), DefaultScreen(x_.display()));
    background_ = {channel(*pixel, visual->red_mask), channel(*pixel, visual->green_mask),
                   channel(*pixel, visual->blue_mask), 0xffff};
    background_read_ = true;
    return;
  }
}

/// A window's own pixel (its alpha too) or the root's, which is what the screen shows.
std::optional<unsigned long> Compositor::pixel_of(Window window, int x, int y) {
  Resource<XFreePixmap> named;
  Drawable drawable = window;
  if (window != x_.root()) {
    named = {x_, XCompositeNameWindowPixmap(x_.display(), window)};
    drawable = named.id();
  }
  const XPtr<XImage, destroy_image> image(XGetImage(x_.display(), drawable, x, y, 1, 1, AllPlanes, ZPixmap));
  if (image == nullptr) return std::nullopt;
  return XGetPixel(image.get(), 0, 0);
}

/// The root's children that are, or are the frames of, the excluded windows.
std::vector<Window> Compositor::excluded_top_levels() {
  std::vector<Window> top_levels;
  for (Window window : excluded_) {
    std::optional<Window> parent;
    while ((parent = TreeRequest(x_, window).parent()) && *parent != x_.root()) window = *parent;
    top_levels.push_back(window);
  }
  return top_levels;
}

Compositor::Picture Compositor::paint(Rows rows) {
  for (const Layer& layer : layers_) layer.damage.rearm(x_);
  read_from_ = {};
  const Area band{area_.x, area_.y + rows.first, area_.width, rows.count()};
  const auto shows = [&](const Layer& layer) { return layer.area.meets(band); };
  // Nothing below the topmost window that hides all of the band shows, nor does the background.
  auto lowest = layers_.begin();
  bool covered = false;
  for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
    if (shows(*layer) && hides(*layer, band)) {
      lowest = std::prev(layer.base());
      covered = true;
      break;
    }
  }
  if (covered && std::none_of(std::next(lowest), layers_.end(), shows)) {
    read_from_ = {x_, XCompositeNameWindowPixmap(x_.display(), lowest->window)};
    return {read_from_.id(), area_.x - lowest->area.x, area_.y - lowest->area.y};
  }
  if (!covered) paint_background(rows);
  for (auto layer = lowest; layer != layers_.end(); ++layer) {
    if (shows(*layer)) paint_layer(*layer, rows);
  }
  return {canvas_pixmap_.id(), 0, 0};
}

/// Whether the window draws every pixel of the band, in the canvas's own format, so that what lies below it can't show.
bool Compositor::hides(const Layer& layer, const Area& band) const {
  const bool covers = layer.area.x <= band.x && layer.area.y <= band.y &&
                      layer.area.x + layer.area.width >= band.x + band.width &&
                      layer.area.y + layer.area.height >= band.y + band.height;
  if (!covers || layer.opacity < 1 || layer.format->id != canvas_format_->id) return false;
  if (!layer.solid) {
    // A change of its shape arranges the layers anew, which asks again.
    XShapeSelectInput(x_.display(), layer.window, ShapeNotifyMask);
    Bool bounding_shaped = False;
    Bool clip_shaped = False;
    int unused_place = 0;
    unsigned int unused_size = 0;
    const Status known =
        XShapeQueryExtents(x_.display(), layer.window, &bounding_shaped, &unused_place, &unused_place, &unused_size,
                           &unused_size, &clip_shaped, &unused_place, &unused_place, &unused_size, &unused_size);
    layer.solid = known != 0 && !bounding_shaped;
  }
  return *layer.solid;
}

void Compositor::paint_background(Rows rows) {
  const auto width = static_cast<unsigned>(area_.width);
  const auto height = static_cast<unsigned>(rows.count());
  XFixesSetPictureClipRegion(x_.display(), canvas_.id(), 0, 0, None);
  if (wallpaper_.id() != None) {
    XRenderComposite(x_.display(), PictOpSrc, wallpaper_.id(), None, canvas_.id(), area_.x, area_.y + rows.first, 0, 0,
                     0, rows.first, width, height);
  } else {
    XRenderFillRectangle(x_.display(), PictOpSrc, canvas_.id(), &background_, 0, rows.first, width, height);
  }
}

/// The pixmap and the shape are taken afresh each time: neither costs a round trip.
void Compositor::paint_layer(const Layer& layer, Rows rows) {
  Display* display = x_.display();
  const Resource<XFreePixmap> pixmap(x_, XCompositeNameWindowPixmap(display, layer.window));
  const OwnedPicture content(x_, XRenderCreatePicture(display, pixmap.id(), layer.format, 0, nullptr));
  const Resource<XFixesDestroyRegion> shape(x_,
                                            XFixesCreateRegionFromWindow(display, layer.window, WindowRegionBounding));
  OwnedPicture opacity;
  if (layer.opacity < 1) {
    const XRenderColor alpha{0, 0, 0, static_cast<unsigned short>(layer.opacity * 0xffff)};
    opacity = {x_, XRenderCreateSolidFill(display, &alpha)};
  }

  const int left = layer.area.x - area_.x;
  const int top = layer.area.y - area_.y;
  const int first = std::max(top, rows.first);
  const int end = std::min(top + layer.area.height, rows.end);
  XFixesSetPictureClipRegion(display, canvas_.id(), left + layer.border, top + layer.border, shape.id());
  XRenderComposite(display, PictOpOver, content.id(), opacity.id(), canvas_.id(), 0, first - top, 0, 0, left, first,
                   static_cast<unsigned>(layer.area.width), static_cast<unsigned>(end - first));
}

}  // namespace velnor::platform::x11
