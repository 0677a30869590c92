// What a save that was cut short leaves in the root: the folder made for a capture, with the manifest that is written
// first, and the picture or recording that was to follow never in it.

#include "captures/entries.hpp"
#include "captures/log.hpp"
#include "captures/manifest.hpp"
#include "captures/store.hpp"

namespace velnor::captures {
namespace {

/// What an atomic write leaves beside its target when it is cut short: ".<name>.tmp-<random>".
bool is_unfinished_write(std::string_view name) {
  return name.starts_with('.') && name.find(".tmp-") != std::string_view::npos;
}

/// The folder holds a manifest that reads, or the write of one cut short, and nothing else but writes cut short.
bool holds_only_its_manifest(const fs::path& folder) {
  std::error_code error;
  bool manifest = false;
  bool written = false;
  for (fs::directory_iterator entry(folder, error), end; entry != end; entry.increment(error)) {
    if (error || !entries::is_file(entry->path())) return false;
    const std::string name = entry->path().filename().string();
    if (name == kManifestFile) {
      manifest = true;
    } else if (!is_unfinished_write(name)) {
      return false;
    }
    written = true;
  }
  return !error && written && (!manifest || read_manifest(folder).has_value());
}

/// Anything of the capture's in ".sources": a recording moved there before its description was written is resumed by
/// the pending exports.
bool has_sources(const fs::path& sources, std::string_view id) {
  std::error_code error;
  const std::string prefix = fmt::format("{}.", id);
  for (fs::directory_iterator entry(sources, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().starts_with(prefix)) return true;
  }
  return bool(error);
}

}  // namespace

void CaptureStore::remove_stranded() const {
  const auto names = live_dir_names();
  if (!names) return;
  for (const std::string& name : *names) {
    const fs::path folder = root_ / name;
    if (require_capture(name) || !holds_only_its_manifest(folder) || has_sources(root_ / kSources, name)) continue;
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) {
      kLog.warn("captures: could not remove {}, a capture cut short before it held anything: {}", name,
                error.message());
    } else {
      kLog.info("captures: removed {}, a capture cut short before its picture or recording was in it", name);
    }
  }
}

}  // namespace velnor::captures
