#include <utility>

#include "platform/linux/x11/grab/damage_grabber.hpp"
#include "platform/linux/x11/grab/grabbers.hpp"
#include "platform/linux/x11/requests.hpp"

#include <X11/extensions/Xcomposite.h>

namespace velnor::platform::x11 {
namespace {

/// Redirects the window into a pixmap of its own, which holds all of it whatever lies on top.
class WindowGrabber final : public DamageGrabber {
 public:
  WindowGrabber(Connection connection, Window window)
      : DamageGrabber(std::move(connection)), window_(window), damage_(x(), window) {
    XSelectInput(x().display(), window_, StructureNotifyMask | PropertyChangeMask);
    XCompositeRedirectWindow(x().display(), window_, CompositeRedirectAutomatic);
    await_repaint();
  }

 private:
  std::optional<Area> locate() override {
    auto geometry_request = request_geometry(x(), window_);
    auto shadow_request = request_shadow(x(), window_);
    const auto* geometry = geometry_request.reply();
    // The id of a destroyed window may soon name another one, which nobody shared.
    if (destroyed_ || geometry == nullptr) return std::nullopt;
    border_ = geometry->border_width;
    const Margins shadow = Margins::read(shadow_request);
    const Area content{shadow.left, shadow.top, geometry->width - shadow.left - shadow.right,
                       geometry->height - shadow.top - shadow.bottom};
    return content.width > 0 && content.height > 0 ? content : Area{0, 0, geometry->width, geometry->height};
  }

  bool disturbs(const XEvent& event) override {
    destroyed_ = destroyed_ || event.type == DestroyNotify;
    if (event.type == PropertyNotify) return event.xproperty.atom == x().atom("_GTK_FRAME_EXTENTS");
    // A window manager makes up such an event for each step of a move, which changes no pixel.
    if (event.type == ConfigureNotify) return event.xconfigure.send_event == False;
    return event.type == DestroyNotify || event.type == MapNotify;
  }

  void on_damage(const XDamageNotifyEvent& damage) override {
    touch({damage.area.x, damage.area.y, damage.area.width, damage.area.height});
  }

  bool read(SharedImage& image, Rows rows) override {
    damage_.rearm(x());
    // The server swaps the pixmap at each resize and mapping; naming it costs no round trip.
    const Resource<XFreePixmap> pixmap(x(), XCompositeNameWindowPixmap(x().display(), window_));
    return image.read(pixmap.id(), border_ + area().x, border_ + area().y, rows);
  }

  Window window_;
  DamageWatch damage_;
  int border_ = 0;
  bool destroyed_ = false;
};

}  // namespace

std::unique_ptr<Grabber> make_window_grabber(Connection x, Window window) {
  return std::make_unique<WindowGrabber>(std::move(x), window);
}

}  // namespace velnor::platform::x11
