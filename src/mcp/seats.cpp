#include "mcp/seats.hpp"

#include <algorithm>
#include <vector>

namespace velnor::mcp {

bool Seats::Taken::full(const std::string& app, int per_app, int in_all) const {
  const auto held = by_app.find(app);
  return std::cmp_greater_equal(holders.size(), in_all) || (held != by_app.end() && held->second >= per_app);
}

std::function<void()> Seats::Taken::remove(std::map<std::uint64_t, Holder>::iterator holder) {
  if (const auto held = by_app.find(holder->second.app); held != by_app.end() && --held->second == 0) {
    by_app.erase(held);
  }
  auto displaced = std::move(holder->second.displaced);
  holders.erase(holder);
  return displaced;
}

Seats::Seat Seats::seat(Taken& taken, const std::string& app, std::function<void()> displaced) {
  const std::uint64_t number = taken.next++;
  taken.holders.emplace(number, Holder{app, std::move(displaced)});
  ++taken.by_app[app];
  // One that has given way is no longer among the holders, and frees nothing.
  static constexpr char kHeld = 0;
  return std::shared_ptr<const void>(&kHeld, [places = taken_, number](const void*) {
    std::function<void()> unused;
    const auto taken = places->lock();
    if (const auto holder = taken->holders.find(number); holder != taken->holders.end()) {
      unused = taken->remove(holder);
    }
  });
}

Seats::Seat Seats::take(const std::string& app) {
  const auto taken = taken_->lock();
  if (taken->full(app, per_app_, in_all_)) return nullptr;
  return seat(*taken, app, [] {});
}

Seats::Seat Seats::take_over(const std::string& app, std::function<void()> displaced) {
  std::function<void()> gave_way;
  Seat taken_over;
  {
    const auto taken = taken_->lock();
    if (taken->full(app, per_app_, in_all_)) {
      const auto held = taken->by_app.find(app);
      auto oldest = taken->holders.begin();
      if (held != taken->by_app.end() && held->second >= per_app_) {
        oldest = std::ranges::find_if(taken->holders, [&](const auto& holder) { return holder.second.app == app; });
      }
      gave_way = taken->remove(oldest);
    }
    taken_over = seat(*taken, app, std::move(displaced));
  }
  if (gave_way) gave_way();
  return taken_over;
}

void Seats::displace(const std::string& app) {
  std::vector<std::function<void()>> gave_way;
  {
    const auto taken = taken_->lock();
    for (auto holder = taken->holders.begin(); holder != taken->holders.end();) {
      const auto next = std::next(holder);
      if (holder->second.app == app) gave_way.push_back(taken->remove(holder));
      holder = next;
    }
  }
  for (const auto& displaced : gave_way) displaced();
}

}  // namespace velnor::mcp
