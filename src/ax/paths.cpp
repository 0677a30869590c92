#include "ax/paths.hpp"

#include <map>

#include "ax/log.hpp"
#include "ax/node.hpp"
#include "base/text.hpp"
#include "capture/source_id.hpp"

namespace velnor::ax {
namespace {

constexpr Duration kLookupTimeout = 100ms;
constexpr Duration kFoundTimeout = 30ms;

bool shows_on_display(const Desktop& desktop, std::string_view window, std::string_view display) {
  const auto info = desktop.geometry.window_info(window);
  const auto screen = desktop.geometry.display_rect(display);
  return info && info->on_screen && screen && intersect(info->bounds, *screen);
}

/// Lookups that run many times a second, such as those of the attach tracker, say nothing of an element that went.
enum class Missing { quiet, reported };

std::optional<Located> locate(const Desktop& desktop, std::string_view source, std::string_view id, Duration timeout,
                              Missing missing) {
  const auto node = window_of(desktop, source, id);
  auto found = node ? open_window(desktop, node->window, timeout) : std::nullopt;
  if (!found) return std::nullopt;
  auto element = replay_path(*found->app, found->element, node->path);
  if (!element) {
    if (missing == Missing::reported) kLog.debug("ax node {:?} not found in {}", node->path, source);
    return std::nullopt;
  }
  found->element = std::move(*element);
  return found;
}

}  // namespace

std::string child_id(std::string_view parent, std::size_t index) {
  const bool is_root = parent.empty() || parent.ends_with('!') || parent.ends_with('#');
  return fmt::format("{}{}{}", parent, is_root ? "" : "/", index);
}

std::optional<NodePath> window_of(const Desktop& desktop, std::string_view source, std::string_view id) {
  const std::size_t mark = id.find('#');
  if (mark == id.npos) return NodePath{std::string(source), std::string(id)};
  const std::string_view window = id.substr(0, mark);
  if (!capture::is_window_source(window)) return std::nullopt;
  if (window != source && !shows_on_display(desktop, window, source)) {
    kLog.debug("ax node {:?} names a window that isn't on {}", id, source);
    return std::nullopt;
  }
  return NodePath{std::string(window), std::string(id.substr(mark + 1))};
}

std::vector<std::optional<AxElement>> replay_paths(AxApplication& app, const AxElement& start,
                                                   std::span<const std::string> paths) {
  // Each path as its steps; one that doesn't read reaches nothing.
  std::vector<std::optional<std::vector<std::size_t>>> steps;
  std::size_t depth = 0;
  for (const std::string& path : paths) {
    auto& indices = steps.emplace_back(std::vector<std::size_t>{});
    if (path.empty()) continue;
    for (std::string_view piece : text::split(path, '/')) {
      if (piece.starts_with('+')) piece.remove_prefix(1);
      const auto index = text::parse_number<std::size_t>(piece);
      if (!index) {
        indices.reset();
        break;
      }
      indices->push_back(*index);
    }
    if (indices) depth = std::max(depth, indices->size());
  }
  // What each prefix of steps reached, by the prefix.
  std::map<std::vector<std::size_t>, std::optional<AxElement>> reached{{{}, start}};
  for (std::size_t level = 1; level <= depth; ++level) {
    std::vector<std::vector<std::size_t>> prefixes;
    std::vector<platform::AxChild> wanted;
    for (const auto& indices : steps) {
      if (!indices || indices->size() < level) continue;
      std::vector<std::size_t> prefix(indices->begin(), indices->begin() + static_cast<std::ptrdiff_t>(level));
      if (reached.contains(prefix)) continue;
      const auto& parent = reached.at({prefix.begin(), prefix.end() - 1});
      if (!parent) {
        reached.emplace(std::move(prefix), std::nullopt);
        continue;
      }
      wanted.push_back({prefix.back(), *parent});
      reached.emplace(prefix, std::nullopt);
      prefixes.push_back(std::move(prefix));
    }
    if (wanted.empty()) continue;
    auto found = app.children_at(wanted);
    for (std::size_t i = 0; i < prefixes.size(); ++i) reached[prefixes[i]] = std::move(found[i]);
  }
  std::vector<std::optional<AxElement>> elements;
  for (const auto& indices : steps) elements.push_back(indices ? reached.at(*indices) : std::nullopt);
  return elements;
}

std::optional<AxElement> replay_path(AxApplication& app, AxElement start, std::string_view path) {
  const std::string one(path);
  return std::move(replay_paths(app, start, {&one, 1}).front());
}

std::optional<Located> node_element(const Desktop& desktop, std::string_view source, std::string_view id) {
  auto found = locate(desktop, source, id, kLookupTimeout, Missing::quiet);
  if (found) found->app->set_timeout(kFoundTimeout);
  return found;
}

void node_elements(
    const Desktop& desktop, std::string_view source, std::span<const std::string> ids,
    FunctionRef<void(Located& window, std::span<const std::pair<std::size_t, AxElement>> elements)> found) {
  std::map<std::string, std::vector<std::pair<std::size_t, std::string>>> by_window;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (auto node = window_of(desktop, source, ids[i])) by_window[node->window].emplace_back(i, std::move(node->path));
  }
  for (const auto& [window, paths] : by_window) {
    auto located = open_window(desktop, window, kLookupTimeout);
    if (!located) continue;
    std::vector<std::string> wanted;
    for (const auto& entry : paths) wanted.push_back(entry.second);
    auto reached = replay_paths(*located->app, located->element, wanted);
    std::vector<std::pair<std::size_t, AxElement>> elements;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (reached[i]) elements.emplace_back(paths[i].first, *std::move(reached[i]));
    }
    located->app->set_timeout(kFoundTimeout);
    if (!elements.empty()) found(*located, elements);
  }
}

std::optional<std::string> node_text(const Desktop& desktop, std::string_view source, std::string_view id) {
  const auto found = locate(desktop, source, id, kTimeout, Missing::reported);
  if (!found) return std::nullopt;
  const AxInfo info = found->app->inspect(found->element, AxDetail::full);
  if (info.value_chars <= AxInfo::kValueChars) return value_of(info);
  return found->app->read_text(found->element, {0, info.value_chars});
}

std::optional<AxElement> find_upwards(AxApplication& app, AxElement element, FunctionRef<bool(const AxElement&)> wanted,
                                      int max_ancestors) {
  for (int climbed = 0; !wanted(element); ++climbed) {
    auto parent = climbed < max_ancestors ? app.parent(element) : std::nullopt;
    if (!parent) return std::nullopt;
    element = std::move(*parent);
  }
  return element;
}

std::optional<AxElement> self_or_ancestor_with_role(AxApplication& app, const AxElement& element,
                                                    std::initializer_list<std::string_view> roles, int max_ancestors) {
  const auto has_role = [&](const AxElement& candidate) {
    return contains(roles, app.inspect(candidate, AxDetail::shape).role);
  };
  return find_upwards(app, element, has_role, max_ancestors);
}

}  // namespace velnor::ax
