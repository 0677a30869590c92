#include "captures/capture_play.hpp"

#include <limits>

#include "base/logging.hpp"
#include "base/text.hpp"
#include "captures/entries.hpp"

namespace velnor::captures::capture_play {
namespace {

constexpr logging::Logger kPlayLog{"velnor::capture_play"};

/// A whole number that fits 32 bits; a fractional one, even 1920.0, doesn't count.
std::optional<std::uint32_t> whole_u32(const json::Value& value) {
  const auto* number = value.get_if<std::int64_t>();
  if (number == nullptr || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

std::optional<std::uint32_t> record_size(const std::optional<std::uint64_t>& size) {
  if (!size || *size > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*size);
}

std::string text_or_empty(const json::Value& value) {
  const auto* text = value.get_if<std::string>();
  return text != nullptr ? *text : "";
}

std::optional<json::Value> read_sidecar(const fs::path& path) {
  const auto text = fsutil::read_file(path);
  if (!text) return std::nullopt;
  auto sidecar = json::read<json::Value>(*text);
  if (!sidecar) {
    kPlayLog.warn("playback: unreadable sidecar {:?}: {}", path.string(), sidecar.error().message());
    return std::nullopt;
  }
  return std::move(*sidecar);
}

Result<json::Value> read_track(const fs::path& path) {
  const std::string text = TRY(fsutil::read_file(path), "reading {:?}", path.string());
  return TRY(json::read<json::Value>(text), "parsing {:?}", path.string());
}

/// A time map that the player can follow: its segments are a list.
annot::TimeMap time_map_of(const json::Value& value) {
  const json::Value& segments = value["segments"];
  if (segments.get_if<json::Array>() == nullptr) return {};
  return {.segments = json::Raw{json::write(segments)}};
}

}  // namespace

bool is_inside_path(std::string_view file) {
  if (file.empty() || file.starts_with('/') || file.find('\\') != std::string_view::npos) return false;
  return std::ranges::none_of(text::split(file, '/'),
                              [](std::string_view part) { return part == "." || part == ".."; });
}

Result<std::optional<CapturePlayback>> open(const CaptureStore& store, std::string_view id) {
  const Capture record = TRY(store.capture(id));
  if (record.media_type != MediaType::video || !entries::is_file(record.path)) return std::nullopt;
  const fs::path folder(record.dir);
  const std::optional<json::Value> sidecar = read_sidecar(folder / fmt::format("{}.annot.json", id));
  const json::Value none;
  const json::Value& media = sidecar ? (*sidecar)["media"] : none;

  CapturePlayback playback{.video_path = record.path, .poster_path = record.poster};
  if (const auto* tracks = sidecar ? (*sidecar)["tracks"].get_if<json::Object>() : nullptr) playback.tracks = *tracks;
  for (const auto& [name, descriptor] : playback.tracks) {
    const auto* file = descriptor["file"].get_if<std::string>();
    if (file == nullptr) continue;
    if (!is_inside_path(*file)) {
      kPlayLog.warn("playback: track {} points outside the capture ({})", name, *file);
      continue;
    }
    auto data = read_track(folder / *file);
    if (!data) {
      kPlayLog.warn("playback: track {} not read: {}", name, data.error());
      continue;
    }
    playback.track_data.emplace(name, std::move(*data));
  }

  playback.width = whole_u32(media["width"]).or_else([&] { return record_size(record.width); }).value_or(0);
  playback.height = whole_u32(media["height"]).or_else([&] { return record_size(record.height); }).value_or(0);
  const double scale = sidecar ? (*sidecar)["frame"]["scale"].as_number().value_or(0) : 0;
  playback.scale = scale > 0 ? scale : 1;
  playback.duration_secs = media["duration_secs"].as_number().or_else([&] { return record.duration_secs; }).value_or(0);
  playback.source_id = text_or_empty(media["source_id"]);
  playback.started_at = text_or_empty(media["started_at"]);
  if (const json::Value& crop = media["crop"]; !crop.is_null()) {
    if (auto region = json::from_value<Rect>(crop)) playback.crop = *region;
  }
  playback.time_map = time_map_of(media["time_map"]);
  return playback;
}

}  // namespace velnor::captures::capture_play
