#include "mcp/feeds.hpp"

#include <fmt/format.h>

#include <algorithm>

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
  std::erase_if(table.stopped, [&](const auto& entry) { return now - entry.second >= kIdleLimit; });
  return std::erase_if(table.sessions, [&](const auto& entry) { return now - entry.second.last_asked >= kIdleLimit; }) >
         0;
}

template <class Read>
auto PollHub::read_live(Read read) {
  bool dropped = false;
  auto result = [&] {
    const std::lock_guard lock(mutex_);
    dropped = drop_idle(table_);
    return read(table_);
  }();
  if (dropped) changed();
  return result;
}

std::string PollHub::create(std::string name) {
  std::string id = "poll_" + crypto::random_alphanumeric(20);
  {
    const std::lock_guard lock(mutex_);
    drop_idle(table_);
    const PollSessionInfo info{++table_.created, std::move(name), to_rfc3339(clock_.wall())};
    table_.sessions.emplace(id, Session{info, {}, clock_.now()});
  }
  changed();
  return id;
}

Result<std::vector<std::string>, Gone> PollHub::take(const std::string& id) {
  const std::lock_guard lock(mutex_);
  const auto found = table_.sessions.find(id);
  if (found == table_.sessions.end()) {
    return std::unexpected(table_.stopped.erase(id) > 0 ? Gone::stopped_by_operator : Gone::unknown);
  }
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

bool PollHub::stop_number(std::uint64_t number) {
  {
    const std::lock_guard lock(mutex_);
    const auto found =
        std::ranges::find_if(table_.sessions, [&](const auto& entry) { return entry.second.info.number == number; });
    if (found == table_.sessions.end()) return false;
    table_.stopped.emplace(found->first, clock_.now());
    table_.sessions.erase(found);
  }
  // A long poll of that session answers at once, and says why.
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
  return read_live([](const Table& table) { return !table.sessions.empty(); });
}

std::size_t PollHub::enqueue(const std::string& line) {
  const std::size_t count = read_live([&](Table& table) {
    for (auto& [id, session] : table.sessions) {
      if (session.lines.size() >= kMaxQueued) session.lines.pop_front();
      session.lines.push_back(line);
    }
    return table.sessions.size();
  });
  arrival_.emit();
  return count;
}

std::optional<std::string> PollHub::session_name() {
  const auto rows = list();
  if (rows.empty()) return std::nullopt;
  return rows.back().name;
}

std::vector<PollSessionInfo> PollHub::list() {
  auto rows = read_live([](const Table& table) {
    std::vector<PollSessionInfo> live;
    for (const auto& [id, session] : table.sessions) live.push_back(session.info);
    return live;
  });
  std::ranges::sort(rows, {}, &PollSessionInfo::number);
  return rows;
}

}  // namespace velnor::poll

namespace velnor::watch {

std::optional<std::string> Followers::follower_name() const {
  if (auto watcher = watchers_.watcher_name()) return watcher;
  return polls_.session_name();
}

}  // namespace velnor::watch
