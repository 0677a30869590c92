#pragma once

#include "cursor/registry.hpp"

namespace velnor::cursor {

/// The shape that is on screen.
struct Showing {
  /// Its id in the registry.
  std::string cursor;
  std::optional<std::string> name;
  double scale = 1;

  bool operator==(const Showing&) const = default;

  /// Registers the shape if it is new. Empty when the pointer is hidden, or its shape can't be had.
  static std::optional<Showing> read(platform::Cursor& system, Registry& registry);
  /// The record for a recording's cursor track.
  static json::Object event(const std::optional<Showing>& showing);

  /// Empty when it is as good as one.
  std::optional<double> notable_scale() const;
};

/// Tells one consumer when the shape on screen changes. An unchanged cursor costs one cheap call.
class ShapeWatch {
 public:
  ShapeWatch(platform::Cursor& system, Registry& registry) : system_(system), registry_(registry) {}

  /// Whether `showing` is news, as it is after the first poll.
  bool poll();
  const std::optional<Showing>& showing() const { return showing_; }

 private:
  platform::Cursor& system_;
  Registry& registry_;
  bool polled_ = false;
  std::optional<std::uint32_t> seed_;
  std::optional<Showing> showing_;
};

}  // namespace velnor::cursor
