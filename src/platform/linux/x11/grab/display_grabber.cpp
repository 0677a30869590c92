#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/linux/x11/grab/compositor.hpp"
#include "platform/linux/x11/grab/damage_grabber.hpp"
#include "platform/linux/x11/grab/grabbers.hpp"
#include "platform/linux/x11/randr.hpp"
#include "platform/linux/x11/requests.hpp"

namespace velnor::platform::x11 {
namespace {

/// The pointer moves without damage or any other event for us.
constexpr std::chrono::milliseconds kPointerPollInterval{16};

Area area_of(const XFixesCursorImage& pointer) {
  return {pointer.x - pointer.xhot, pointer.y - pointer.yhot, pointer.width, pointer.height};
}

/// The pointer's pixels are premultiplied ARGB, one in each `unsigned long`.
void draw_pointer(const XFixesCursorImage& pointer, const Area& display, SharedImage& image, Rows rows) {
  const int left = area_of(pointer).x - display.x;
  const int top = area_of(pointer).y - display.y;
  for (int y = std::max(top, rows.first); y < std::min(top + pointer.height, rows.end); ++y) {
    for (int x = std::max(left, 0); x < std::min(left + pointer.width, display.width); ++x) {
      const unsigned long source = pointer.pixels[(y - top) * pointer.width + (x - left)];
      const unsigned long kept = 255 - (source >> 24 & 0xff);
      std::uint8_t* target = image.pixels() + (static_cast<std::ptrdiff_t>(y) * display.width + x) * 4;
      for (int channel = 0; channel < 3; ++channel) {
        const unsigned long mixed = (source >> 8 * channel & 0xff) + (target[channel] * kept + 127) / 255;
        target[channel] = static_cast<std::uint8_t>(std::min(mixed, 255UL));
      }
    }
  }
}

/// Reads the root window, or a picture composed for it when windows are to be left out.
class DisplayGrabber final : public DamageGrabber {
 public:
  DisplayGrabber(Connection connection, DisplayNumber display, const DisplayGrabOptions& options,
                 const ProtectedWindows* protected_windows)
      : DamageGrabber(std::move(connection)),
        display_(display),
        first_randr_event_(x().extension_events("RANDR").value_or(0)),
        draws_pointer_(options.draw_pointer),
        root_damage_(x(), x().root()),
        own_exclusions_(options.exclude_windows),
        protected_(options.with_protected ? nullptr : protected_windows) {
    select_display_changes(x());
    bounds_ = display_bounds().value_or(Rect{});
    exclude(existing(own_exclusions_));
    if (protected_) follow_protected();
  }

 private:
  std::vector<WindowNumber> existing(std::vector<WindowNumber> windows) {
    std::erase_if(windows, [this](WindowNumber window) { return request_attributes(x(), window).reply() == nullptr; });
    return windows;
  }

  /// Reads the root alone while nothing is left out, and composes where anything is.
  void exclude(std::vector<WindowNumber> excluded, std::vector<Compositor::Place> places = {}) {
    if (excluded.empty()) {
      compositor_.reset();
    } else if (compositor_) {
      compositor_->exclude(std::move(excluded), std::move(places));
    } else {
      compositor_.emplace(x(), std::move(excluded), std::move(places));
      await_repaint();
    }
  }

  /// The host's protected windows come and go while the stream runs, so each grab looks whether the set changed. Only
  /// those that show over this display make it compose.
  void follow_protected() {
    const auto generation = protected_->generation();
    if (generation == protected_generation_) return;
    protected_generation_ = generation;
    std::vector<WindowNumber> excluded = own_exclusions_;
    for (const WindowNumber window : protected_->shown_over(bounds_)) {
      if (std::ranges::count(excluded, window) == 0) excluded.push_back(window);
    }
    // Where the server is yet to move a window, it is left out of both places.
    std::vector<Compositor::Place> places;
    for (const auto& [window, place] : protected_->places_over(bounds_)) {
      const int left = static_cast<int>(std::floor(place.x));
      const int top = static_cast<int>(std::floor(place.y));
      places.push_back({window,
                        {left, top, static_cast<int>(std::ceil(place.x + place.width)) - left,
                         static_cast<int>(std::ceil(place.y + place.height)) - top}});
    }
    exclude(existing(std::move(excluded)), std::move(places));
    relocate();
  }

