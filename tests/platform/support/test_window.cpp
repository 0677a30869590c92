#include "platform/support/test_window.hpp"

#include "base/bytes.hpp"
#include "support/testing.hpp"

#include "platform/linux/x11/requests.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace velnor::testing {
namespace {

using platform::x11::Connection;

Window create_window(Connection& x, const TestWindow::Options& options) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = options.colour;
  attributes.override_redirect = options.popup;
  unsigned long fields = CWBackPixel | CWOverrideRedirect;
  XVisualInfo argb{};
  int depth = CopyFromParent;
  if (options.translucent) {
    if (XMatchVisualInfo(x.display(), DefaultScreen(x.display()), 32, TrueColor, &argb) == 0) {
      throw std::runtime_error("the server has no visual with alpha");
    }
    depth = 32;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.colormap = XCreateColormap(x.display(), x.root(), argb.visual, AllocNone);
    fields |= CWBorderPixel | CWColormap;
  }
  const Rect& at = options.bounds;
  const Window window = XCreateWindow(x.display(), x.root(), static_cast<int>(at.x), static_cast<int>(at.y),
                                      static_cast<unsigned>(at.width), static_cast<unsigned>(at.height), 0, depth,
                                      InputOutput, argb.visual, fields, &attributes);
  XSizeHints exactly_there{};
  exactly_there.flags = USPosition | USSize | PWinGravity;
  exactly_there.win_gravity = StaticGravity;
  XSetWMNormalHints(x.display(), window, &exactly_there);

  const auto set_text = [&](const char* property, Atom type, std::string_view text) {
    XChangeProperty(x.display(), window, x.atom(property), type, 8, PropModeReplace, unsigned_data(text),
                    static_cast<int>(text.size()));
  };
  set_text("_NET_WM_NAME", x.atom("UTF8_STRING"), options.title);
  set_text("WM_CLASS", XA_STRING, std::string("test") + '\0' + options.app + '\0');
  return window;
}

bool is_shown(Connection& x, Window window, bool managed) {
  auto attributes = platform::x11::request_attributes(x, window);
  const auto stack = platform::x11::PropertyRequest(x, x.root(), "_NET_CLIENT_LIST_STACKING").numbers();
  return attributes.reply()->map_state == XCB_MAP_STATE_VIEWABLE && (!managed || std::ranges::count(stack, window) > 0);
}

}  // namespace

TestWindow::TestWindow(const Options& options)
    : connection_(std::make_unique<Connection>(must(Connection::open()))),
      number_(static_cast<std::uint32_t>(create_window(*connection_, options))),
      translucent_(options.translucent) {
  if (options.pid) set_numbers("_NET_WM_PID", {*options.pid});
  XMapWindow(connection_->display(), number_);
  connection_->sync();
  if (!eventually([&] { return is_shown(*connection_, number_, !options.popup); })) {
    throw std::runtime_error("the test window was never shown");
  }
}

/// The next connection may get the same window number, so the window manager must be done with this one.
TestWindow::~TestWindow() {
  XDestroyWindow(connection_->display(), number_);
  connection_->sync();
  EXPECT_TRUE(eventually([&] {
    const auto managed =
        platform::x11::PropertyRequest(*connection_, connection_->root(), "_NET_CLIENT_LIST").numbers();
    return std::ranges::count(managed, number_) == 0;
  }));
}

void TestWindow::fill(Colour colour) {
  XSetWindowBackground(connection_->display(), number_, colour);
  XClearWindow(connection_->display(), number_);
  connection_->sync();
}

void TestWindow::paint(const Rect& part, Colour colour) {
  XGCValues values{};
  values.foreground = translucent_ ? 0xff000000 | colour : colour;
  GC context = XCreateGC(connection_->display(), number_, GCForeground, &values);
  XFillRectangle(connection_->display(), number_, context, static_cast<int>(part.x), static_cast<int>(part.y),
                 static_cast<unsigned>(part.width), static_cast<unsigned>(part.height));
  XFreeGC(connection_->display(), context);
  connection_->sync();
}

void TestWindow::set_bounds(const Rect& bounds) {
  XMoveResizeWindow(connection_->display(), number_, static_cast<int>(bounds.x), static_cast<int>(bounds.y),
                    static_cast<unsigned>(bounds.width), static_cast<unsigned>(bounds.height));
  connection_->sync();
}

void TestWindow::set_numbers(const char* property, std::initializer_list<long> numbers) {
  XChangeProperty(connection_->display(), number_, connection_->atom(property), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(numbers.begin()), static_cast<int>(numbers.size()));
  connection_->sync();
}

void TestWindow::minimise() {
  XIconifyWindow(connection_->display(), number_, XDefaultScreen(connection_->display()));
  connection_->sync();
  // The window manager may show the frame shrinking away, and hides it once the window is back where it rests.
  const auto frame_hidden = [&] {
    Window frame = number_;
    std::optional<Window> parent;
    while ((parent = platform::x11::TreeRequest(*connection_, frame).parent()) && *parent != connection_->root()) {
      frame = *parent;
    }
    auto attributes = platform::x11::request_attributes(*connection_, frame);
    return attributes.reply() != nullptr && attributes.reply()->map_state == XCB_MAP_STATE_UNMAPPED;
  };
  if (!eventually(frame_hidden)) throw std::runtime_error("the test window was never minimised");
}

}  // namespace velnor::testing
