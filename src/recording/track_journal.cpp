#include "recording/track_journal.hpp"

#include <fcntl.h>

#include "recording/tracks.hpp"

namespace velnor::recording {

JournalTracks read_journal(std::string_view text) {
  TrackLog rows;
  JournalTracks tracks;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A line without its newline is one that a kill cut short.
    if (end == std::string_view::npos) break;
    auto line = json::read<JournalLine>(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (!line) break;
    if (line->mouse.size() % 3 != 0) break;
    tracks.mouse.insert(tracks.mouse.end(), line->mouse.begin(), line->mouse.end());
    if (!line->track || !line->schema || !line->row) continue;
    const double at = (*line->row)["at_secs"].as_number().value_or(0);
    rows.record_value(*line->track, *line->schema, *std::move(line->row), at);
  }
  tracks.inline_tracks = std::move(rows).take();
  return tracks;
}

Result<> TrackJournal::append(std::string_view lines) {
  if (lines.empty()) return {};
  if (!fd_) {
    fd_.reset(::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd_) return fail_errno("opening {}", file_);
  }
  return write_all(fd_.get(), lines);
}

}  // namespace velnor::recording
