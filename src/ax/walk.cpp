#include "ax/walk.hpp"

#include "ax/log.hpp"
#include "ax/node.hpp"
#include "ax/paths.hpp"

namespace velnor::ax {
namespace {

constexpr std::size_t kLongList = 200;
constexpr Duration kStall = 1s;
constexpr Duration kStallWarningInterval = 5s;

/// Reading an element at a time would spend most of a walk waiting. So the tree is fetched a level at a time, for as
/// long as it is sure to fit the budget, and only then put together depth first, which fetches what is still missing.
class Walker {
 public:
  Walker(AxApplication& app, Budget& budget, WalkOptions options) : app_(app), budget_(budget), options_(options) {}

  protocol::AxNode run(const AxElement& root, std::string id) {
    Item top{.element = root, .in_web_area = options_.in_web_area};
    fetch_levels(top);
    return assemble(top, std::move(id));
  }

 private:
  struct Item {
    AxElement element;
    std::size_t index = 0;
    int depth = 0;
    bool in_web_area = false;
    std::optional<Rect> clip = {};
    std::optional<AxInfo> info = {};
    std::vector<Item> children = {};
  };

  std::size_t room() const { return budget_.limit - std::min(budget_.visited, budget_.limit); }

  void fetch_levels(Item& top) {
    std::size_t fetched = 0;
    std::vector<Item*> level{&top};
    do {
      fetch(level);
      fetched += level.size();
      std::vector<Item*> next;
      for (Item* item : level) {
        if (item->depth == kDepthLimit) continue;
        for (Item& child : item->children) next.push_back(&child);
      }
      level = std::move(next);
    } while (!level.empty() && fetched + level.size() <= room());
  }

  void fetch(std::span<Item* const> items) {
    auto infos = app_.inspect_all(elements_of(items), AxDetail::full);
    std::vector<Item*> unnamed;
    for (std::size_t i = 0; i < items.size(); ++i) {
      items[i]->info = std::move(infos[i]);
      choose_children(*items[i]);
      if (items[i]->in_web_area && items[i]->info->identifier.empty()) unnamed.push_back(items[i]);
    }
    auto identifiers = app_.dom_identifiers(elements_of(unnamed));
    for (std::size_t i = 0; i < unnamed.size(); ++i) unnamed[i]->info->identifier = std::move(identifiers[i]);
  }

  static std::vector<AxElement> elements_of(std::span<Item* const> items) {
    std::vector<AxElement> elements;
    for (const Item* item : items) elements.push_back(item->element);
    return elements;
  }

  bool left_out(const AxInfo& info) const {
    return info.role == "AXMenu" && info.hidden && !options_.with_closed_menus;
  }

  void choose_children(Item& item) {
    const AxInfo& info = *item.info;
    if (left_out(info)) return;
    for (auto& [index, element] : onscreen_children(app_, item.element, info, item.clip)) {
      item.children.push_back({.element = std::move(element),
                               .index = index,
                               .depth = item.depth + 1,
                               .in_web_area = item.in_web_area || info.role == "AXWebArea",
                               .clip = item.clip ? item.clip : info.frame});
    }
  }

  void fetch_missing_children(Item& item) {
    std::vector<Item*> missing;
    for (Item& child : item.children) {
      if (!child.info && missing.size() < room()) missing.push_back(&child);
    }
    fetch(missing);
  }

  protocol::AxNode assemble(Item& item, std::string id) {
    ++budget_.visited;
    protocol::AxNode node = to_node(*item.info, std::move(id));
    std::size_t taken = 0;
    for (; item.depth < kDepthLimit && taken < item.children.size() && room() > 0; ++taken) {
      Item& child = item.children[taken];
      if (!child.info) fetch_missing_children(item);
      if (!left_out(*child.info)) node.children.push_back(assemble(child, child_id(node.id, child.index)));
    }
    if (taken < item.info->child_count) {
      node.truncated = true;
      node.child_count = item.info->child_count;
    }
    return node;
  }

  AxApplication& app_;
  Budget& budget_;
  WalkOptions options_;
};

bool touches_band(const AxInfo& child, const Rect& band) {
  if (!child.frame) return !child.hidden;
  return band.y <= child.frame->bottom() && child.frame->y <= band.bottom();
}

}  // namespace

protocol::AxNode walk(AxApplication& app, const AxElement& root, std::string id, Budget& budget, WalkOptions options) {
  return Walker(app, budget, options).run(root, std::move(id));
}

std::optional<protocol::AxNode> window_walk(const Desktop& desktop, std::string_view source, std::string root_id,
                                            Budget budget) {
  const auto pid = desktop.geometry.window_pid(source);
  if (!pid) return std::nullopt;
  const Instant started = std::chrono::steady_clock::now();
  const auto window = open_window(desktop, source);
  if (!window) return std::nullopt;
  auto tree = walk(*window->app, window->element, std::move(root_id), budget);
  report_walk("ax: window walk", fmt::format("{} pid={} {} nodes", source, *pid, budget.visited), started);
  return tree;
}

std::vector<platform::AxChild> onscreen_children(AxApplication& app, const AxElement& element, const AxInfo& info,
                                                 const std::optional<Rect>& clip) {
  if (info.children.size() < info.child_count) return app.visible_children(element);

  std::vector<platform::AxChild> all;
  for (const AxElement& child : info.children) all.emplace_back(all.size(), child);
  const auto& band = clip ? clip : info.frame;
  if (all.size() <= kLongList || !band || !(band->height > 0)) return all;

  const auto places = app.inspect_all(info.children, AxDetail::place);
  std::vector<platform::AxChild> showing;
  std::ranges::copy_if(all, std::back_inserter(showing),
                       [&](const platform::AxChild& child) { return touches_band(places[child.index], *band); });
  return showing.empty() ? all : showing;
}

void report_walk(std::string_view label, std::string_view detail, Instant started) {
  const Duration elapsed = std::chrono::steady_clock::now() - started;
  const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  if (elapsed >= kStall && logging::worth_saying("ax-walk-stalled", kStallWarningInterval)) {
    kLog.warn("{}: {} in {:.1f}ms — an app is not answering", label, detail, ms);
  } else {
    kLog.trace("{}: {} in {:.1f}ms", label, detail, ms);
  }
}

}  // namespace velnor::ax
