#include "shots/scroll/request.hpp"

namespace velnor::shots::scroll_shot {
namespace {

constexpr std::string_view kElementPrefix = "element:";
constexpr std::string_view kWindowPrefix = "window:";

}  // namespace

std::string_view log_name(Method method) {
  switch (method) {
    case Method::ax: return "Ax";
    case Method::automatic: return "Auto";
    case Method::manual: return "Manual";
  }
  return "Auto";
}

std::optional<Pick> parse_pick(std::string_view id) {
  if (!id.starts_with(kElementPrefix)) return std::nullopt;
  const std::string_view rest = id.substr(kElementPrefix.size());
  const std::size_t colon = rest.rfind(':');
  // The colon of "window:" itself is not the separator.
  if (colon == std::string_view::npos || colon < kWindowPrefix.size()) return std::nullopt;
  const std::string_view window = rest.substr(0, colon);
  if (!window.starts_with(kWindowPrefix)) return std::nullopt;
  return Pick{std::string(window), std::string(rest.substr(colon + 1))};
}

}  // namespace velnor::shots::scroll_shot
