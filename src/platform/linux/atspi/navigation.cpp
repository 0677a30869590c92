// The part of `Reader` that moves from one element to others.

#include <limits>
#include <map>
#include <set>

#include "platform/linux/atspi/methods.hpp"
#include "platform/linux/atspi/reader.hpp"

namespace velnor::platform::atspi {
namespace {

constexpr std::size_t kSearchBudget = 2000;
constexpr std::size_t kMaxVisibleChildren = 1000;
/// Less than the height of any row.
constexpr double kProbeStep = 12;
constexpr int kMaxProbeRows = 256;

}  // namespace

std::optional<AxElement> Reader::own_parent(const AxElement& element) {
  std::optional<AxElement> parent;
  exchange_.get(element, kAccessible, "Parent", "(so)", [&](GVariant* reference) { parent = to_element(reference); });
  exchange_.finish();
  return parent;
}

std::optional<AxElement> Reader::parent(const AxElement& element) {
  if (element.its_menu) return AxElement{element.owner, element.path};
  const auto parent = own_parent(element);
  if (!parent) return std::nullopt;
  std::uint32_t role = ATSPI_ROLE_INVALID;
  ask_role(*parent, [&](std::uint32_t answer) { role = answer; });
  exchange_.finish();

  if (role == ATSPI_ROLE_APPLICATION) return std::nullopt;
  if (role == ATSPI_ROLE_PAGE_TAB) return own_parent(*parent);
  if (role == ATSPI_ROLE_MENU) {
    const auto children = read(*parent, AxDetail::shape).info.children;
    if (!children.empty() && children.front().its_menu) return children.front();
  }
  return parent;
}

std::optional<AxElement> Reader::child_at(const AxElement& element, std::size_t index) {
  const AxInfo info = read(element, AxDetail::shape).info;
  if (index >= info.child_count) return std::nullopt;
  if (index < info.children.size()) return info.children[index];
  const auto reply = exchange_.ask(element, kGetChildAtIndex, g_variant_new("(i)", static_cast<gint32>(index)));
  return reply ? to_element(first_of(reply.get()).get()) : std::nullopt;
}

std::vector<std::optional<AxElement>> Reader::children_at(std::span<const AxChild> wanted) {
  // Each parent is read once, all of them together; only the children of long lists are asked for one by one.
  std::vector<AxElement> parents;
  std::map<std::pair<std::string, std::string>, std::size_t> parent_of;
  for (const AxChild& child : wanted) {
    const auto [at, added] = parent_of.try_emplace({child.element.owner, child.element.path}, parents.size());
    if (added) parents.push_back(child.element);
  }
  const auto read = read_children(parents);
  std::vector<std::optional<AxElement>> found(wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const AxInfo& info = read[parent_of.at({wanted[i].element.owner, wanted[i].element.path})].info;
    const std::size_t index = wanted[i].index;
    if (index >= info.child_count) continue;
    if (index < info.children.size()) {
      found[i] = info.children[index];
      continue;
    }
    exchange_.call(wanted[i].element, kGetChildAtIndex, g_variant_new("(i)", static_cast<gint32>(index)),
                   [&found, i](GVariant* reply) { found[i] = to_element(first_of(reply).get()); });
  }
  exchange_.finish();
  return found;
}

/// AT-SPI can't say which children show, but it can say which one is at a point.
std::vector<std::size_t> Reader::indices_under_probes(const AxElement& element, const Rect& frame) {
  std::vector<std::size_t> indices;
  std::set<std::string> seen;
  const auto on_hit = [&](GVariant* reply) {
    const auto child = to_element(first_of(reply).get());
    if (!child || child->path == element.path || !seen.insert(child->path).second) return;
    exchange_.call(*child, kGetIndexInParent, nullptr, [&](GVariant* answer) {
      const gint32 index = g_variant_get_int32(first_of(answer).get());
      if (index >= 0) indices.push_back(static_cast<std::size_t>(index));
    });
  };
  const auto own_units = [&](double points) {
    constexpr double kLimit = std::numeric_limits<gint32>::max();
    return static_cast<gint32>(std::clamp(points / scale_, -kLimit, kLimit));
  };
  const double step = kProbeStep * scale_;
  for (int row = 0; row < kMaxProbeRows && row * step < frame.height; ++row) {
    for (const double x : {frame.x + step / 2, frame.center().x, frame.right() - step}) {
      exchange_.call(element, kGetAccessibleAtPoint,
                     g_variant_new("(iiu)", own_units(x), own_units(frame.y + row * step + 1), kOnScreen), on_hit);
    }
  }
  exchange_.finish();
  return indices;
}

std::vector<AxChild> Reader::visible_children(const AxElement& element) {
  auto frame = read(element, AxDetail::place).info.frame;
  // A list inside a viewport is as tall as all of its rows.
  if (const auto viewport = own_parent(element); frame && viewport) {
    if (const auto clip = read(*viewport, AxDetail::place).info.frame) frame = intersect(*frame, *clip);
  }
  if (!frame) return {};
  const auto hits = indices_under_probes(element, *frame);
  if (hits.empty()) return {};

  // The probes miss narrow cells, so take all that lies between them.
  const auto [first, last] = std::ranges::minmax(hits);
  std::vector<AxChild> children;
  for (std::size_t index = first; index <= last && index - first < kMaxVisibleChildren; ++index) {
    exchange_.call(element, kGetChildAtIndex, g_variant_new("(i)", static_cast<gint32>(index)),
                   [&children, index](GVariant* reply) {
                     if (auto child = to_element(first_of(reply).get()))
                       children.emplace_back(index, std::move(*child));
                   });
  }
  exchange_.finish();
  return children;
}

std::optional<AxElement> Reader::find(const AxElement& root, FunctionRef<bool(const Object&)> wanted) {
  std::vector<AxElement> level{root};
  for (std::size_t budget = kSearchBudget; !level.empty();) {
    budget -= level.size();
    std::vector<AxElement> next;
    for (Object& object : read_all(level, AxDetail::shape)) {
      if (object.info.out_of_sight()) continue;
      if (wanted(object)) return std::move(object.element);
      std::ranges::move(object.info.children, std::back_inserter(next));
    }
    next.resize(std::min(next.size(), budget));
    level = std::move(next);
  }
  return std::nullopt;
}

}  // namespace velnor::platform::atspi
