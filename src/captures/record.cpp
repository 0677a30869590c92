#include "captures/record.hpp"

#include "base/text.hpp"
#include "captures/entries.hpp"
#include "captures/member_scan.hpp"

namespace velnor::captures {
namespace {

constexpr std::size_t kSidecarHead = 64 << 10;

std::string text_of(const fs::path& path) { return text::to_utf8_lossy(path.native()); }

Capture base_record(const fs::path& folder, std::string id, const fs::path& artifact, const Manifest& manifest) {
  Capture record;
  record.id = std::move(id);
  record.file_name = text_of(artifact.filename());
  record.path = text_of(artifact);
  record.dir = text_of(folder);
  record.title = manifest.title;
  record.created_at = manifest.created.empty() ? created_at(folder) : manifest.created;
  record.archived_at = manifest.archived;
  record.backed_up_at = manifest.backed_up;
  return record;
}

std::optional<std::uint64_t> non_negative_integer(const json::Value& value) {
  if (const auto* number = value.get_if<std::int64_t>(); number && *number >= 0) return *number;
  if (const auto* number = value.get_if<std::uint64_t>()) return *number;
  return std::nullopt;
}

/// Duration and size from the sidecar's media block, when the sidecar reads.
void add_media_facts(Capture& record, const fs::path& folder) {
  const auto media_block = read_video_media(folder, record.id);
  if (!media_block) return;
  const json::Value& media = *media_block;
  record.duration_secs = media["duration_secs"].as_number();
  record.width = non_negative_integer(media["width"]);
  record.height = non_negative_integer(media["height"]);
}

Capture video_record(const fs::path& folder, std::string_view id, const fs::path& video, const Manifest& manifest) {
  Capture record = base_record(folder, std::string(id), video, manifest);
  record.media_type = MediaType::video;
  record.poster = video_poster(folder, id);
  add_media_facts(record, folder);
  return record;
}

std::string cleaned(std::string_view base) {
  std::string dashed;
  for (const char c : base) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    dashed += keep ? c : '-';
  }
  std::string joined;
  for (const std::string_view piece : text::split(dashed, '-')) {
    if (piece.empty()) continue;
    if (!joined.empty()) joined += '-';
    joined += piece;
  }
  return joined;
}

}  // namespace

std::optional<json::Value> read_video_media(const fs::path& sidecar) {
  // The store writes the media block before a recording's long tracks, so the head of the file mostly holds it whole.
  const auto head = fsutil::read_file_head(sidecar, kSidecarHead);
  if (!head) return std::nullopt;
  if (const auto range = locate_member(head->bytes, "media")) {
    auto value =
        json::read<json::Value>(std::string_view(head->bytes).substr(range->first, range->second - range->first));
    if (value) return *std::move(value);
  }
  const auto text = head->whole ? head->bytes : fsutil::read_file(sidecar);
  if (!text) return std::nullopt;
  const auto media = json::member_text(*text, "media");
  if (!media) return std::nullopt;
  if (!*media) return json::Value();
  auto value = json::read<json::Value>(**media);
  if (!value) return std::nullopt;
  return *std::move(value);
}

std::string_view status_label(CaptureStatus status) {
  switch (status) {
    case CaptureStatus::ready: return "Ready";
    case CaptureStatus::processing: return "Processing";
    case CaptureStatus::failed: return "Failed";
  }
  return "Ready";
}

std::optional<std::string> video_poster(const fs::path& folder, std::string_view id) {
  const fs::path poster = folder / "base" / fmt::format("{}.png", id);
  std::error_code error;
  if (!fs::exists(poster, error)) return std::nullopt;
  return text_of(poster);
}

Capture capture_from_path(const fs::path& folder, const fs::path& image, const Manifest& manifest) {
  Capture record = base_record(folder, text_of(image.stem()), image, manifest);
  record.revision = revision_of(image);
  return record;
}

Capture video_capture_from_path(const fs::path& folder, const fs::path& video, const Manifest& manifest) {
  Capture record = video_record(folder, text_of(video.stem()), video, manifest);
  record.revision = revision_of(video);
  return record;
}

Capture pending_video_capture(const fs::path& folder, std::string_view id, CaptureStatus status,
                              const Manifest& manifest) {
  Capture record = video_record(folder, id, folder / fmt::format("{}.mp4", id), manifest);
  record.status = status;
  return record;
}

std::string export_file_name(const fs::path& target, const Capture& record) {
  const fs::path artifact(record.path);
  const std::string extension = artifact.has_extension() ? text_of(artifact.extension()) : "";
  std::string_view base = text::trim(record.title);
  if (base.empty() && record.suggested_title) base = *record.suggested_title;
  std::string name = cleaned(base);
  if (name.empty()) name = artifact.has_stem() ? text_of(artifact.stem()) : "capture";
  std::string candidate = name + extension;
  for (int counter = 2; entries::is_taken(target / candidate); ++counter) {
    candidate = fmt::format("{}-{}{}", name, counter, extension);
  }
  return candidate;
}

}  // namespace velnor::captures
