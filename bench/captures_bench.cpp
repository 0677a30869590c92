// Listing the captures library, beside reading the same manifests and sidecars and nothing else; what a page's listing
// and the captures panel's refresh cost together; a strong blur beside a light one; committing an edit.
#include "base/base64.hpp"
#include "base/time_text.hpp"
#include "bench/support/report.hpp"
#include "captures/capture_edit.hpp"
#include "captures/mosaic.hpp"
#include "captures/store.hpp"
#include "image/png.hpp"
#include "shell/captures_hud.hpp"
#include "support/testing.hpp"

namespace velnor {
namespace {

using testing::must;

constexpr int kScreenshots = 1000;
constexpr int kRecordings = 100;
constexpr std::size_t kSidecarSize = 1 << 20;
constexpr int kRounds = 15;

/// A recording's sidecar: its media block, then a long cursor track, as a recorder writes them.
std::string recording_sidecar(const std::string& id) {
  std::string rows;
  for (int row = 0; rows.size() < kSidecarSize; ++row) {
    rows += fmt::format(R"({}{{"t": {}.{:03}, "x": {}, "y": {}, "cursor": "c0123456789ab"}})", row ? ", " : "",
                        row / 1000, row % 1000, row % 1920, row % 1080);
  }
  return fmt::format(R"({{"schema": "velnor/annot@1", "frame": {{"size_px": [1920, 1080], "scale": 1.0,
    "origin": "top-left"}}, "base_frame": "base/{0}.png", "context": {{"captured_at": "2026-08-01T12:00:00Z",
    "crop_origin_px": [0, 0]}}, "media": {{"type": "video", "file": "{0}.mp4", "duration_secs": 61.5, "width": 1920,
    "height": 1080, "source_id": "display:1", "started_at": "2026-08-01T12:00:00Z", "codec": "h264",
    "time_map": {{"segments": []}}}}, "tracks": {{"cursor": {{"rows": [{1}]}}}}, "annotations": []}})",
                     id, rows);
}

struct Library {
  std::vector<fs::path> files;  // What a listing has to read.
};

Library fill(const captures::CaptureStore& store) {
  Library library;
  const WallTime start = *parse_rfc3339("2026-08-01T12:00:00Z");
  for (int i = 0; i < kScreenshots + kRecordings; ++i) {
    const bool recording = i % 11 == 10;
    const WallTime time = start + std::chrono::seconds(i);
    const std::string id = store.mint_capture_id(time);
    const fs::path folder =
        must(store.open_capture_dir(id, store.fresh_manifest(time, "Safari", "Docs", std::nullopt,
                                                             captures::CaptureKind::plain, std::nullopt, false)));
    library.files.push_back(folder / "manifest.json");
    if (recording) {
      must(fsutil::write_atomic(folder / (id + ".mp4"), "video"));
      must(fsutil::write_atomic(folder / (id + ".annot.json"), recording_sidecar(id)));
      library.files.push_back(folder / (id + ".annot.json"));
    } else {
      must(fsutil::write_atomic(folder / (id + ".png"), "picture"));
    }
  }
  return library;
}

void run() {
  const auto data = testing::temp_dir();
  const auto store = must(captures::CaptureStore::open(data.path(), "1.0"));
  const Library library = fill(store);

  std::vector<double> listing, reading;
  std::size_t listed = 0;
  for (int round = 0; round < kRounds; ++round) {
    listing.push_back(bench::time_ms([&] { listed = must(store.list_captures()).size(); }));
    reading.push_back(bench::time_ms([&] {
      for (const fs::path& file : library.files) must(fsutil::read_file(file));
    }));
  }
  if (listed != kScreenshots + kRecordings) fmt::print("  listed {} captures, not {}\n", listed, library.files.size());

  bench::heading("Listing 1,000 screenshots and 100 recordings with 1 MB sidecars");
  bench::figure("reading their manifests and sidecars", bench::median(reading), "ms");
  bench::figure("list_captures", bench::median(listing), "ms");
  bench::at_most("list_captures beside reading the files", bench::median(listing) / bench::median(reading), 1.5, "x");
}

