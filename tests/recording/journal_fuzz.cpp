// What a killed or damaged run can leave in a recording's journal of tracks, which the next start reads back: reading
// stops at the first line that doesn't read, keeps what came before, and gives what reads the same when written
// again.
#include <cstdlib>

#include "cursor/mouse_track.hpp"
#include "recording/track_journal.hpp"
#include "recording/tracks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor;
  using namespace velnor::recording;
  const JournalTracks read = read_journal({reinterpret_cast<const char*>(data), size});
  if (read.mouse.size() % 3 != 0) std::abort();
  cursor::MouseTrack positions;
  positions.restore(read.mouse);
  (void)positions.encode(1920, 1080);

  std::string again;
  for (const auto& [name, track] : read.inline_tracks) {
    const auto* schema = track["schema"].get_if<std::string>();
    const auto* rows = track["rows"].get_if<json::Array>();
    if (!schema || !rows) std::abort();
    for (const json::Value& row : *rows) again += journal_line(name, *schema, row);
  }
  again += json::write(JournalLine{.mouse = read.mouse}) + "\n";
  const JournalTracks reread = read_journal(again);
  if (json::write(reread.inline_tracks) != json::write(read.inline_tracks) || reread.mouse != read.mouse) std::abort();
  return 0;
}
