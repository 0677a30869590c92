// The library's files as another program, a damaged disk or an older version may leave them: a capture folder's
// manifest, a picture's or a recording's sidecar, an edit record and a draft. Each is read the ways the program reads
// it: listing, opening, opening for editing, playing and resuming exports. The first byte picks the file.
#include <cstdlib>

#include "base/clock.hpp"
#include "captures/capture_edit.hpp"
#include "captures/capture_play.hpp"
#include "captures/manifest.hpp"
#include "captures/record.hpp"
#include "captures/support/library.hpp"
#include "hub/settings/settings.hpp"
#include "hub/support/test_hub.hpp"

namespace velnor::captures {
namespace {

constexpr std::string_view kVideo = "capture-20260802-143108-000-glomun";

struct Files {
  SystemClock clock;
  velnor::testing::TestHub hub{clock};
  testing::Library library;
  std::string picture;
  fs::path video_folder;

  Files() {
    auto saved = library.store.save_capture(testing::bundle(), std::nullopt);
    if (!saved) std::abort();
    picture = saved->id;
    video_folder = library.root() / kVideo;
    if (!fsutil::ensure_dir(video_folder) ||
        !fsutil::write_atomic(video_folder / fmt::format("{}.mp4", kVideo), "video")) {
      std::abort();
    }
  }

  fs::path target(char which) const {
    switch (which) {
      case 'M': return library.root() / picture / std::string(kManifestFile);
      case 'S': return *library.store.sidecar_path(picture);
      case 'V': return video_folder / fmt::format("{}.annot.json", kVideo);
      case 'E': return *library.store.edit_record_path(picture);
      case 'D': return *library.store.draft_path(picture);
      default: return {};
    }
  }
};

Files& files() {
  static Files shared;
  return shared;
}

}  // namespace
}  // namespace velnor::captures

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size) {
  using namespace velnor;
  using namespace velnor::captures;
  if (size == 0) return 0;
  Files& at = files();
  const fs::path target = at.target(data[0]);
  if (target.empty()) return 0;
  const std::string original = fsutil::read_file(target).value_or("");
  if (!fsutil::ensure_dir(target.parent_path()) || !fsutil::write_atomic(target, std::string_view(data + 1, size - 1)))
    std::abort();

  const CaptureStore& store = at.library.store;
  (void)store.list_captures();
  (void)store.capture(at.picture);
  (void)store.capture_context(at.picture);
  (void)store.pending_exports();
  (void)read_manifest(at.library.root() / at.picture);
  (void)read_video_media(at.video_folder, kVideo);
  (void)capture_play::open(store, kVideo);
  (void)capture_edit::read_record(store, at.picture);
  (void)capture_edit::read_draft(store, at.picture);
  (void)capture_edit::open(at.hub.settings(), store, at.picture);

  // Put back what was there, so that every input starts from the same library.
  if (original.empty()) {
    std::error_code ignored;
    fs::remove(target, ignored);
  } else if (!fsutil::write_atomic(target, original)) {
    std::abort();
  }
  return 0;
}
