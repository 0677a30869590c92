#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.hpp"
#include "base/rect.hpp"
#include "capture/regions/windows.hpp"
#include "capture/ui_pass.hpp"
#include "protocol/records.hpp"

/// The ready-made rectangles that the crop page and the capture editor offer for a one-click choice.
namespace velnor::capture::regions {

enum class RegionKind { window, saved, recent, original, element };
ENUM_NAMES(RegionKind, "window", "saved", "recent", "original", "element")

inline constexpr std::size_t kMostWindowRegions = 12;
inline constexpr std::size_t kMostElementRegions = 6;

struct CropRegion {
  std::string id;
  RegionKind kind = RegionKind::window;
  /// The main label.
  std::string app;
  std::optional<std::string> title;
  /// Elements only.
  std::optional<std::string> role;
  bool scrolls = false;
  /// Windows and elements: fractions of the display or the picture, from its top-left corner. The others: the stored
  /// rectangle as it is.
  Rect rect;
  JSON_FIELDS(id, kind, app, title, role, (scrolls, if_true), (rect, flatten))

  bool operator==(const CropRegion&) const = default;
};

/// The windows that show well enough on the display, as fractions of it, front to back. Empty for an unknown display.
std::vector<CropRegion> for_display(const Geometry& geometry, std::string_view display);
/// The same over a list that the caller read: `display` is the display's rectangle in global points.
std::vector<CropRegion> window_regions(const Rect& display, std::vector<Window> windows);

/// The page and scrollable areas of a picture's accessibility pass, page areas first. `width` and `height` are the
/// picture's, in pixels.
std::vector<CropRegion> elements(const UiPass& pass, std::uint32_t width, std::uint32_t height);

CropRegion saved(const protocol::SavedArea& area);
CropRegion recent(const Rect& rect);
CropRegion original(const Rect& rect);

/// How the page names the two roles that are offered.
std::optional<std::string_view> role_name(std::string_view role);
/// The tallest box below and including `node`.
double subtree_height(const UiNode& node);
/// Depth first, parents first: the page and scrollable areas that show.
void collect_elements(const UiNode& node, std::vector<const UiNode*>& found);

}  // namespace velnor::capture::regions
