#include <algorithm>
#include <array>

#include "platform/linux/screen_services.hpp"

#include "platform/linux/x11/grab/grabbers.hpp"
#include "platform/linux/x11/grab/shared_image.hpp"
#include "platform/linux/x11/randr.hpp"

#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>

namespace velnor::platform {
namespace x11 {
namespace {

bool has_eight_bit_channels(Connection& x) {
  const Visual* visual = XDefaultVisual(x.display(), XDefaultScreen(x.display()));
  return visual->red_mask == 0xff0000 && visual->blue_mask == 0xff && XImageByteOrder(x.display()) == LSBFirst;
}

/// A server that has all it takes may still refuse: when it is remote, or does not trust us.
ScreenAccess probe_access(Connection& x) {
  constexpr std::array kExtensions{"Composite", "DAMAGE", "MIT-SHM", "RANDR", "RENDER", "XFIXES"};
  const auto present = [&](const char* name) { return x.extension_events(name).has_value(); };
  if (!std::ranges::all_of(kExtensions, present) || !has_eight_bit_channels(x)) return ScreenAccess::unsupported;
  const auto pixel = SharedImage::create(x, 1, 1);
  return pixel && (*pixel)->read(x.root(), 0, 0, {0, 1}) ? ScreenAccess::granted : ScreenAccess::denied;
}

/// The server accepts an extension's requests only from a client that has named its version.
Result<Connection> open_for_grabbing() {
  auto x = TRY(open_with_randr());
  int major = 0;
  int minor = 0;
  for (const auto negotiate : {XFixesQueryVersion, XDamageQueryVersion, XCompositeQueryVersion}) {
    if (!negotiate(x.display(), &major, &minor)) return fail("the X server lacks an extension for grabbing");
  }
  return x;
}

class X11Screen final : public Screen {
 public:
  X11Screen(ScreenAccess access, const ProtectedWindows* protected_windows)
      : access_(access), protected_(protected_windows) {}

  ScreenAccess access() override { return access_; }

  Result<std::unique_ptr<Grabber>> grab_display(DisplayNumber display, const DisplayGrabOptions& options) override {
    return make_display_grabber(TRY(open_for_grabbing()), display, options, protected_);
  }

  Result<std::unique_ptr<Grabber>> grab_window(WindowNumber window) override {
    return make_window_grabber(TRY(open_for_grabbing()), window);
  }

 private:
  ScreenAccess access_;
  const ProtectedWindows* protected_;
};

}  // namespace
}  // namespace x11

Result<std::unique_ptr<Screen>> open_screen(const ProtectedWindows* protected_windows) {
  auto x = TRY(x11::Connection::open());
  return std::make_unique<x11::X11Screen>(x11::probe_access(x), protected_windows);
}

}  // namespace velnor::platform
