#include "platform/linux/x11/requests.hpp"

#include <algorithm>
#include <limits>

#include "base/bytes.hpp"
#include "base/text.hpp"

namespace velnor::platform::x11 {
namespace {

constexpr std::uint32_t kLongestPropertyInWords = 4096;

xcb_window_t xid(Window window) { return static_cast<xcb_window_t>(window); }

std::string from_latin1(std::string_view bytes) {
  const auto* first = unsigned_data(bytes);
  return text::encode(std::u32string(first, first + bytes.size()));
}

}  // namespace

AttributesRequest request_attributes(Connection& x, Window window) {
  return {x, xcb_get_window_attributes(x.xcb(), xid(window))};
}

GeometryRequest request_geometry(Connection& x, Window window) { return {x, xcb_get_geometry(x.xcb(), xid(window))}; }

OriginRequest request_origin(Connection& x, Window window) {
  return {x, xcb_translate_coordinates(x.xcb(), xid(window), xid(x.root()), 0, 0)};
}

PropertyRequest::PropertyRequest(Connection& x, Window window, const char* name)
    : request_(x, xcb_get_property(x.xcb(), 0, xid(window), static_cast<xcb_atom_t>(x.atom(name)),
                                   XCB_GET_PROPERTY_TYPE_ANY, 0, kLongestPropertyInWords)) {}

std::vector<std::uint32_t> PropertyRequest::numbers() {
  const auto* reply = request_.reply();
  if (reply == nullptr || reply->format != 32) return {};
  const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  return {first, first + reply->value_len};
}

std::optional<std::uint32_t> PropertyRequest::number() {
  const auto all = numbers();
  return all.empty() ? std::nullopt : std::optional(all.front());
}

std::string PropertyRequest::text() {
  const auto* reply = request_.reply();
  if (reply == nullptr || reply->format != 8) return {};
  const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(reply)), reply->value_len);
  return reply->type == XCB_ATOM_STRING ? from_latin1(bytes) : text::to_utf8_lossy(bytes);
}

TreeRequest::TreeRequest(Connection& x, Window window) : request_(x, xcb_query_tree(x.xcb(), xid(window))) {}

std::optional<Window> TreeRequest::parent() {
  const auto* reply = request_.reply();
  if (reply == nullptr || reply->parent == XCB_NONE) return std::nullopt;
  return reply->parent;
}

std::vector<Window> TreeRequest::children() {
  const auto* reply = request_.reply();
  if (reply == nullptr) return {};
  const xcb_window_t* first = xcb_query_tree_children(reply);
  return {first, first + reply->children_len};
}

Margins Margins::read(PropertyRequest& property) {
  const auto widths = property.numbers();
  if (widths.size() != 4) return {};
  const auto width = [&](std::size_t side) {
    return static_cast<int>(std::min<std::uint32_t>(widths[side], std::numeric_limits<std::int16_t>::max()));
  };
  return {.left = width(0), .right = width(1), .top = width(2), .bottom = width(3)};
}

PropertyRequest request_shadow(Connection& x, Window window) { return {x, window, "_GTK_FRAME_EXTENTS"}; }

PropertyRequest request_opacity(Connection& x, Window window) { return {x, window, "_NET_WM_WINDOW_OPACITY"}; }

double read_opacity(PropertyRequest& property) {
  constexpr auto kOpaque = std::numeric_limits<std::uint32_t>::max();
  return property.number().value_or(kOpaque) / static_cast<double>(kOpaque);
}

}  // namespace velnor::platform::x11
