#include "mcp/feeds.hpp"

#include <fmt/format.h>

#include "base/crypto.hpp"
#include "base/text.hpp"
#include "base/time_text.hpp"

namespace velnor::watch {

std::string capture_line(const std::vector<std::string>& folders, WallTime now) {
  std::string line = fmt::format("CAPTURE captures={} ", folders.size());
  for (const std::string& folder : folders) line += fmt::format("dir={} ", text::quoted(folder));
  return line + fmt::format("ts={}", to_rfc3339(now));
}

std::string capture_line(const std::vector<std::string>& folders) {
  return capture_line(folders, std::chrono::system_clock::now());
}

void WatchHub::set_on_change(std::function<void()> on_change) { on_change_.exchange(std::move(on_change)); }

void WatchHub::changed() const {
  if (const auto on_change = on_change_.copy()) on_change();
}

WatchHub::Connected WatchHub::connect(std::string name) {
  Connected connected;
  {
    const auto watchers = watchers_.lock();
    connected.id = next_id_++;
    watchers->emplace(connected.id,
                      Watcher{{connected.id, std::move(name), to_rfc3339(clock_.wall())}, connected.lines});
  }
  changed();
  return connected;
}

bool WatchHub::remove(std::uint64_t id) {
  std::optional<Watcher> gone;
  {
    const auto watchers = watchers_.lock();
    const auto found = watchers->find(id);
    if (found == watchers->end()) return false;
    gone.emplace(std::move(found->second));
    watchers->erase(found);
  }
  gone->lines.close();
  changed();
  return true;
}

void WatchHub::disconnect(std::uint64_t id) { remove(id); }

bool WatchHub::terminate(std::uint64_t id) { return remove(id); }

bool WatchHub::has_watchers() const { return !watchers_.lock()->empty(); }

std::size_t WatchHub::emit(const std::string& line) const {
  std::size_t received = 0;
  for (const auto& [id, watcher] : *watchers_.lock()) received += watcher.lines.push(line) ? 1 : 0;
  return received;
}

std::vector<WatcherInfo> WatchHub::list() const {
  std::vector<WatcherInfo> rows;
  for (const auto& [id, watcher] : *watchers_.lock()) rows.push_back(watcher.info);
  return rows;
}

std::optional<std::string> WatchHub::watcher_name() const {
  const auto watchers = watchers_.lock();
  if (watchers->empty()) return std::nullopt;
  return watchers->rbegin()->second.info.name;
}

}  // namespace velnor::watch

namespace velnor::poll {

void PollHub::set_on_change(std::function<void()> on_change) { on_change_.exchange(std::move(on_change)); }

void PollHub::changed() const {
  if (const auto on_change = on_change_.copy()) on_change();
}

bool PollHub::drop_idle(Table& table) const {
  const Instant now = clock_.now();
  return std::erase_if(table.sessions, [&](const auto& entry) { return now - entry.second.last_asked >= kIdleLimit; }) >
         0;
}

std::string PollHub::create(std::string name) {
  std::string id = "poll_" + crypto::random_alphanumeric(20);
  {
    const std::lock_guard lock(mutex_);
    drop_idle(table_);
    table_.sessions.emplace(id, Session{std::move(name), ++table_.created, {}, clock_.now()});
  }
  changed();
  return id;
}

std::optional<std::vector<std::string>> PollHub::take(const std::string& id) {
  const std::lock_guard lock(mutex_);
  const auto found = table_.sessions.find(id);
  if (found == table_.sessions.end()) return std::nullopt;
  found->second.last_asked = clock_.now();
  std::vector<std::string> lines(std::make_move_iterator(found->second.lines.begin()),
                                 std::make_move_iterator(found->second.lines.end()));
  found->second.lines.clear();
  return lines;
}

bool PollHub::stop(const std::string& id) {
  {
    const std::lock_guard lock(mutex_);
    if (table_.sessions.erase(id) == 0) return false;
  }
  arrival_.emit();
  changed();
  return true;
}

void PollHub::close() {
  {
    const std::lock_guard lock(mutex_);
    table_.closed = true;
  }
  arrival_.emit();
}

bool PollHub::closed() const {
  const std::lock_guard lock(mutex_);
  return table_.closed;
}

bool PollHub::has_sessions() {
  bool dropped = false;
  bool any = false;
  {
    const std::lock_guard lock(mutex_);
    dropped = drop_idle(table_);
    any = !table_.sessions.empty();
  }
  if (dropped) changed();
  return any;
}

std::size_t PollHub::enqueue(const std::string& line) {
  bool dropped = false;
  std::size_t count = 0;
  {
    const std::lock_guard lock(mutex_);
    dropped = drop_idle(table_);
    for (auto& [id, session] : table_.sessions) {
      if (session.lines.size() >= kMaxQueued) session.lines.pop_front();
      session.lines.push_back(line);
    }
    count = table_.sessions.size();
  }
  arrival_.emit();
  if (dropped) changed();
  return count;
}

std::optional<std::string> PollHub::session_name() {
  std::optional<std::string> newest;
  bool dropped = false;
  {
    const std::lock_guard lock(mutex_);
    dropped = drop_idle(table_);
    std::uint64_t order = 0;
    for (const auto& [id, session] : table_.sessions) {
      if (session.order > order) order = session.order, newest = session.name;
    }
  }
  if (dropped) changed();
  return newest;
}

}  // namespace velnor::poll

namespace velnor::watch {

std::optional<std::string> Followers::follower_name() const {
  if (auto watcher = watchers_.watcher_name()) return watcher;
  return polls_.session_name();
}

}  // namespace velnor::watch
