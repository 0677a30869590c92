#include "capture/regions/offered.hpp"

#include <algorithm>
#include <cmath>

#include "base/text.hpp"
#include "capture/geometry.hpp"

namespace velnor::capture::regions {
namespace {

constexpr double kMinShareVisible = 0.4;
constexpr double kSameRegion = 0.005;
constexpr double kMinElementShare = 0.06;

constexpr std::string_view kPageRole = "AXWebArea";
constexpr std::string_view kScrollRole = "AXScrollArea";

bool near(const Rect& a, const Rect& b) {
  return std::abs(a.x - b.x) < kSameRegion && std::abs(a.y - b.y) < kSameRegion &&
         std::abs(a.width - b.width) < kSameRegion && std::abs(a.height - b.height) < kSameRegion;
}

/// How much of [start, start + length) lies in [0, limit).
double span_within(double start, double length, double limit) {
  return std::clamp(start + length, 0.0, limit) - std::max(start, 0.0);
}

}  // namespace

std::vector<CropRegion> window_regions(const Rect& display, std::vector<Window> windows) {
  std::vector<CropRegion> regions;
  for (Covered& window : covered_in(display, std::move(windows))) {
    if (regions.size() == kMostWindowRegions) break;
    if (!shows_enough(window, kMinShareVisible)) continue;
    const Rect& clip = window.clip;
    const Rect rect{(clip.x - display.x) / display.width, (clip.y - display.y) / display.height,
                    clip.width / display.width, clip.height / display.height};
    if (std::ranges::any_of(regions, [&](const CropRegion& region) { return near(region.rect, rect); })) continue;
    regions.push_back({.id = fmt::format("window:{}", window.number),
                       .kind = RegionKind::window,
                       .app = std::move(window.app),
                       .title = std::move(window.title),
                       .rect = rect});
  }
  return regions;
}

std::vector<CropRegion> for_display(const Geometry& geometry, std::string_view display) {
  const auto rect = geometry.display_rect(display);
  return rect ? window_regions(*rect, onscreen_windows(geometry)) : std::vector<CropRegion>();
}

double subtree_height(const UiNode& node) {
  double tallest = std::max(static_cast<double>(node.bbox[3]), 0.0);
  for (const UiNode& child : node.children) tallest = std::max(tallest, subtree_height(child));
  return tallest;
}

void collect_elements(const UiNode& node, std::vector<const UiNode*>& found) {
  if (!node.covered && role_name(node.role)) found.push_back(&node);
  for (const UiNode& child : node.children) collect_elements(child, found);
}

std::vector<CropRegion> elements(const UiPass& pass, std::uint32_t width, std::uint32_t height) {
  std::vector<CropRegion> regions;
  if (width == 0 || height == 0) return regions;
  const double w = width;
  const double h = height;
  for (const UiWindow& window : pass.windows) {
    std::vector<const UiNode*> found;
    collect_elements(window.root, found);
    std::ranges::stable_partition(found, [](const UiNode* node) { return node->role == kPageRole; });
    for (const UiNode* node : found) {
      if (regions.size() == kMostElementRegions) return regions;
      const auto [x, y, node_width, node_height] = node->bbox;
      const double fw = span_within(x, node_width, w) / w;
      if (!std::isfinite(fw) || fw < kMinElementShare) continue;
      const double visible_height = span_within(y, node_height, h);
      const double fh = visible_height / h;
      if (!std::isfinite(fh) || fh < kMinElementShare) continue;
      const auto label = node->label ? text::trim(*node->label) : std::string_view();
      const bool scrolls =
          visible_height > 0 && subtree_height(*node) > visible_height + std::max(0.1 * visible_height, 48.0);
      regions.push_back(
          {.id = fmt::format("element:{}:{}", window.id, node->id),
           .kind = RegionKind::element,
           .app = std::string(*role_name(node->role)),
           .title = !label.empty() && label != window.app ? std::string(label) : window.app,
           .role = node->role,
           .scrolls = scrolls,
           .rect = {std::max(static_cast<double>(x), 0.0) / w, std::max(static_cast<double>(y), 0.0) / h, fw, fh}});
    }
  }
  return regions;
}

CropRegion saved(const protocol::SavedArea& area) {
  return {.id = "saved:" + area.id,
          .kind = RegionKind::saved,
          .app = text::trim(area.name).empty() ? "Saved area" : area.name,
          .rect = area.rect};
}

CropRegion recent(const Rect& rect) {
  return {.id = "recent", .kind = RegionKind::recent, .app = "Last area", .rect = rect};
}

CropRegion original(const Rect& rect) {
  return {.id = "original", .kind = RegionKind::original, .app = "Original area", .rect = rect};
}

std::optional<std::string_view> role_name(std::string_view role) {
  if (role == kScrollRole) return "Scrollable area";
  if (role == kPageRole) return "Page content";
  return std::nullopt;
}

}  // namespace velnor::capture::regions
