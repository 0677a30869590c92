#include "ax/attach/targets.hpp"

#include <ranges>

#include "ax/screen.hpp"
#include "capture/source_id.hpp"

namespace velnor::ax::attach {
namespace {

using capture::is_window_source;

protocol::AttachNode window_node(std::string id, const Rect& frame) {
  return {.id = std::move(id), .kind = protocol::AttachKind::window, .frame = frame.to_array()};
}

}  // namespace

bool is_window_id(std::string_view id) {
  const auto hash = id.find('#');
  return hash != std::string_view::npos && hash + 1 == id.size();
}

bool is_bare_window(std::string_view id) { return !id.contains('#') && is_window_source(id); }

std::string key_prefix(std::string_view source) { return std::string(source) + kUnitSeparator; }

std::string attach_key(std::string_view source, std::string_view id) { return key_prefix(source).append(id); }

std::string_view window_key(std::string_view source, std::string_view id) {
  if (const auto hash = id.find('#'); hash != std::string_view::npos) return id.substr(0, hash);
  return is_window_source(id) ? id : source;
}

protocol::AttachNode strip(protocol::AxNode node, std::string_view source, bool root) {
  protocol::AttachNode stripped;
  stripped.id = root ? std::string(source) : std::move(node.id);
  if (root)
    stripped.kind = is_window_source(source) ? protocol::AttachKind::window : protocol::AttachKind::screen;
  else
    stripped.kind = is_window_id(stripped.id) ? protocol::AttachKind::window : protocol::AttachKind::element;
  if (stripped.kind == protocol::AttachKind::element) stripped.role = std::move(node.role);
  stripped.label = std::move(node.label);
  stripped.app = std::move(node.app);
  stripped.frame = node.frame.value_or(protocol::Frame{});
  stripped.covered = node.covered;
  stripped.children = strip_children(std::move(node.children), source);
  return stripped;
}

namespace {

void strip_into(std::vector<protocol::AxNode>& children, std::string_view source,
                std::vector<protocol::AttachNode>& out) {
  for (auto& child : children) {
    if (child.frame)
      out.push_back(strip(std::move(child), source, false));
    else
      strip_into(child.children, source, out);
  }
}

}  // namespace

std::vector<protocol::AttachNode> strip_children(std::vector<protocol::AxNode> children, std::string_view source) {
  std::vector<protocol::AttachNode> out;
  strip_into(children, source, out);
  return out;
}

Targets Attach::read_targets(const std::string& source, bool refetch) {
  arrangement_.in_use();
  forget(source);
  const auto snapshot = refetch ? snapshots_.refetch(source) : snapshots_.current(source);
  if (snapshot && snapshot->tree) return {strip(*snapshot->tree, source, true), true};

  if (is_window_source(source)) {
    const auto window = desktop_.geometry.window_info(source);
    if (!window) return {};
    return {window_node(source, window->bounds), false};
  }
  const auto rect = desktop_.geometry.display_rect(source);
  if (!rect) return {};
  protocol::AttachNode root{.id = source, .kind = protocol::AttachKind::screen, .frame = rect->to_array()};
  for (auto& target : targets_on_display(desktop_, source) | std::views::reverse) {
    auto& child = root.children.emplace_back(window_node(std::move(target.source), target.rect));
    child.label = std::move(target.title);
    child.app = std::move(target.app);
  }
  const bool ax_ready = root.children.empty();
  return {std::move(root), ax_ready};
}

TargetsPayload Attach::targets_payload(const std::string& source) {
  auto [root, ax_ready] = read_targets(source, true);
  const auto rect = desktop_.geometry.source_rect(source);
  return {rect.transform(&Rect::to_array), std::move(root), ax_ready};
}

void Attach::forget(std::string_view source) {
  const auto prefix = key_prefix(source);
  const auto erase_prefix = [&prefix](std::mutex& mutex, auto& table) {
    const std::lock_guard lock(mutex);
    for (auto it = table.lower_bound(prefix); it != table.end() && it->first.starts_with(prefix);) it = table.erase(it);
  };
  erase_prefix(anchors_mutex_, anchors_);
  erase_prefix(poses_mutex_, pose_cache_);
  erase_prefix(windows_mutex_, window_seen_);
}

void Attach::forget_one(std::string_view source, std::string_view id) {
  const auto key = attach_key(source, id);
  {
    const std::lock_guard lock(anchors_mutex_);
    if (const auto it = anchors_.find(key); it != anchors_.end()) anchors_.erase(it);
  }
  const std::lock_guard lock(poses_mutex_);
  if (const auto it = pose_cache_.find(key); it != pose_cache_.end()) pose_cache_.erase(it);
}

}  // namespace velnor::ax::attach
