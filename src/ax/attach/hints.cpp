#include "ax/attach/hints.hpp"

#include "ax/log.hpp"
#include "ax/paths.hpp"
#include "ax/scroll.hpp"
#include "base/thread.hpp"
#include "capture/source_id.hpp"

namespace velnor::ax::attach {
namespace {

/// An incomplete build is tried again this often, this many times, and then only once the wishes change.
constexpr Duration kRetryWait = 1500ms;
constexpr int kRetries = 4;

constexpr std::string_view kDestroyed = "AXUIElementDestroyed";

}  // namespace

std::vector<std::string> signature(const Owned& owned) {
  std::vector<std::string> texts;
  for (const auto& [source, id] : owned.targets) texts.push_back(attach_key(source, id));
  texts.insert(texts.end(), owned.windows.begin(), owned.windows.end());
  std::ranges::sort(texts);
  return texts;
}

bool is_content_notice(std::string_view name) {
  // A selection of rows is announced as a change of the selected children.
  return name == "AXValueChanged" || name == "AXLayoutChanged" || name == "AXSelectedChildrenChanged";
}

/// What each observed element stands for.
struct Hints::Routes {
  struct Route {
    /// A scroll area, or one of its bars, around the target; else the target itself.
    bool content = false;
    std::string source;
    std::string id;
  };
  std::map<std::pair<std::string, std::string>, std::vector<Route>> by_element;

  void add(const AxElement& element, Route route) {
    by_element[{element.owner, element.path}].push_back(std::move(route));
  }
};

struct Hints::Watched {
  std::vector<std::string> signature;
  bool complete = false;
  /// Its windows' watches and the observer of its elements.
  std::vector<Subscription> subscriptions;
};

Hints::~Hints() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  woken_.notify_all();
}

void Hints::watch(Wishes wishes) {
  {
    const std::lock_guard lock(mutex_);
    wishes_ = std::move(wishes);
    ++generation_;
    try {
      if (!thread_.joinable()) thread_ = start_thread("attach-hint", [this](std::stop_token stop) { run(stop); });
    } catch (const std::system_error& error) {
      // The tracker goes on polling.
      kLog.error("attach-hint: worker spawn failed: {}", error.what());
    }
  }
  woken_.notify_all();
}

void Hints::run(std::stop_token stop) {
  // Owned by this thread alone; every observer ends with it.
  std::map<int, Watched> watched;
  int retries = 0;
  std::uint64_t seen = 0;
  while (!stop.stop_requested()) {
    Wishes wishes;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) break;
      wishes = wishes_.value_or(Wishes{});
    }
    const bool ok = reconcile(watched, wishes);
    std::optional<Duration> limit;
    if (ok) {
      retries = 0;
    } else if (retries < kRetries) {
      ++retries;
      limit = kRetryWait;
    }
    std::unique_lock lock(mutex_);
    if (generation_ != seen) {
      seen = generation_;
      retries = 0;
      continue;
    }
    const auto woken = [&] { return stopping_ || generation_ != seen; };
    if (limit)
      woken_.wait_for(lock, *limit, woken);
    else
      woken_.wait(lock, woken);
    seen = generation_;
  }
}

