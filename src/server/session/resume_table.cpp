#include "server/session/resume_table.hpp"

namespace velnor::server {

void ResumeTable::register_resume(const std::string& token, std::function<void()> wake) {
  slots_.lock()->emplace(token, Slot{std::move(wake)});
}

bool ResumeTable::hand_over(const std::string& token, std::unique_ptr<Transport>& transport) {
  std::function<void()> wake;
  {
    const auto slots = slots_.lock();
    const auto slot = slots->find(token);
    if (slot == slots->end() || slot->second.arrived) return false;
    slot->second.arrived = std::move(transport);
    wake = slot->second.wake;
  }
  wake();
  return true;
}

bool ResumeTable::has_arrived(const std::string& token) const { return slots_.lock()->at(token).arrived != nullptr; }

std::unique_ptr<Transport> ResumeTable::unregister_resume(const std::string& token) {
  auto slot = slots_.lock()->extract(token);
  return slot ? std::move(slot.mapped().arrived) : nullptr;
}

}  // namespace velnor::server
