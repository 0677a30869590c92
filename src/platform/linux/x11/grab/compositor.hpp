#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/linux/x11/grab/damage_grabber.hpp"
#include "platform/linux/x11/grab/ink_cover.hpp"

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

/// X can't leave a window out of a grab. This reads the screen as it is, and paints anew, inside the server, only where
/// the left-out windows lie, from the pixmaps of the windows below them. What the screen shows elsewhere is what a
/// person saw: a window's own pixmap also holds what its owner has half drawn, which the screen's compositor may never
/// have shown.
class Compositor {
 public:
  /// Where a left-out window is said to be, which the server may not have it yet.
  struct Place {
    WindowNumber window;
    Area area;
  };

  Compositor(Connection& x, std::vector<WindowNumber> excluded, std::vector<Place> places = {});
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;
  ~Compositor();

  /// Takes effect at the next `arrange`. Beside where the server has the windows, `places` may say where they are
  /// about to be.
  void exclude(std::vector<WindowNumber> excluded, std::vector<Place> places = {}) {
    excluded_ = std::move(excluded);
    places_ = std::move(places);
  }
  /// Finds the windows that show in `area`, and watches for damage those that are painted.
  void arrange(const Area& area);
  /// Whether `arrange` is due after this event.
  bool is_disturbed_by(const XEvent& event);
  /// The parts of a change in a window's pixmap that show in the picture but not on the screen: those under opaque
  /// left-out windows, or, without a compositor, under any. Elsewhere the screen's own damage tells, once the change
  /// shows there: a picture taken on the window's damage would come too early, and spend the next one's turn.
  std::vector<Area> hidden_parts(const Area& changed) const;
  /// Whether this is damage to a left-out window with an alpha channel, which the picture doesn't show: it only moves
  /// where the picture is painted.
  bool takes_ink(const XDamageNotifyEvent& damage);
  /// Where rows of the area's picture are to be read: `area.x` and `area.y` lie at `left` and `top` of `drawable`.
  struct Picture {
    Drawable drawable;
    int left;
    int top;
    Rows rows;
  };
  /// Rearms the damage watches and paints these rows of the area where left-out windows lie; with `all_ink`, all of
  /// those with an alpha channel too, whatever they have drawn. Says what to read, in order: the screen's rows as
  /// they are, and over them the painted rows, which hold until the next call.
  std::vector<Picture> paint(Rows rows, bool all_ink = false);
  /// Takes the damage to left-out windows with an alpha channel that came while the picture was read, and says whether
  /// they now hide more of these rows: the picture may then show what they drew a moment before, and is to be painted
  /// again with all of them left out.
  bool ink_spread(Rows rows);
  /// While the background is unread, looks for it again when due: once found, the whole picture is to be painted
  /// again; until then, it is looked for again at `next`.
  struct BackgroundLook {
    bool found = false;
    Instant next = Instant::max();
  };
  BackgroundLook read_background_again();
  /// Looks at where the left-out windows with an alpha channel that are new, or changed, since the last call have
  /// drawn. Until then, where they changed is left out.
  void read_ink();

 private:
  using OwnedPicture = Resource<XRenderFreePicture>;

  struct Layer {
    Window window;
    Area area;  ///< With its border.
    int border;
    XRenderPictFormat* format;
    double opacity;
    std::optional<DamageWatch> damage;
    /// Whether it draws every pixel of its area: opaque, and not shaped. Asked of the server once it matters.
    mutable std::optional<bool> solid;
  };

  /// A window over the area through which the background may show: a left-out one, or one with an alpha channel.
  struct SeeThrough {
    Window window;
    Area area;
    bool translucent;  ///< It has an alpha channel.
  };

  /// A left-out window with an alpha channel, while the screen's compositor shows what is below it where it is clear.
  struct Ink {
    Window window;
    DamageWatch damage;
    InkCover cover;
    /// As many pixels as the window has, read whole rows at a time.
    std::unique_ptr<SharedImage> pixels;
    /// Until then, the picture leaves out all of it, as the first picture of a stream is not to wait for the look.
    bool unread = true;
  };

  void find_layers();
  /// Reads the tiles of the ink that hold `changed`: all of their rows.
  void look_at(Ink& ink, const Area& changed);
  /// Where the picture is painted at `now`: `fixed_painted_` and the ink's cover.
  void update_painted(Instant now);
  /// With `seen_clear`, reads only where see-through windows were clear at the last look too, and keeps where they are
  /// clear now for the next.
  void read_background(std::span<const Area> covers, std::span<const SeeThrough> see_through,
                       std::vector<Spot>* seen_clear = nullptr);
  std::optional<unsigned long> pixel_of(Window window, int x, int y);
  std::vector<Window> excluded_top_levels();
  void paint_background(Rows rows, XserverRegion where);
  void paint_layer(const Layer& layer, Rows rows, XserverRegion where);
  bool hides(const Layer& layer, const Area& part) const;

  Connection& x_;
  std::vector<WindowNumber> excluded_;
  std::vector<Place> places_;
  Area area_;
  /// Where the picture is painted whatever the left-out windows show: the opaque ones, with room for a shadow beside
  /// them, and where they are said to be but are not yet.
  std::vector<Area> fixed_painted_;
  /// Where the screen shows none of what is below the left-out windows.
  std::vector<Area> hidden_;
  std::vector<Ink> inks_;
  /// Where the picture is painted rather than read, and when that changes by itself.
  std::vector<Area> painted_;
  std::optional<Instant> painted_changes_at_;
  std::vector<Layer> layers_;  ///< From the bottom up: those that show where the picture is painted.
  XRenderPictFormat* canvas_format_ = nullptr;
  Resource<XFreePixmap> canvas_pixmap_;
  int shape_event_;
  int damage_event_;
  OwnedPicture canvas_;
  /// The root with the windows over it, as the screen shows them.
  OwnedPicture screen_;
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
