#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include "base/base64.hpp"
#include "base/crypto.hpp"
#include "base/text.hpp"
#include "captures/entries.hpp"
#include "captures/ids.hpp"
#include "captures/log.hpp"
#include "captures/store.hpp"
#include "cursor/registry.hpp"

namespace velnor::captures {
namespace {

constexpr int kMaxMints = 100;

struct PastedImage {
  std::string extension;
  std::string bytes;
};

/// "data:<type>;base64,<data>", and nothing else: a page never makes the host read a file.
std::optional<PastedImage> decode_data_url(std::string_view source) {
  if (!source.starts_with("data:")) return std::nullopt;
  source.remove_prefix(5);
  const std::size_t comma = source.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = source.substr(0, comma);
  const std::size_t semicolon = header.find(';');
  if (semicolon == std::string_view::npos || header.substr(semicolon + 1) != "base64") return std::nullopt;
  auto bytes = base64::decode(source.substr(comma + 1));
  if (!bytes) return std::nullopt;
  const std::string_view type = header.substr(0, semicolon);
  const std::string extension = type == "image/gif"    ? "gif"
                                : type == "image/jpeg" ? "jpg"
                                : type == "image/webp" ? "webp"
                                                       : "png";
  return PastedImage{extension, *std::move(bytes)};
}

std::string short_handle_of(std::string_view id) { return trailing_short_id(id).value_or(std::string(id)); }

/// Hard links, into `to`, every entry of `from` that a rewrite of the capture doesn't write anew.
Result<> link_unchanged(const fs::path& from, const fs::path& to, std::string_view id) {
  const std::array rewritten{fmt::format("{}.png", id), fmt::format("{}.annot.json", id), std::string("base"),
                             std::string("assets")};
  std::error_code error;
  for (fs::directory_iterator entry(from, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (std::ranges::find(rewritten, name) != rewritten.end()) continue;
    // A link comes along as the link, never as what it leads to.
    if (entries::is_own_folder(*entry, error)) {
      fs::copy(entry->path(), to / name,
               fs::copy_options::recursive | fs::copy_options::create_hard_links | fs::copy_options::copy_symlinks,
               error);
    } else if (!error) {
      fs::create_hard_link(entry->path(), to / name, error);
    }
    if (error) return std::unexpected(Error(error).context("keeping {} of capture {}", name, id));
  }
  if (error) return std::unexpected(Error(error).context("listing capture {}", id));
  return {};
}

/// Swaps two folders in one step; false when the file system can't.
Result<bool> exchange_folders(const fs::path& a, const fs::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS || errno == EXDEV) return false;
  return fail_errno("swapping {} in", b);
}

}  // namespace

Result<fs::path> CaptureStore::open_capture_dir(std::string_view id, const Manifest& manifest) const {
  fs::path folder = root_ / id;
  // Never recursive: an id that is taken must fail here, not overwrite another capture.
  if (::mkdir(folder.c_str(), 0777) != 0) {
    const int error = errno;
    return std::unexpected(Error(std::error_code(error, std::generic_category())).context("creating {}", folder));
  }
  TRY(write_manifest(folder, manifest), "writing the manifest of {}", id);
  return folder;
}

Result<CaptureStore::NewFolder> CaptureStore::create_capture_dir(WallTime time, const std::optional<std::string>& app,
                                                                 const std::optional<std::string>& window_title,
                                                                 const std::optional<std::string>& url,
                                                                 CaptureKind kind,
                                                                 const std::optional<CapturedBy>& captured_by,
                                                                 bool archived_now) const {
  const Manifest manifest = fresh_manifest(time, app, window_title, url, kind, captured_by, archived_now);
  for (int attempt = 1;; ++attempt) {
    std::string id = mint_capture_id(time);
    auto folder = open_capture_dir(id, manifest);
    if (folder) return NewFolder{std::move(id), *std::move(folder)};
    if (folder.error().code() != std::errc::file_exists || attempt == kMaxMints) return std::unexpected(folder.error());
  }
}

std::optional<json::Object> CaptureStore::cursor_map(std::span<const std::string> shape_ids) const {
  if (cursors_ == nullptr || shape_ids.empty()) return std::nullopt;
  json::Object map = cursors_->sidecar_map(shape_ids);
  if (map.empty()) return std::nullopt;
  return map;
}

Result<> CaptureStore::write_companions(const fs::path& folder, std::string_view id, std::string_view short_handle,
                                        const annot::CaptureFiles& files) const {
  TRY(fsutil::ensure_dir(folder / "base"));
  TRY(fsutil::write_atomic(folder / "base" / fmt::format("{}.png", id), files.base_png), "writing base frame");

  annot::Sidecar sidecar = files.sidecar;
  sidecar.schema = annot::kSchema;
  sidecar.annotations.clear();
  std::vector<std::string> shapes;
  int images = 0;
  for (const annot::Annotation& annotation : files.sidecar.annotations) {
    if (const auto* cursor = std::get_if<annot::Cursor>(&annotation); cursor && cursor->cursor) {
      shapes.push_back(*cursor->cursor);
    }
    const auto* image = std::get_if<annot::Image>(&annotation);
    if (image == nullptr) {
      sidecar.annotations.push_back(annotation);
      continue;
    }
    ++images;
    const auto pasted = decode_data_url(image->path);
    if (!pasted) {
      kLog.warn("capture {}: unreadable pasted-image source for {}; dropped", id, image->id);
      continue;
    }
    const std::string file = fmt::format("stamp-{}-{:02}.{}", short_handle, images, pasted->extension);
    TRY(fsutil::ensure_dir(folder / "assets"));
    TRY(fsutil::write_atomic(folder / "assets" / file, pasted->bytes), "writing asset");
    annot::Image kept = *image;
    kept.path = "assets/" + file;
    sidecar.annotations.emplace_back(std::move(kept));
  }
  sidecar.cursor_map = cursor_map(shapes);
  const std::string text = json::write(sidecar, json::Style::pretty);
  TRY(fsutil::write_atomic(folder / fmt::format("{}.annot.json", id), text), "writing sidecar");
  return {};
}

Result<Capture> CaptureStore::save_capture(const annot::CaptureFiles& files,
                                           const std::optional<CapturedBy>& captured_by) const {
  const CaptureKind kind = files.code_source ? CaptureKind::code : CaptureKind::plain;
  const bool archived_now = captured_by && captured_by->kind == CapturerKind::agent;
  const auto [id, folder] = TRY(
      create_capture_dir(files.captured_at, files.app, files.window_title, files.url, kind, captured_by, archived_now));
  auto record = TRY(fill_new_folder(folder, id, files, "capture"));
  retain(id, files);
  return record;
}

Result<Capture> CaptureStore::fill_new_folder(const fs::path& folder, std::string_view id,
                                              const annot::CaptureFiles& files, std::string_view noun) const {
  const fs::path artifact = folder / fmt::format("{}.png", id);
  TRY(fsutil::write_atomic(artifact, files.flattened_png), "writing {} to {}", noun, artifact);
  // What follows is the capture's company: without it the capture is still whole.
  if (auto written = write_companions(folder, id, short_handle_of(id), files); !written) {
    kLog.warn("{} {}: companions not fully written: {}", noun, id, written.error());
  }
  const Manifest manifest = manifest_or_default(folder);
  return labelled(capture_from_path(folder, artifact, manifest), manifest);
}

Result<> CaptureStore::rewrite_capture(std::string_view id, const annot::CaptureFiles& files) const {
  const fs::path folder = TRY(capture_dir(id));
  TRY(require_capture(id));
  // The new capture is made whole aside and then swapped with the old one in a single step, so that whatever happens
  // a reader finds one or the other, never the new picture with the old sidecar.
  const fs::path aside = root_ / kPending / fmt::format("{}{}{}", id, kRewriteMark, crypto::random_alphanumeric(8));
  const auto swapped = [&]() -> Result<bool> {
    TRY(fsutil::ensure_dir(aside));
    TRY(fsutil::write_atomic(aside / fmt::format("{}.png", id), files.flattened_png), "rewriting capture {}", id);
    TRY(write_companions(aside, id, short_handle_of(id), files));
    // What the rewrite doesn't replace comes along, under the lock, so that no change to the manifest is lost.
    const auto locked = lock_records();
    TRY(link_unchanged(folder, aside, id));
    return exchange_folders(aside, folder);
  }();
  std::error_code ignored;
  fs::remove_all(aside, ignored);
  if (!swapped) return std::unexpected(swapped.error());
  if (*swapped) return {};
  // This file system can't swap folders: the new picture first, so that a failure leaves the old one and its sidecar.
  TRY(fsutil::write_atomic(folder / fmt::format("{}.png", id), files.flattened_png), "rewriting capture {}", id);
  fs::remove_all(folder / "assets", ignored);
  return write_companions(folder, id, short_handle_of(id), files);
}

Result<Capture> CaptureStore::create_canvas_capture(std::string_view id, std::string_view title,
                                                    const annot::CaptureFiles& files) const {
  TRY(check_id(id));
  if (entries::is_taken(root_ / id)) return fail("capture {} already exists", id);
  Manifest manifest = fresh_manifest(files.captured_at, {}, {}, {}, CaptureKind::canvas, {}, false);
  manifest.title = text::trim(title);
  auto opened = open_capture_dir(id, manifest);
  if (!opened && opened.error().code() == std::errc::file_exists) return fail("capture {} already exists", id);
  const fs::path folder = TRY(std::move(opened));
  auto filled = fill_new_folder(folder, id, files, "canvas");
  if (!filled) remove_unfinished_canvas(id);
  return filled;
}

void CaptureStore::remove_unfinished_canvas(std::string_view id) const {
  const auto folder = capture_dir(id);
  if (!folder) return;
  std::error_code error;
  fs::remove_all(*folder, error);
  if (error) kLog.warn("canvas {}: its unfinished folder stays: {}", id, error.message());
}

}  // namespace velnor::captures
