#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/screen.hpp"

#include "platform/linux/x11/connection.hpp"
#include "platform/linux/x11/grab/shared_image.hpp"

#include <X11/extensions/Xdamage.h>

namespace velnor::platform::x11 {

/// A rectangle in whole pixels.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const Area&) const = default;
  bool meets(const Area& other) const {
    return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
  }
};

/// Whether `outer` holds all of `inner`.
inline bool covers(const Area& outer, const Area& inner) {
  return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.width >= inner.x + inner.width &&
         outer.y + outer.height >= inner.y + inner.height;
}

/// What the two share, if anything.
inline std::optional<Area> common(const Area& a, const Area& b) {
  if (!a.meets(b)) return std::nullopt;
  const int x = std::max(a.x, b.x);
  const int y = std::max(a.y, b.y);
  return Area{x, y, std::min(a.x + a.width, b.x + b.width) - x, std::min(a.y + a.height, b.y + b.height) - y};
}

/// The least area that holds both.
inline Area bounding(const Area& a, const Area& b) {
  const int x = std::min(a.x, b.x);
  const int y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

/// Whether a compositor paints the screen, so that windows can show through each other.
bool has_compositor(Connection& x);

/// Has the server report where a window is drawn on.
class DamageWatch {
 public:
  DamageWatch(Connection& x, Window window);
  /// A place is reported once; after this it is reported again.
  void rearm(Connection& x) const;

 private:
  Resource<XDamageDestroy> damage_;
};

/// What all grabbers share: they sleep until the server reports damage, and
/// then read only the rows that it touched.
class DamageGrabber : public Grabber {
 public:
  bool wait_for_change(std::stop_token stop) final;
  std::optional<ScreenImage> grab() final;

 protected:
  explicit DamageGrabber(Connection x);

  /// Where the source now lies, in the coordinates that `touch` is given. Nothing when it is gone.
  virtual std::optional<Area> locate() = 0;
  /// Whether `locate` must be asked again after this event, which is not damage.
  virtual bool disturbs(const XEvent& event) = 0;
  virtual void on_damage(const XDamageNotifyEvent& damage) = 0;
  /// Looks for changes that no event reports, and says when to look again. Called before each grab, too.
  virtual Instant poll() { return Instant::max(); }
  /// Rearms the damage watches, and then reads.
  virtual bool read(SharedImage& image, Rows rows) = 0;

  void touch(const Area& changed);
  /// Has `locate` asked again before the next read, which then reads all of the source.
  void relocate() { located_ = false; }
  /// To be called after redirecting. Without a compositor, what was covered has
  /// no content until its owner has painted it, and shows what covered it.
  void await_repaint();

  Connection& x() { return x_; }
  const Area& area() const { return area_; }

 private:
  /// Whether any event was waiting.
  bool take_events();
  void catch_up();

  Connection x_;
  int damage_event_;
  std::unique_ptr<SharedImage> image_;
  Area area_;
  Rows changed_;
  bool located_ = false;
  bool gone_ = false;
  bool image_is_current_ = false;  ///< Outside `changed_`.
};

}  // namespace velnor::platform::x11
