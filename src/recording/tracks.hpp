#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "recording/log.hpp"

namespace velnor::recording {

/// One line of a `TrackJournal`: a row of the named inline track.
std::string journal_line(std::string_view track, std::string_view schema, json::Value row);

/// The rows of a recording's inline tracks, each stamped with its moment on the recording's clock. A track is
/// `{"schema": "velnor/track.<kind>@1", "rows": [...]}`.
class TrackLog {
 public:
  /// A value that is not an object goes under "value"; one that can't be written out is dropped with a warning.
  template <class T>
  void record(std::string_view track, std::string_view schema, const T& value, double at_secs) {
    auto parsed = json::read<json::Value>(json::write(value));
    if (!parsed) {
      kLog.warn("track {}: dropping a row that can't be written: {}", track, parsed.error());
      return;
    }
    record_value(track, schema, *std::move(parsed), at_secs);
  }
  void record_value(std::string_view track, std::string_view schema, json::Value value, double at_secs);
  /// Makes the track, without rows, unless it is there: a track that was kept and had nothing to say.
  void declare(std::string_view track, std::string_view schema);

  bool has(std::string_view track) const { return tracks_.contains(track); }
  /// The rows recorded since the last call, as lines of a `TrackJournal`.
  std::string journal_lines();
  /// Every track, by name.
  std::map<std::string, json::Value> take() &&;

 private:
  struct Track {
    std::string schema;
    json::Array rows;
    /// How many of the rows have gone into the journal.
    std::size_t journaled = 0;
  };
  std::map<std::string, Track, std::less<>> tracks_;
};

}  // namespace velnor::recording
