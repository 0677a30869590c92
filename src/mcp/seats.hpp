#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/guarded.hpp"

namespace velnor::mcp {

/// The places where requests may wait for the operator's answer: a few for each agent app and a few more in all, so
/// that a local program can neither pile up prompts in Settings nor keep the host busy with waits.
class Seats {
 public:
  Seats(int per_app, int in_all) : per_app_(per_app), in_all_(in_all) {}

  /// Empty when the app, or everyone, holds every place already. The place is free again once the last copy of what
  /// this gives is gone, which may be after the `Seats` themselves.
  std::shared_ptr<const std::string> take(const std::string& app);

 private:
  struct Taken {
    std::map<std::string, int, std::less<>> by_app;
    int in_all = 0;
  };

  const int per_app_;
  const int in_all_;
  std::shared_ptr<Guarded<Taken>> taken_ = std::make_shared<Guarded<Taken>>();
};

}  // namespace velnor::mcp
