#include "drawing/trail.hpp"

#include <cctype>
#include <charconv>

namespace velnor::drawing {
namespace {

/// The trail's widest and most opaque, where the pointer is.
constexpr double kWidth = 10;
constexpr double kOpacity = 0.5;
/// More than the trail's time holds at the pointer's 60 moves a second.
constexpr std::size_t kPointsKept = 32;

}  // namespace

std::vector<platform::TrailSegment> trail_segments(std::span<const TrailPoint> points,
                                                   std::chrono::steady_clock::time_point now) {
  std::vector<platform::TrailSegment> segments;
  const TrailPoint* previous = nullptr;
  for (const TrailPoint& point : points) {
    if (now - point.when >= kTrailLasts) continue;
    if (previous != nullptr) {
      const double left = 1 - std::chrono::duration<double>(now - point.when) / kTrailLasts;
      segments.push_back({.from = previous->at, .to = point.at, .width = kWidth * left, .opacity = kOpacity * left});
    }
    previous = &point;
  }
  return segments;
}

std::optional<std::array<std::uint8_t, 3>> hex_color(std::string_view text) {
  if (!text.starts_with('#')) return std::nullopt;
  text.remove_prefix(1);
  const bool short_form = text.size() == 3 || text.size() == 4;
  if (!short_form && text.size() != 6 && text.size() != 8) return std::nullopt;
  const std::size_t digits = short_form ? 1 : 2;
  std::array<std::uint8_t, 3> color{};
  for (std::size_t i = 0; i < color.size(); ++i) {
    const std::string_view part = text.substr(i * digits, digits);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value, 16);
    if (error != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    color[i] = static_cast<std::uint8_t>(short_form ? value * 17 : value);
  }
  // The alpha digits must be digits too.
  for (const char c : text.substr(3 * digits)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return color;
}

void Trail::add(TrailPoint point) {
  points_.push_back(point);
  if (points_.size() > kPointsKept) points_.pop_front();
}

std::vector<platform::TrailSegment> Trail::at(std::chrono::steady_clock::time_point now) {
  while (!points_.empty() && now - points_.front().when >= kTrailLasts) points_.pop_front();
  return trail_segments(std::vector<TrailPoint>(points_.begin(), points_.end()), now);
}

}  // namespace velnor::drawing