/// A command that changes the library answers the fresh list and refreshes the captures panel with the same listing:
/// the listing and both documents, beside reading the manifests once.
void list_and_push() {
  const auto data = testing::temp_dir();
  const auto store = must(captures::CaptureStore::open(data.path(), "1.0"));
  std::vector<fs::path> manifests;
  const WallTime start = *parse_rfc3339("2026-08-01T12:00:00Z");
  for (int i = 0; i < kScreenshots; ++i) {
    const WallTime time = start + std::chrono::seconds(i);
    const std::string id = store.mint_capture_id(time);
    const fs::path folder =
        must(store.open_capture_dir(id, store.fresh_manifest(time, "Safari", "Docs", std::nullopt,
                                                             captures::CaptureKind::plain, std::nullopt, false)));
    must(fsutil::write_atomic(folder / (id + ".png"), "picture"));
    manifests.push_back(folder / "manifest.json");
  }
  std::vector<double> answering, reading;
  std::size_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    answering.push_back(bench::time_ms([&] {
      const auto live = must(store.list_captures());
      const json::Raw pushed = json::to_raw(shell::hud::CapturesState{.captures = live});
      const json::Raw answer = json::to_raw(live);
      bytes = answer.text.size() + pushed.text.size();
    }));
    reading.push_back(bench::time_ms([&] {
      for (const fs::path& file : manifests) must(fsutil::read_file(file));
    }));
  }
  if (bytes == 0) fmt::print("  nothing was listed\n");
  bench::heading("captures_list and one push of the captures panel, over 1,000 captures");
  bench::figure("reading their manifests", bench::median(reading), "ms");
  bench::figure("the list answered and pushed", bench::median(answering), "ms");
  bench::at_most("answering and pushing beside reading the manifests",
                 bench::median(answering) / bench::median(reading), 3, "x");
}

/// The blur's cost must not grow with its strength: a running sum makes each pass one step a pixel.
void blur() {
  constexpr std::uint32_t kSide = 1500;
  image::Bytes frame(std::size_t{kSide} * kSide * 4);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  const auto time_at = [&](double cell) {
    const captures::mosaic::MosaicRegion region{.quad = {{{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}}},
                                                .cell = cell,
                                                .effect = captures::annot::MosaicEffect::blur};
    std::vector<double> samples;
    for (int round = 0; round < 5; ++round) {
      image::Bytes pixels = frame;
      samples.push_back(bench::time_ms([&] { captures::mosaic::apply(pixels, kSide, kSide, {&region, 1}); }));
    }
    return bench::median(samples);
  };
  const double light = time_at(3);
  const double strong = time_at(120);
  bench::heading("Blurring 1500 x 1500 pixels");
  bench::figure("cell 3", light, "ms");
  bench::figure("cell 120", strong, "ms");
  bench::at_most("the slower beside the faster", std::max(light, strong) / std::min(light, strong), 1.5, "x");
}

/// A screen's worth of detail: smooth areas, edges and some noise, so that deflate works about as hard as on a capture.
image::RgbaImage screen_like(std::uint32_t width, std::uint32_t height) {
  image::RgbaImage picture{width, height, image::Bytes(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = picture.offset(x, y);
      const bool text = (y / 24) % 3 == 0 && (x * 2654435761u >> 27) % 3 == 0;
      picture.bytes[at] = text ? 20 : static_cast<std::uint8_t>(200 + x / 160);
      picture.bytes[at + 1] = text ? 20 : static_cast<std::uint8_t>(210 + y / 160);
      picture.bytes[at + 2] = static_cast<std::uint8_t>(text ? 30 : 230);
      picture.bytes[at + 3] = 255;
    }
  }
  return picture;
}

