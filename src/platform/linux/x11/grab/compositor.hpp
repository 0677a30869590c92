#pragma once

#include <vector>

#include "platform/linux/x11/grab/damage_grabber.hpp"

#include <X11/extensions/Xrender.h>

namespace velnor::platform::x11 {

/// X can't leave a window out of a grab. This paints a part of the desktop
/// anew, inside the server, from the pixmaps of all the other windows.
class Compositor {
 public:
  Compositor(Connection& x, std::vector<WindowNumber> excluded);
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;
  ~Compositor();

  /// Takes effect at the next `arrange`.
  void exclude(std::vector<WindowNumber> excluded) { excluded_ = std::move(excluded); }
  /// Finds the windows that show in `area`, and watches them for damage.
  void arrange(const Area& area);
  /// Whether `arrange` is due after this event.
  bool is_disturbed_by(const XEvent& event);
  /// Rearms the damage watches and paints these rows of the area into the pixmap that it returns.
  Pixmap paint(Rows rows);

 private:
  using OwnedPicture = Resource<XRenderFreePicture>;

  struct Layer {
    Window window;
    Area area;  ///< With its border.
    int border;
    XRenderPictFormat* format;
    double opacity;
    DamageWatch damage;
  };

  void find_layers();
  std::vector<Window> excluded_top_levels();
  void paint_background(Rows rows);
  void paint_layer(const Layer& layer, Rows rows);

  Connection& x_;
  std::vector<WindowNumber> excluded_;
  Area area_;
  std::vector<Layer> layers_;  ///< From the bottom up.
  Resource<XFreePixmap> canvas_pixmap_;
  OwnedPicture canvas_;
  OwnedPicture wallpaper_;
};

}  // namespace velnor::platform::x11
