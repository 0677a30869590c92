#include "platform/linux/x11/grab/compositor.hpp"

#include <algorithm>
#include <utility>

#include "platform/linux/x11/requests.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace velnor::platform::x11 {
namespace {

constexpr const char* kWallpaperProperty = "_XROOTPMAP_ID";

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

}  // namespace

Compositor::Compositor(Connection& x, std::vector<WindowNumber> excluded) : x_(x), excluded_(std::move(excluded)) {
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
    return event.xproperty.atom == x_.atom(kWallpaperProperty) ||
           event.xproperty.atom == x_.atom("_NET_WM_WINDOW_OPACITY");
  }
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
  for (Query& query : queries) {
    const auto* attributes = query.attributes.reply();
    const auto* geometry = query.geometry.reply();
    if (attributes == nullptr || geometry == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    if (attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || std::ranges::count(excluded, query.window) > 0) continue;
    const int border = geometry->border_width;
    const Area area{geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
    auto* format = format_of(x_, attributes->visual);
    if (!area.meets(area_) || format == nullptr) continue;
    XSelectInput(x_.display(), query.window, PropertyChangeMask);
    layers_.emplace_back(query.window, area, border, format, read_opacity(query.opacity),
                         DamageWatch(x_, query.window));
  }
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

Pixmap Compositor::paint(Rows rows) {
  for (const Layer& layer : layers_) layer.damage.rearm(x_);
  paint_background(rows);
  const Area band{area_.x, area_.y + rows.first, area_.width, rows.count()};
  for (const Layer& layer : layers_) {
    if (layer.area.meets(band)) paint_layer(layer, rows);
  }
  return canvas_pixmap_.id();
}

void Compositor::paint_background(Rows rows) {
  const auto width = static_cast<unsigned>(area_.width);
  const auto height = static_cast<unsigned>(rows.count());
  XFixesSetPictureClipRegion(x_.display(), canvas_.id(), 0, 0, None);
  if (wallpaper_.id() != None) {
    XRenderComposite(x_.display(), PictOpSrc, wallpaper_.id(), None, canvas_.id(), area_.x, area_.y + rows.first, 0, 0,
                     0, rows.first, width, height);
  } else {
    const XRenderColor black{0, 0, 0, 0xffff};
    XRenderFillRectangle(x_.display(), PictOpSrc, canvas_.id(), &black, 0, rows.first, width, height);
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
