#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/linux/x11/grab/damage_grabber.hpp"

#include <X11/extensions/Xrender.h>

namespace velnor::platform::x11 {

struct Spot {
  int x;
  int y;
  bool operator==(const Spot&) const = default;
};

/// Up to `limit` points of `area` that none of `covers` overlaps, top rows first: those at least `margin` pixels from
/// every cover (a compositor's shadows fall just beside a window), then the others.
std::vector<Spot> uncovered_spots(const Area& area, std::span<const Area> covers, int margin, std::size_t limit);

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
  /// Where the area's picture is to be read: `area.x` and `area.y` lie at `left` and `top` of `drawable`.
  struct Picture {
    Drawable drawable;
    int left;
    int top;
  };
  /// Rearms the damage watches and paints these rows of the area. When one window hides all of them and nothing that
  /// shows lies above it, they are read from that window as they are, which spares the server the painting. The
  /// picture holds until the next call.
  Picture paint(Rows rows);
  /// While the background is unread, looks for it again when due: once found, the whole picture is to be painted
  /// again; until then, it is looked for again at `next`.
  struct BackgroundLook {
    bool found = false;
    Instant next = Instant::max();
  };
  BackgroundLook read_background_again();

 private:
  using OwnedPicture = Resource<XRenderFreePicture>;

  struct Layer {
    Window window;
    Area area;  ///< With its border.
    int border;
    XRenderPictFormat* format;
    double opacity;
    DamageWatch damage;
    /// Whether it draws every pixel of its area: opaque, and not shaped. Asked of the server once it matters.
    mutable std::optional<bool> solid;
  };

  /// A window over the area through which the background may show: a left-out one, or one with an alpha channel.
  struct SeeThrough {
    Window window;
    Area area;
    bool translucent;  ///< It has an alpha channel.
  };

  void find_layers();
  /// With `seen_clear`, reads only where see-through windows were clear at the last look too, and keeps where they are
  /// clear now for the next.
  void read_background(std::span<const Area> covers, std::span<const SeeThrough> see_through,
                       std::vector<Spot>* seen_clear = nullptr);
  std::optional<unsigned long> pixel_of(Window window, int x, int y);
  std::vector<Window> excluded_top_levels();
  void paint_background(Rows rows);
  void paint_layer(const Layer& layer, Rows rows);
  bool hides(const Layer& layer, const Area& band) const;

  Connection& x_;
  std::vector<WindowNumber> excluded_;
  Area area_;
  std::vector<Layer> layers_;  ///< From the bottom up.
  XRenderPictFormat* canvas_format_ = nullptr;
  Resource<XFreePixmap> canvas_pixmap_;
  /// The window's pixmap that the last picture is read from, when it is not the canvas.
  Resource<XFreePixmap> read_from_;
  int shape_event_;
  OwnedPicture canvas_;
  OwnedPicture wallpaper_;
  /// The windows other than the left-out ones over the area when it was last arranged.
  std::vector<Area> shown_before_;
  /// Without a wallpaper, what the screen showed where no window hid it.
  XRenderColor background_{0, 0, 0, 0xffff};
  bool background_read_ = false;
  /// While the background is unread: where opaque windows show over the area, the see-through ones, and when it was
  /// last looked for.
  std::vector<Area> opaque_;
  std::vector<SeeThrough> see_through_;
  std::vector<Spot> clear_before_;
  std::chrono::steady_clock::time_point background_tried_{};
};

}  // namespace velnor::platform::x11
