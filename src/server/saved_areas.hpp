#pragma once

#include <string>
#include <vector>

#include "base/broadcast.hpp"
#include "hub/settings/table.hpp"
#include "protocol/records.hpp"

namespace velnor::server {

/// The named parts of each source, kept among the settings. Any thread may use it.
class SavedAreas {
 public:
  explicit SavedAreas(hub::SettingsTable& table) : table_(table) {}

  /// Empty also when what is stored can't be read.
  std::vector<protocol::SavedArea> saved_areas(const std::string& source_id) const;
  Result<> set_saved_areas(const std::string& source_id, const std::vector<protocol::SavedArea>& areas);

  /// Carries the source's id.
  const Broadcast<std::string>& changed() const { return changed_; }

 private:
  hub::SettingsTable& table_;
  Broadcast<std::string> changed_;
};

}  // namespace velnor::server
