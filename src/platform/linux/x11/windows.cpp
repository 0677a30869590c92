#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/text.hpp"
#include "platform/linux/screen_services.hpp"

#include "platform/linux/x11/event_thread.hpp"
#include "platform/linux/x11/requests.hpp"

#include <X11/extensions/XRes.h>

namespace velnor::platform {
namespace x11 {
namespace {

/// Window managers obey a pager, where they might hold an application's request back.
constexpr long kSentByPager = 2;

std::optional<std::string> unless_blank(std::string name) {
  if (text::trim(name).empty()) return std::nullopt;
  return name;
}

Rect grown(const Rect& rect, const Margins& by, int sign) {
  return {.x = rect.x - sign * by.left,
          .y = rect.y - sign * by.top,
          .width = rect.width + sign * (by.left + by.right),
          .height = rect.height + sign * (by.top + by.bottom)};
}

/// The process whose connection made the window. The server knows it for every client on this machine.
std::optional<std::int32_t> creator_pid(Connection& x, Window window) {
  if (!x.extension_events("X-Resource")) return std::nullopt;
  XResClientIdSpec wanted{.client = window, .mask = XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(x.display(), 1, &wanted, &count, &ids) != Success) return std::nullopt;
  const pid_t pid = count > 0 ? XResGetClientPid(ids) : 0;
  XResClientIdsDestroy(count, ids);
  return pid > 0 ? std::optional(pid) : std::nullopt;
}

/// Every request about one window, sent at once.
class WindowQuery {
 public:
  WindowQuery(Connection& x, Window window)
      : x_(x),
        window_(window),
        attributes_(request_attributes(x, window)),
        geometry_(request_geometry(x, window)),
        origin_(request_origin(x, window)),
        shadow_(request_shadow(x, window)),
        opacity_(request_opacity(x, window)),
        decoration_(x, window, "_NET_FRAME_EXTENTS"),
        pid_(x, window, "_NET_WM_PID"),
        types_(x, window, "_NET_WM_WINDOW_TYPE"),
        states_(x, window, "_NET_WM_STATE"),
        managed_state_(x, window, "WM_STATE"),
        title_(x, window, "_NET_WM_NAME"),
        legacy_title_(x, window, "WM_NAME"),
        class_(x, window, "WM_CLASS") {}

