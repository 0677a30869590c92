#include "recording/tracks.hpp"

#include "recording/track_journal.hpp"

namespace velnor::recording {

void TrackLog::record_value(std::string_view track, std::string_view schema, json::Value value, double at_secs) {
  json::Object row;
  if (auto* object = value.get_if<json::Object>()) {
    row = std::move(*object);
  } else {
    row.emplace("value", std::move(value));
  }
  row.insert_or_assign("at_secs", json::Value(at_secs));
  declare(track, schema);
  tracks_.find(track)->second.rows.emplace_back(std::move(row));
}

void TrackLog::declare(std::string_view track, std::string_view schema) {
  if (!tracks_.contains(track)) tracks_.emplace(std::string(track), Track{std::string(schema), {}, 0});
}

std::string TrackLog::journal_lines() {
  std::string lines;
  for (auto& [name, track] : tracks_) {
    for (; track.journaled < track.rows.size(); ++track.journaled) {
      lines += journal_line(name, track.schema, track.rows[track.journaled]);
    }
  }
  return lines;
}

std::string journal_line(std::string_view track, std::string_view schema, json::Value row) {
  std::string line =
      json::write(JournalLine{.track = std::string(track), .schema = std::string(schema), .row = std::move(row)});
  line += '\n';
  return line;
}

std::map<std::string, json::Value> TrackLog::take() && {
  std::map<std::string, json::Value> tracks;
  for (auto& [name, track] : tracks_) {
    tracks.emplace(name, json::Object{{"rows", std::move(track.rows)}, {"schema", std::move(track.schema)}});
  }
  return tracks;
}

}  // namespace velnor::recording
