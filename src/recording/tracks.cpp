#include "recording/tracks.hpp"

namespace velnor::recording {

void TrackLog::record_value(std::string_view track, std::string_view schema, json::Value value, double at_secs) {
  json::Object row;
  if (auto* object = value.get_if<json::Object>()) {
    row = std::move(*object);
  } else {
    row.emplace("value", std::move(value));
  }
  row.insert_or_assign("at_secs", json::Value(at_secs));
  auto found = tracks_.find(track);
  if (found == tracks_.end()) found = tracks_.emplace(std::string(track), Track{std::string(schema), {}}).first;
  found->second.rows.emplace_back(std::move(row));
}

std::map<std::string, json::Value> TrackLog::take() && {
  std::map<std::string, json::Value> tracks;
  for (auto& [name, track] : tracks_) {
    tracks.emplace(name, json::Object{{"rows", std::move(track.rows)}, {"schema", std::move(track.schema)}});
  }
  return tracks;
}

}  // namespace velnor::recording