  /// Nothing for a window that is gone, and for the root, frames and other
  /// plumbing: none of those is an application's window.
  std::optional<WindowInfo> info() {
    const auto* attributes = attributes_.reply();
    const auto* geometry = geometry_.reply();
    const auto* origin = origin_.reply();
    if (attributes == nullptr || geometry == nullptr || origin == nullptr) return std::nullopt;
    if (attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) return std::nullopt;
    const bool popup = attributes->override_redirect != 0;
    if (popup ? !pid_.number() && !types_.number() : !managed_state_.number()) return std::nullopt;

    const Rect surface{static_cast<double>(origin->dst_x), static_cast<double>(origin->dst_y),
                       static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
    const Rect bounds = grown(surface, Margins::read(shadow_), -1);
    if (bounds.width <= 0 || bounds.height <= 0) return std::nullopt;
    return WindowInfo{
        .number = static_cast<WindowNumber>(window_),
        .pid = pid(),
        .bounds = bounds,
        .frame = grown(bounds, Margins::read(decoration_), +1),
        .surface = surface,
        .on_screen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !has(states_, "_NET_WM_STATE_HIDDEN"),
        .layer = popup ? WindowLayer::popup : managed_layer(),
        .alpha = read_opacity(opacity_),
        .app = app(),
        .title = unless_blank(title_.text()).or_else([&] { return unless_blank(legacy_title_.text()); }),
    };
  }

  bool is_desktop() { return has(types_, "_NET_WM_WINDOW_TYPE_DESKTOP"); }

 private:
  bool has(PropertyRequest& atoms, const char* name) { return std::ranges::count(atoms.numbers(), x_.atom(name)) > 0; }

  std::optional<std::int32_t> pid() {
    const auto pid = static_cast<std::int32_t>(pid_.number().value_or(0));
    return pid > 0 ? std::optional(pid) : creator_pid(x_, window_);
  }

  WindowLayer managed_layer() {
    const bool normal =
        !types_.number() || has(types_, "_NET_WM_WINDOW_TYPE_NORMAL") || has(types_, "_NET_WM_WINDOW_TYPE_DIALOG");
    return normal ? WindowLayer::normal : WindowLayer::floating;
  }

  /// The second of the two names in WM_CLASS, each of which ends with a NUL.
  std::optional<std::string> app() {
    const std::string names = class_.text();
    const auto first_end = names.find('\0');
    if (first_end == std::string::npos) return std::nullopt;
    return unless_blank(names.c_str() + first_end + 1);
  }

  Connection& x_;
  Window window_;
  AttributesRequest attributes_;
  GeometryRequest geometry_;
  OriginRequest origin_;
  PropertyRequest shadow_, opacity_, decoration_, pid_, types_, states_, managed_state_;
  PropertyRequest title_, legacy_title_, class_;
};

/// Those of the root's children that show without the window manager's say.
std::vector<Window> visible_popups(Connection& x, const std::vector<Window>& children) {
  std::vector<AttributesRequest> requests;
  for (const Window child : children) requests.push_back(request_attributes(x, child));
  std::vector<Window> popups;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const auto* reply = requests[i].reply();
    if (reply != nullptr && reply->override_redirect != 0 && reply->map_state == XCB_MAP_STATE_VIEWABLE) {
      popups.push_back(children[i]);
    }
  }
  return popups;
}

void ask_manager(Connection& x, Window window, const char* request, const std::array<long, 5>& arguments) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = x.atom(request);
  event.xclient.format = 32;
  std::ranges::copy(arguments, event.xclient.data.l);
  XSendEvent(x.display(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  x.sync();
}

class X11Windows final : public Windows {
 public:
  explicit X11Windows(Connection x) : connection_(std::move(x)) {}

  std::vector<WindowInfo> list() override {
    const auto x = connection_.lock();
    PropertyRequest managed(*x, x->root(), "_NET_CLIENT_LIST_STACKING");
    TreeRequest tree(*x, x->root());

    std::vector<WindowQuery> queries;  // From the bottom up.
    for (const Window window : managed.numbers()) queries.emplace_back(*x, window);
    for (const Window window : visible_popups(*x, tree.children())) queries.emplace_back(*x, window);

    std::vector<WindowInfo> windows;
    for (WindowQuery& query : queries) {
      if (auto info = query.info(); info && !query.is_desktop()) windows.push_back(std::move(*info));
    }
    std::ranges::reverse(windows);
    return windows;
  }

  std::optional<WindowInfo> find(WindowNumber window) override {
    const auto x = connection_.lock();
    return WindowQuery(*x, window).info();
  }

  std::optional<WindowNumber> active() override {
    const auto x = connection_.lock();
    const auto window = PropertyRequest(*x, x->root(), "_NET_ACTIVE_WINDOW").number();
    return window == None ? std::nullopt : window;
  }

  void restore(WindowNumber window) override {
    const auto x = connection_.lock();
    XMapWindow(x->display(), window);
    x->sync();
  }

  void move(WindowNumber window, Point origin) override {
    constexpr long kSetsXAndY = 0b11 << 8;
    constexpr double kLimit = std::numeric_limits<std::int16_t>::max();
    const auto x = connection_.lock();
    auto shadow_request = request_shadow(*x, window);
    const Margins shadow = Margins::read(shadow_request);
    ask_manager(*x, window, "_NET_MOVERESIZE_WINDOW",
                {NorthWestGravity | kSetsXAndY | kSentByPager << 12,
                 std::lround(std::clamp(origin.x - shadow.left, -kLimit, kLimit)),
                 std::lround(std::clamp(origin.y - shadow.top, -kLimit, kLimit))});
  }

  bool activate(WindowNumber window) override {
    const auto x = connection_.lock();
    if (!PropertyRequest(*x, x->root(), "_NET_SUPPORTING_WM_CHECK").number()) return false;
    ask_manager(*x, window, "_NET_ACTIVE_WINDOW", {kSentByPager, CurrentTime});
    return true;
  }

  /// X knows windows, not applications: any window that opens or closes counts as a launch or a quit.
  Result<Subscription> watch(std::function<void(AppChange)> changed) override {
    auto connection = TRY(Connection::open());
    XSelectInput(connection.display(), connection.root(), PropertyChangeMask);
    connection.sync();
    return listen("x11-windows", std::move(connection), [changed = std::move(changed)](Connection& x, XEvent& event) {
      if (event.type != PropertyNotify) return;
      if (event.xproperty.atom == x.atom("_NET_CLIENT_LIST")) changed(AppChange::launched_or_quit);
      if (event.xproperty.atom == x.atom("_NET_ACTIVE_WINDOW")) changed(AppChange::activated);
    });
  }

 private:
  Guarded<Connection> connection_;
};

}  // namespace
}  // namespace x11

Result<std::unique_ptr<Windows>> open_windows() {
  return std::make_unique<x11::X11Windows>(TRY(x11::Connection::open()));
}

}  // namespace velnor::platform