  std::optional<Rect> display_bounds() {
    const auto displays = list_displays(x());
    const auto found = std::ranges::find(displays, display_, &DisplayInfo::number);
    if (found == displays.end()) return std::nullopt;
    return found->bounds;
  }

  std::optional<Area> locate() override {
    const auto found = display_bounds();
    if (!found) return std::nullopt;
    const Rect& bounds = *found;
    // The protected windows over the display are looked at again before the next grab.
    if (std::exchange(bounds_, bounds) != bounds) protected_generation_ = kUnknownGeneration;
    const Area area{static_cast<int>(bounds.x), static_cast<int>(bounds.y), static_cast<int>(bounds.width),
                    static_cast<int>(bounds.height)};
    if (compositor_) compositor_->arrange(area);
    return area;
  }

  bool disturbs(const XEvent& event) override {
    const int randr_event = event.type - first_randr_event_;
    return randr_event == RRScreenChangeNotify || randr_event == RRNotify ||
           (compositor_ && compositor_->is_disturbed_by(event));
  }

  /// The screen's damage is all that counts, but where left-out windows hide from it what changed below them.
  void on_damage(const XDamageNotifyEvent& damage) override {
    const Area changed{damage.geometry.x + damage.area.x, damage.geometry.y + damage.area.y, damage.area.width,
                       damage.area.height};
    if (!compositor_ || damage.drawable == x().root()) return touch(changed);
    if (compositor_->takes_ink(damage)) return;
    for (const Area& part : compositor_->hidden_parts(changed)) touch(part);
  }

  Instant poll() override {
    if (protected_) follow_protected();
    Instant next = Instant::max();
    if (compositor_) {
      compositor_->read_ink();
      const auto ground = compositor_->read_background_again();
      if (ground.found) touch(area());
      next = ground.next;
    }
    if (!draws_pointer_) return next;
    XPtr<XFixesCursorImage> now(XFixesGetCursorImage(x().display()));
    if (now && (!pointer_ || area_of(*now) != area_of(*pointer_) || now->cursor_serial != pointer_->cursor_serial)) {
      if (pointer_) touch(area_of(*pointer_));
      touch(area_of(*now));
      pointer_ = std::move(now);
    }
    return std::min(next, std::chrono::steady_clock::now() + kPointerPollInterval);
  }

  bool read(SharedImage& image, Rows rows) override {
    root_damage_.rearm(x());
    bool filled = false;
    if (compositor_) {
      const auto read_all = [&](const std::vector<Compositor::Picture>& pictures) {
        return std::ranges::all_of(pictures, [&](const Compositor::Picture& picture) {
          return image.read(picture.drawable, picture.left, picture.top, picture.rows);
        });
      };
      filled = read_all(compositor_->paint(rows));
      if (filled && compositor_->ink_spread(rows)) filled = read_all(compositor_->paint(rows, true));
    } else {
      filled = image.read(x().root(), area().x, area().y, rows);
    }
    if (filled && pointer_) draw_pointer(*pointer_, area(), image, rows);
    return filled;
  }

  DisplayNumber display_;
  int first_randr_event_;
  bool draws_pointer_;
  DamageWatch root_damage_;
  /// While anything is left out.
  std::optional<Compositor> compositor_;
  XPtr<XFixesCursorImage> pointer_;
  std::vector<WindowNumber> own_exclusions_;
  static constexpr std::uint64_t kUnknownGeneration = ~std::uint64_t{0};

  Rect bounds_;  ///< The display's, when last located.
  const ProtectedWindows* protected_;
  std::uint64_t protected_generation_ = kUnknownGeneration;
};

}  // namespace

std::unique_ptr<Grabber> make_display_grabber(Connection x, DisplayNumber display, const DisplayGrabOptions& options,
                                              const ProtectedWindows* protected_windows) {
  return std::make_unique<DisplayGrabber>(std::move(x), display, options, protected_windows);
}

}  // namespace velnor::platform::x11
