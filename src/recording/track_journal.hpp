#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fsutil.hpp"
#include "base/json.hpp"
#include "base/unique_fd.hpp"

namespace velnor::recording {

/// A recording's tracks as they grow, appended beside its file once a second, so that a recording cut short keeps
/// them up to its last second. Each line is one JSON object: a row of an inline track, or a run of the pointer's
/// positions. A kill can cut the last line short, so a reader stops at the first line that doesn't read. Rows that a
/// later event may still change (the keys') don't go here: their track is kept whole in a file of its own.
struct JournalLine {
  std::optional<std::string> track;
  std::optional<std::string> schema;
  std::optional<json::Value> row;
  /// The pointer's positions, as (milliseconds, x, y) triples in the frame's pixels.
  std::vector<std::int64_t> mouse;
  JSON_FIELDS_SNAKE(track, schema, row, (mouse, if_not_empty))
};

/// What a journal holds: the inline tracks as a finished recording has them, by name, and the pointer's positions.
struct JournalTracks {
  std::map<std::string, json::Value> inline_tracks;
  std::vector<std::int64_t> mouse;
};
/// Reads lines up to the first one that doesn't read, and takes rows in the order written.
JournalTracks read_journal(std::string_view text);

/// Appends lines to a journal, which it makes on the first write. Not thread-safe.
class TrackJournal {
 public:
  explicit TrackJournal(fs::path file) : file_(std::move(file)) {}

  /// Whole lines, each ending in a newline.
  Result<> append(std::string_view lines);
  const fs::path& file() const { return file_; }

 private:
  fs::path file_;
  UniqueFd fd_;
};

}  // namespace velnor::recording