bool Hints::reconcile(std::map<int, Watched>& watched, const Wishes& wishes) {
  std::map<int, Owned> owned;
  std::map<std::string, std::optional<int>, std::less<>> owners;
  for (const auto& [source, ids] : wishes) {
    for (const std::string& id : ids) {
      const std::string key(window_key(source, id));
      auto [owner, added] = owners.try_emplace(key);
      if (added) {
        if (const auto info = desktop_.geometry.window_info(key); info && info->pid) owner->second = *info->pid;
      }
      // Not a window, or one that is gone: the tracker's polling is all there is for it.
      if (!owner->second) continue;
      Owned& mine = owned[*owner->second];
      mine.windows.insert(key);
      if (!is_bare_window(id)) mine.targets.emplace_back(source, id);
    }
  }
  std::erase_if(watched, [&](const auto& entry) { return !owned.contains(entry.first); });

  bool ok = true;
  for (const auto& [pid, mine] : owned) {
    auto wanted = signature(mine);
    const auto old = watched.find(pid);
    if (old != watched.end() && old->second.complete && old->second.signature == wanted) continue;
    if (old != watched.end()) watched.erase(old);
    auto built = build(pid, mine, std::move(wanted));
    if (!built) {
      kLog.debug("attach-hint: pid {} accepts no notifications; leaving it to the feed", pid);
      ok = false;
      continue;
    }
    kLog.debug("attach-hint: observing pid {} — {} targets in {} windows{}", pid, mine.targets.size(),
               mine.windows.size(), built->complete ? "" : " (partial)");
    ok = ok && built->complete;
    watched.insert_or_assign(pid, *std::move(built));
  }
  return ok;
}

std::optional<Hints::Watched> Hints::build(int pid, const Owned& owned, std::vector<std::string> signature) {
  Watched built{std::move(signature), true, {}};
  bool accepted = false;

  // The window system tells of moves, of resizes, of a window hidden or shown or closed, and of a new window or
  // another active one; none of that asks the application.
  for (const std::string& key : owned.windows) {
    const auto info = desktop_.geometry.window_info(key);
    if (!info || !info->pid) {
      built.complete = false;
      continue;
    }
    auto watching = windows_.watch(info->number, [this](platform::WindowChange) { sink_.hinted(false); });
    if (!watching) {
      built.complete = false;
      continue;
    }
    built.subscriptions.push_back(*std::move(watching));
    accepted = true;
  }
  if (owned.targets.empty()) return accepted ? std::optional(std::move(built)) : std::nullopt;

  auto routes = std::make_shared<Routes>();
  std::map<std::string, std::vector<std::string>> by_source;
  for (const auto& [source, id] : owned.targets) by_source[source].push_back(id);
  std::size_t found = 0;
  for (const auto& [source, ids] : by_source) {
    node_elements(desktop_, source, ids, [&](Located& window, auto elements) {
      for (const auto& [index, element] : elements) {
        ++found;
        // What scrolls an element is announced by its scroll area, or by the bars that hold its position.
        if (const auto area = enclosing_scroll_area(*window.app, element)) {
          routes->add(*area, {true, source, {}});
          for (const AxElement& bar : window.app->inspect(*area, AxDetail::shape).children)
            routes->add(bar, {true, source, {}});
        }
        routes->add(element, {false, source, ids[index]});
      }
      // A conversation whose application let one call's time pass fails every later call, and then the element looks
      // as if no scroll area held it, or its area as if no bar moved it. A target is never a bare window, so it has a
      // parent: when that can't be read now, the reads above may have been cut short, and the build is tried again.
      if (!window.app->parent(elements.front().second)) built.complete = false;
    });
  }
  if (found < owned.targets.size()) built.complete = false;
  if (found == 0) return accepted ? std::optional(std::move(built)) : std::nullopt;

  auto observing = desktop_.accessibility.observe(pid, [this, routes](const platform::AxNotice& notice) {
    if (notice.element == nullptr) return;
    const auto routed = routes->by_element.find({notice.element->owner, notice.element->path});
    if (routed == routes->by_element.end()) return;
    for (const Routes::Route& route : routed->second) {
      if (route.content) {
        if (!is_content_notice(notice.name)) continue;
      } else {
        if (notice.name != kDestroyed) continue;
        // Looked for again by its id at the next tick.
        attach_.forget_one(route.source, route.id);
      }
      snapshots_.content_changed(route.source);
      sink_.hinted(true);
    }
  });
  if (observing) {
    built.subscriptions.push_back(std::move(observing));
    accepted = true;
  } else {
    built.complete = false;
  }
  return accepted ? std::optional(std::move(built)) : std::nullopt;
}

}  // namespace velnor::ax::attach