/// Strokes over a transparent sheet of the frame's size, as the editor sends its ink.
std::string ink_png(std::uint32_t width, std::uint32_t height) {
  image::RgbaImage ink{width, height, image::Bytes(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 400; y < 2400; y += 300) {
    for (std::uint32_t x = 600; x < 4600; ++x) {
      for (std::uint32_t t = 0; t < 8; ++t) {
        const std::size_t at = ink.offset(x, y + t + (x / 40) % 50);
        ink.bytes[at] = 230;
        ink.bytes[at + 3] = 255;
      }
    }
  }
  return must(image::encode_png_with(ink, image::PngCompression::fast));
}

/// Saving an edit beside the least it must do: decode the frame, encode the clean and the flattened picture.
void commit() {
  namespace capture_edit = captures::capture_edit;
  constexpr std::uint32_t kWidth = 5120, kHeight = 2880;
  constexpr int kCommits = 5;
  const auto data = testing::temp_dir();
  auto store = must(captures::CaptureStore::open(data.path(), "1.0"));
  store.set_retention(
      [](const captures::CaptureStore& library, std::string_view id, const captures::annot::CaptureFiles& files) {
        return capture_edit::retain(library, id, *files.edit_source);
      });
  const image::RgbaImage frame = screen_like(kWidth, kHeight);
  const std::string frame_png = must(image::encode_png_with(frame, image::PngCompression::fast));
  captures::annot::CaptureFiles files{.captured_at = std::chrono::system_clock::now()};
  files.flattened_png = files.base_png = frame_png;
  files.sidecar.frame.size_px = {kWidth, kHeight};
  files.edit_source =
      captures::annot::EditSource{.frame_png = frame_png, .width = kWidth, .height = kHeight, .source_id = "display:1"};
  const captures::Capture capture = must(store.save_capture(files, std::nullopt));

  // Logical units are a thousandth of the frame's width: the blur's cell is 40 pixels.
  const double unit = kWidth / 1000.0;
  const auto submission = must(json::read<capture_edit::EditSubmission>(fmt::format(
      R"({{"crop": [0.1, 0.1, 0.8, 0.8], "ink": "data:image/png;base64,{}", "mosaics": [
          {{"id": "a", "quad": [[150, 100], [400, 100], [400, 200], [150, 200]], "cell": 10}},
          {{"id": "b", "quad": [[500, 300], [700, 260], [720, 400], [520, 440]], "cell": 6}},
          {{"id": "c", "quad": [[200, 350], [600, 350], [600, 500], [200, 500]], "cell": {}, "effect": "blur"}}]}})",
      base64::encode(ink_png(kWidth, kHeight)), 40 / unit)));

  const image::PixelRect crop{512, 288, 4096, 2304};
  std::vector<double> committing, least;
  for (int round = 0; round < kCommits; ++round) {
    committing.push_back(bench::time_ms([&] { must(capture_edit::save(store, capture.id, submission)); }));
    least.push_back(bench::time_ms([&] {
      image::RgbaImage decoded = *image::decode_rgba_png(frame_png);
      image::RgbaImage part{crop.width, crop.height, {}};
      part.bytes.reserve(std::size_t{crop.width} * crop.height * 4);
      for (std::uint32_t y = 0; y < crop.height; ++y) {
        const auto row = decoded.bytes.begin() + static_cast<std::ptrdiff_t>(decoded.offset(crop.x, crop.y + y));
        part.bytes.insert(part.bytes.end(), row, row + std::size_t{crop.width} * 4);
      }
      must(image::encode_png_with(part, image::PngCompression::fast));
      part.bytes[0] ^= 1;
      must(image::encode_png_with(part, image::PngCompression::fast));
    }));
  }
  bench::heading("Committing an edit of a 5120 x 2880 frame: crop, ink and three mosaics");
  bench::figure("decoding the frame, encoding two pictures", bench::median(least), "ms");
  bench::figure("capture_edit::save", bench::median(committing), "ms");
  bench::at_most("the commit beside that", bench::median(committing) / bench::median(least), 1.3, "x");
}

}  // namespace
}  // namespace velnor

int main() {
  velnor::run();
  velnor::list_and_push();
  velnor::blur();
  velnor::commit();
}
