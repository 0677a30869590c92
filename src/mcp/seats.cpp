#include "mcp/seats.hpp"

namespace velnor::mcp {

std::shared_ptr<const std::string> Seats::take(const std::string& app) {
  {
    const auto taken = taken_->lock();
    const auto held = taken->by_app.find(app);
    if (taken->in_all >= in_all_ || (held != taken->by_app.end() && held->second >= per_app_)) return nullptr;
    ++taken->by_app[app];
    ++taken->in_all;
  }
  return {new const std::string(app), [taken = taken_](const std::string* seat) {
            {
              const auto places = taken->lock();
              if (const auto held = places->by_app.find(*seat); held != places->by_app.end() && --held->second == 0) {
                places->by_app.erase(held);
              }
              --places->in_all;
            }
            delete seat;
          }};
}

}  // namespace velnor::mcp
