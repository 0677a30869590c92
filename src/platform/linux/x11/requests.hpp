#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform::x11 {

/// A request that was sent and whose reply is awaited only when it is first
/// read. Making many and reading them afterwards costs one round trip in all.
template <class Cookie, class Reply, Reply* (*Await)(xcb_connection_t*, Cookie, xcb_generic_error_t**)>
class Request {
 public:
  Request(Connection& x, Cookie cookie) : xcb_(x.xcb()), cookie_(cookie) {}
  Request(Request&& other) noexcept
      : xcb_(std::exchange(other.xcb_, nullptr)), cookie_(other.cookie_), reply_(std::move(other.reply_)) {}
  ~Request() {
    if (xcb_ != nullptr) xcb_discard_reply(xcb_, cookie_.sequence);
  }

  /// Null when the request failed, as it does for a window that has vanished.
  const Reply* reply() {
    if (xcb_ != nullptr) {
      xcb_generic_error_t* error = nullptr;
      reply_.reset(Await(std::exchange(xcb_, nullptr), cookie_, &error));
      std::free(error);
    }
    return reply_.get();
  }

 private:
  xcb_connection_t* xcb_;
  Cookie cookie_;
  XPtr<Reply, std::free> reply_;
};

using AttributesRequest =
    Request<xcb_get_window_attributes_cookie_t, xcb_get_window_attributes_reply_t, xcb_get_window_attributes_reply>;
using GeometryRequest = Request<xcb_get_geometry_cookie_t, xcb_get_geometry_reply_t, xcb_get_geometry_reply>;
using OriginRequest =
    Request<xcb_translate_coordinates_cookie_t, xcb_translate_coordinates_reply_t, xcb_translate_coordinates_reply>;

AttributesRequest request_attributes(Connection& x, Window window);
GeometryRequest request_geometry(Connection& x, Window window);
/// Where the window's top-left corner lies on the root.
OriginRequest request_origin(Connection& x, Window window);

/// A property that is missing, or of another format than is read, reads as empty.
class PropertyRequest {
 public:
  PropertyRequest(Connection& x, Window window, const char* name);

  std::vector<std::uint32_t> numbers();
  std::optional<std::uint32_t> number();
  /// Always valid UTF-8, whatever the window's owner stored.
  std::string text();

 private:
  Request<xcb_get_property_cookie_t, xcb_get_property_reply_t, xcb_get_property_reply> request_;
};

/// A window's place in the tree.
class TreeRequest {
 public:
  TreeRequest(Connection& x, Window window);

  std::optional<Window> parent();
  /// From the bottom up.
  std::vector<Window> children();

 private:
  Request<xcb_query_tree_cookie_t, xcb_query_tree_reply_t, xcb_query_tree_reply> request_;
};

/// Widths around a window, as the properties that describe frames and shadows give them.
struct Margins {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;

  static Margins read(PropertyRequest& property);
};

/// The part of a window that its application fills with a shadow.
PropertyRequest request_shadow(Connection& x, Window window);
PropertyRequest request_opacity(Connection& x, Window window);
/// From 0 to 1.
double read_opacity(PropertyRequest& property);

}  // namespace velnor::platform::x11
