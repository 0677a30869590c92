#pragma once

#include "base/time_text.hpp"
#include "captures/store.hpp"
#include "image/png.hpp"
#include "support/testing.hpp"

/// A captures library in a data folder of the test's own, and real bundles to save into it.
namespace velnor::captures::testing {

using velnor::testing::must;

inline std::string png_of(std::uint32_t width, std::uint32_t height, std::uint8_t shade) {
  image::RgbaImage picture{width, height, image::Bytes(std::size_t{width} * height * 4, shade)};
  return must(image::encode_png_with(picture, image::PngCompression::fast));
}

inline annot::CaptureFiles bundle(std::string app = "Safari", std::string window = "Docs") {
  annot::CaptureFiles files{.captured_at = std::chrono::system_clock::now(), .app = app, .window_title = window};
  files.flattened_png = png_of(64, 48, 200);
  files.base_png = png_of(64, 48, 100);
  files.sidecar.frame.size_px = {64, 48};
  files.sidecar.base_frame = "base/x.png";
  files.sidecar.context.captured_at = to_rfc3339(files.captured_at);
  return files;
}

struct Library {
  fsutil::TempDir data = velnor::testing::temp_dir();
  CaptureStore store = must(CaptureStore::open(data.path(), "1.2.3"));

  fs::path root() const { return store.root(); }
  std::string read(const fs::path& file) const { return must(fsutil::read_file(file)); }
  json::Value read_json(const fs::path& file) const { return velnor::testing::parse_json(read(file)); }

  /// The capture once it is ready, as a video is once its export is made.
  Capture ready(const std::string& id) const {
    using namespace std::chrono_literals;
    std::optional<Capture> found;
    EXPECT_TRUE(velnor::testing::eventually(
        [&] {
          found = must(store.capture(id));
          return found->status == CaptureStatus::ready;
        },
        60s));
    return *found;
  }
};

}  // namespace velnor::captures::testing
