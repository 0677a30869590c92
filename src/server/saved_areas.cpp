#include "server/saved_areas.hpp"

namespace velnor::server {
namespace {

using Areas = std::vector<protocol::SavedArea>;

std::string key_of(const std::string& source_id) { return "saved_areas:" + source_id; }

}  // namespace

Areas SavedAreas::saved_areas(const std::string& source_id) const {
  return table_.read<Areas>(key_of(source_id)).value_or(Areas{});
}

Result<> SavedAreas::set_saved_areas(const std::string& source_id, const Areas& areas) {
  TRY(table_.write(key_of(source_id), areas));
  changed_.send(source_id);
  return {};
}

}  // namespace velnor::server
