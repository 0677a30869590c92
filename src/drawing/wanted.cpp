#include "drawing/wanted.hpp"

#include "drawing/payloads.hpp"

namespace velnor::drawing {

LabelledWindow parse_label(std::string_view label) {
  for (const auto& [prefix, role] :
       {std::pair(kGridPrefix, WindowRole::grid), std::pair(kPointerPrefix, WindowRole::pointer),
        std::pair(kOverlayPrefix, WindowRole::overlay)}) {
    if (label.starts_with(prefix)) return {role, label.substr(prefix.size())};
  }
  return {};
}

bool keeps_window(const LabelledWindow& window, const WantedOverlays& wanted, Posture posture, PointerKind pointer) {
  const bool is_wanted = wanted.contains(window.source);
  switch (window.role) {
    case WindowRole::overlay: return is_wanted;
    case WindowRole::grid: return is_wanted && is_editable(posture);
    case WindowRole::pointer: return is_wanted && pointer != PointerKind::os;
    case WindowRole::other: return true;
  }
  return true;
}

}  // namespace velnor::drawing
