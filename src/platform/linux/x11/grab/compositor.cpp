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
/// A left-out window with an alpha channel that is smaller than this many pixels is left out whole: looking where it
/// has drawn costs more than painting all of it, and such a window, as the pointer drawn for a viewer is, often moves.
constexpr int kLeastInk = 256 * 256;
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

/// The least area that holds all of them.
Area bounds_of(std::span<const Area> areas) {
  Area all = areas.front();
  for (const Area& area : areas.subspan(1)) all = bounding(all, area);
  return all;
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

Compositor::Compositor(Connection& x, std::vector<WindowNumber> excluded, std::vector<Place> places)
    : x_(x),
      excluded_(std::move(excluded)),
      places_(std::move(places)),
      shape_event_(x_.extension_events("SHAPE").value_or(-1) + ShapeNotify),
      damage_event_(x_.extension_events("DAMAGE").value_or(0) + XDamageNotify) {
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
  if (screen_.id() == None) {
    XRenderPictureAttributes through{};
    through.subwindow_mode = IncludeInferiors;
    auto* root_format = XRenderFindVisualFormat(display, DefaultVisual(display, DefaultScreen(display)));
    screen_ = {x_, XRenderCreatePicture(display, x_.root(), root_format, CPSubwindowMode, &through)};
  }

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
  // A left-out window that moves takes the painted part of the picture with it, unless where it goes was said first.
  const auto window = rearranged_window(event);
  return window &&
         (std::ranges::count(excluded_, *window) == 0 || std::ranges::count(places_, *window, &Place::window) == 0);
}

bool Compositor::takes_ink(const XDamageNotifyEvent& damage) {
  const auto ink = std::ranges::find(inks_, damage.drawable, &Ink::window);
  if (ink == inks_.end()) return false;
  ink->damage.rearm(x_);
  ink->cover.touch(
      {damage.geometry.x + damage.area.x, damage.geometry.y + damage.area.y, damage.area.width, damage.area.height});
  update_painted(std::chrono::steady_clock::now());
  return true;
}

bool Compositor::ink_spread(Rows rows) {
  const std::vector<Area> before = painted_;
  XEvent event;
  const auto is_ink = [](Display*, XEvent* event, XPointer self) -> Bool {
    const auto& compositor = *reinterpret_cast<const Compositor*>(self);
    if (event->type != compositor.damage_event_) return False;
    const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(*event);
    return std::ranges::count(compositor.inks_, damage.drawable, &Ink::window) > 0 ? True : False;
  };
  bool any = false;
  while (XCheckIfEvent(x_.display(), &event, is_ink, reinterpret_cast<XPointer>(this)) != False) {
    any = takes_ink(reinterpret_cast<const XDamageNotifyEvent&>(event)) || any;
  }
  if (!any) return false;
  const Area band{area_.x, area_.y + rows.first, area_.width, rows.count()};
  return std::ranges::any_of(painted_, [&](const Area& part) {
    const auto shown = common(part, band);
    return shown && std::ranges::none_of(before, [&](const Area& old) { return covers(old, *shown); });
  });
}

void Compositor::read_ink() {
  bool any = false;
  for (Ink& ink : inks_) {
    const auto changed = std::exchange(ink.unread, false) ? ink.cover.area() : ink.cover.touched();
    if (!changed) continue;
    look_at(ink, *changed);
    any = true;
  }
  if (any) update_painted(std::chrono::steady_clock::now());
}

void Compositor::look_at(Ink& ink, const Area& changed) {
  const auto tiles = ink.cover.tiles_of(changed);
  if (!tiles) return;
  const Area& area = ink.cover.area();
  const Area rows{area.x, tiles->y, area.width, tiles->height};
  if (!ink.pixels) {
    auto image = SharedImage::create(x_, area.width, area.height);
    if (!image) return ink.cover.assume_drawn(rows);
    ink.pixels = *std::move(image);
  }
  const Resource<XFreePixmap> pixmap(x_, XCompositeNameWindowPixmap(x_.display(), ink.window));
  const int top = rows.y - area.y;
  if (!ink.pixels->read(pixmap.id(), 0, 0, {top, top + rows.height})) return ink.cover.assume_drawn(rows);
  ink.cover.look(rows, ink.pixels->pixels() + static_cast<std::ptrdiff_t>(top) * area.width * 4, area.width * 4,
                 std::chrono::steady_clock::now());
}

void Compositor::update_painted(Instant now) {
  painted_ = fixed_painted_;
  painted_changes_at_.reset();
  for (const Ink& ink : inks_) {
    for (const Area& run : ink.cover.covered(now)) {
      if (const auto part = common(run, area_)) painted_.push_back(*part);
    }
    if (const auto next = ink.cover.next_change(now)) {
      painted_changes_at_ = std::min(painted_changes_at_.value_or(*next), *next);
    }
  }
}

std::vector<Area> Compositor::hidden_parts(const Area& changed) const {
  std::vector<Area> parts;
  for (const Area& hidden : hidden_) {
    if (const auto part = common(hidden, changed)) parts.push_back(*part);
  }
  return parts;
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

  struct Shown {
    Query* query;
    Area area;
    bool left_out;
  };
  std::vector<Shown> windows;
  fixed_painted_.clear();
  hidden_.clear();
  const auto paint_over = [this](const Area& place) {
    if (const auto part = common(grown(place, kShadowMargin), area_)) fixed_painted_.push_back(*part);
  };
  // Without a compositor, nothing shows through a window.
  const bool see_through_shows = has_compositor(x_);
  std::vector<Ink> inks;
  std::vector<Area> reach;
  for (Query& query : queries) {
    const auto* attributes = query.attributes.reply();
    const auto* geometry = query.geometry.reply();
    if (attributes == nullptr || geometry == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    if (attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
    const int border = geometry->border_width;
    const Area area{geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
    if (!area.meets(area_)) continue;
    const bool left_out = std::ranges::count(excluded, query.window) > 0;
    windows.push_back({&query, area, left_out});
    if (!left_out) continue;
    if (geometry->depth != 32 || !see_through_shows || area.width * area.height < kLeastInk) {
      paint_over(area);
      // The screen's compositor paints again below a window with an alpha channel whatever it shows, and so reports
      // what changed there.
      if (geometry->depth != 32 || !see_through_shows) {
        if (const auto part = common(area, area_)) hidden_.push_back(*part);
      }
      continue;
    }
    const auto kept = std::ranges::find_if(
        inks_, [&](const Ink& ink) { return ink.window == query.window && ink.cover.area() == area; });
    if (kept != inks_.end()) {
      inks.push_back(std::move(*kept));
    } else {
      inks.push_back({query.window, DamageWatch(x_, query.window), InkCover(area)});
    }
    if (const auto part = common(area, area_)) reach.push_back(*part);
  }
  inks_ = std::move(inks);
  for (const Place& place : places_) {
    // Until the server has it where it is said to be, it is left out of both places, whatever it shows.
    const bool there = std::ranges::any_of(
        windows, [&](const Shown& shown) { return shown.query->window == place.window && shown.area == place.area; });
    if (!there) paint_over(place.area);
  }
  reach.insert(reach.end(), fixed_painted_.begin(), fixed_painted_.end());
  update_painted(std::chrono::steady_clock::now());

  layers_.clear();
  std::vector<Area> shown;
  std::vector<Area> opaque;
  std::vector<SeeThrough> see_through;
  for (const auto& [query, area, left_out] : windows) {
    const auto* attributes = query->attributes.reply();
    const auto* geometry = query->geometry.reply();
    const bool translucent = geometry->depth == 32;
    if (left_out) {
      see_through.push_back({query->window, area, translucent});
      continue;
    }
    // A window with an alpha channel, such as one of ink over the whole display, hides the ground only where it
    // is drawn: its own pixels tell.
    shown.push_back(area);
    if (translucent) {
      see_through.push_back({query->window, area, true});
    } else {
      opaque.push_back(area);
    }
    auto* format = format_of(x_, attributes->visual);
    const auto painted_over = [&](const Area& part) { return part.meets(area); };
    if (format == nullptr || std::ranges::none_of(reach, painted_over)) continue;
    XSelectInput(x_.display(), query->window, PropertyChangeMask);
    // Its damage is heard only where the screen doesn't show it.
    std::optional<DamageWatch> damage;
    if (std::ranges::any_of(hidden_, painted_over)) damage.emplace(x_, query->window);
    layers_.emplace_back(query->window, area, geometry->border_width, format, read_opacity(query->opacity),
                         std::move(damage));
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
      if (!composited) composited = has_compositor(x_);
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

std::vector<Compositor::Picture> Compositor::paint(Rows rows, bool all_ink) {
  for (const Layer& layer : layers_) {
    if (layer.damage) layer.damage->rearm(x_);
  }
  const auto now = std::chrono::steady_clock::now();
  if (painted_changes_at_ && now >= *painted_changes_at_) update_painted(now);
  const Area band{area_.x, area_.y + rows.first, area_.width, rows.count()};
  std::vector<Area> parts;
  for (const Area& painted : painted_) {
    if (const auto part = common(painted, band)) parts.push_back(*part);
  }
  if (all_ink) {
    for (const Ink& ink : inks_) {
      if (const auto part = common(ink.cover.area(), band)) parts.push_back(*part);
    }
  }
  const Picture screen{x_.root(), area_.x, area_.y, rows};
  if (parts.empty()) return {screen};

  // Only the rows that are painted in are composed, in full: the screen's shared memory takes whole rows.
  const Area painted = bounds_of(parts);
  const Rows composed{painted.y - area_.y, painted.y - area_.y + painted.height};
  Display* display = x_.display();
  XFixesSetPictureClipRegion(display, canvas_.id(), 0, 0, None);
  XRenderComposite(display, PictOpSrc, screen_.id(), None, canvas_.id(), area_.x, area_.y + composed.first, 0, 0, 0,
                   composed.first, static_cast<unsigned>(area_.width), static_cast<unsigned>(composed.count()));
  std::vector<XRectangle> rectangles;
  for (const Area& part : parts) {
    rectangles.push_back({static_cast<short>(part.x - area_.x), static_cast<short>(part.y - area_.y),
                          static_cast<unsigned short>(part.width), static_cast<unsigned short>(part.height)});
  }
  const Resource<XFixesDestroyRegion> where(
      x_, XFixesCreateRegion(display, rectangles.data(), static_cast<int>(rectangles.size())));
  // Nothing below the topmost window that hides all of what is painted shows, nor does the background.
  const auto shows = [&](const Layer& layer) {
    return std::ranges::any_of(parts, [&](const Area& part) { return layer.area.meets(part); });
  };
  auto lowest = layers_.begin();
  bool covered = false;
  for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
    if (shows(*layer) && hides(*layer, painted)) {
      lowest = std::prev(layer.base());
      covered = true;
      break;
    }
  }
  if (!covered) paint_background(composed, where.id());
  for (auto layer = lowest; layer != layers_.end(); ++layer) {
    if (shows(*layer)) paint_layer(*layer, composed, where.id());
  }
  const Picture canvas{canvas_pixmap_.id(), 0, 0, composed};
  if (composed.first == rows.first && composed.end == rows.end) return {canvas};
  return {screen, canvas};
}

/// Whether the window draws every pixel of the band, in the canvas's own format, so that what lies below it can't show.
bool Compositor::hides(const Layer& layer, const Area& part) const {
  if (!covers(layer.area, part) || layer.opacity < 1 || layer.format->id != canvas_format_->id) return false;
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

void Compositor::paint_background(Rows rows, XserverRegion where) {
  const auto width = static_cast<unsigned>(area_.width);
  const auto height = static_cast<unsigned>(rows.count());
  XFixesSetPictureClipRegion(x_.display(), canvas_.id(), 0, 0, where);
  if (wallpaper_.id() != None) {
    XRenderComposite(x_.display(), PictOpSrc, wallpaper_.id(), None, canvas_.id(), area_.x, area_.y + rows.first, 0, 0,
                     0, rows.first, width, height);
  } else {
    XRenderFillRectangle(x_.display(), PictOpSrc, canvas_.id(), &background_, 0, rows.first, width, height);
  }
}

/// The pixmap and the shape are taken afresh each time: neither costs a round trip.
void Compositor::paint_layer(const Layer& layer, Rows rows, XserverRegion where) {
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
  XFixesTranslateRegion(display, shape.id(), left + layer.border, top + layer.border);
  XFixesIntersectRegion(display, shape.id(), shape.id(), where);
  XFixesSetPictureClipRegion(display, canvas_.id(), 0, 0, shape.id());
  XRenderComposite(display, PictOpOver, content.id(), opacity.id(), canvas_.id(), 0, first - top, 0, 0, left, first,
                   static_cast<unsigned>(layer.area.width), static_cast<unsigned>(end - first));
}

}  // namespace velnor::platform::x11
