#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/guarded.hpp"

namespace velnor::mcp {

/// The places where requests may wait for the operator's answer: a few for each agent app and a few more in all, so
/// that a local program can neither pile up prompts in Settings nor keep the host busy with waits.
class Seats {
 public:
  /// Held for as long as the request waits. The place is free again once the last copy is gone, which may be after
  /// the `Seats` themselves.
  using Seat = std::shared_ptr<const void>;

  Seats(int per_app, int in_all) : per_app_(per_app), in_all_(in_all) {}

  /// Empty when the app, or everyone, holds every place already.
  Seat take(const std::string& app);
  /// Never refused: when the app, or everyone, holds every place, the oldest holder of the app's places, or else of
  /// all, gives way, and its `displaced` runs on this thread, after the places' lock. So nobody who comes later is
  /// kept out by those who came before, however many they are.
  Seat take_over(const std::string& app, std::function<void()> displaced);
  /// Makes every holder of the app's places give way, running their `displaced`.
  void displace(const std::string& app);

 private:
  struct Holder {
    std::string app;
    std::function<void()> displaced;
  };
  struct Taken {
    std::map<std::uint64_t, Holder> holders;  // In the order of taking.
    std::map<std::string, int, std::less<>> by_app;
    std::uint64_t next = 0;

    bool full(const std::string& app, int per_app, int in_all) const;
    /// Gives the holder's `displaced`.
    std::function<void()> remove(std::map<std::uint64_t, Holder>::iterator holder);
  };

  Seat seat(Taken& taken, const std::string& app, std::function<void()> displaced);

  const int per_app_;
  const int in_all_;
  std::shared_ptr<Guarded<Taken>> taken_ = std::make_shared<Guarded<Taken>>();
};

}  // namespace velnor::mcp
