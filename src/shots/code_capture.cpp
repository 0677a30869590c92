#include "shots/code_capture.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include "ax/paths.hpp"
#include "base/base64.hpp"
#include "base/logging.hpp"
#include "capture/source_id.hpp"
#include "captures/ocr.hpp"
#include "captures/text_boxes.hpp"
#include "hub/ports.hpp"
#include "image/png.hpp"
#include "shots/draft.hpp"

namespace velnor::shots {
namespace {

constexpr logging::Logger kLog{"velnor::shots"};
constexpr std::string_view kPngDataUrl = "data:image/png;base64,";
constexpr std::string_view kNotPngDataUrl = "the code sheet did not arrive as a PNG data URL";
/// Reading a display's text yields to everything the operator is waiting for.
constexpr int kReadingNiceness = 10;

}  // namespace

namespace code {

Result<std::string> sheet_png(std::string_view data_url) {
  if (!data_url.starts_with(kPngDataUrl)) return fail("{}", kNotPngDataUrl);
  auto bytes = base64::decode(data_url.substr(kPngDataUrl.size()));
  if (!bytes) return fail("{}", kNotPngDataUrl);
  return std::move(*bytes);
}

Result<captures::Capture> take(const captures::CaptureStore& store, std::string_view source,
                               const captures::code::CodeSource& code, std::string sheet,
                               const std::optional<crop::CodeSelection>& selection, double scale, WallTime now) {
  const auto picture = image::decode_rgba_png(sheet);
  if (!picture || !picture->valid()) return fail("the rendered code sheet is not a readable PNG");
  kLog.info("code capture: {}x{} of {} in {}", picture->width, picture->height, code.lang, source);

  captures::annot::CaptureFiles files{.captured_at = now, .base_png = sheet, .code_source = true};
  if (selection) {
    files.app = selection->app;
    files.window_title = selection->window_title;
    if (selection->document_url) files.url = tidy_url(*selection->document_url);
  }
  captures::annot::Sidecar& sidecar = files.sidecar;
  sidecar.frame = {.size_px = {picture->width, picture->height}, .scale = scale};
  sidecar.context = {.captured_at = stamp(now), .app = files.app, .window_title = files.window_title, .url = files.url};
  sidecar.code = json::to_raw(code);
  files.edit_source = captures::annot::EditSource{.frame_png = sheet,
                                                  .width = picture->width,
                                                  .height = picture->height,
                                                  .scale = scale,
                                                  .window = capture::is_window_source(source),
                                                  .source_id = std::string(source),
                                                  .code = code};
  files.flattened_png = std::move(sheet);
  return store.save_capture(files, std::nullopt);
}

}  // namespace code

CodeCapture::CodeCapture(Runtime& runtime, Shots& shots, const captures::CaptureStore& store,
                         crop::PendingCapture& pending, crop::CropWindows& windows,
                         platform::TextRecognizer& recognizer, const ax::Desktop* desktop, hub::Hub hub)
    : runtime_(runtime),
      shots_(shots),
      store_(store),
      pending_(pending),
      windows_(windows),
      recognizer_(recognizer),
      desktop_(desktop),
      hub_(std::move(hub)),
      readings_(
          "crop-text", [this](Reading& reading, std::stop_token) { read(reading); },
          [] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kReadingNiceness); }) {}

void CodeCapture::read_text(std::string source) {
  auto image = pending_.backdrop(source);
  if (!image) return;
  const std::uint64_t generation = windows_.generation();
  if (auto queued = readings_.push({std::move(source), std::move(*image), generation}); !queued) {
    kLog.warn("code source: not read: {}", queued.error());
  }
}

void CodeCapture::read(const Reading& reading) {
  auto png = fsutil::read_file(reading.image.path);
  if (!png) {
    kLog.warn("code source: the backdrop for {} could not be read back", reading.source);
    return;
  }
  auto pass = captures::ocr::read(*png, recognizer_);
  if (!pass) {
    kLog.warn("code source: reading {} failed: {}", reading.source, pass.error().text());
    return;
  }
  const auto boxes = captures::code::line_boxes(*pass, reading.image.width, reading.image.height);
  kLog.info("code source: {} recognized line(s) on {}", boxes.size(), reading.source);
  windows_.push_text_boxes(reading.source, reading.generation, true, boxes);
}

std::vector<std::optional<std::string>> CodeCapture::node_texts(const std::vector<std::string>& ids) const {
  std::vector<std::optional<std::string>> texts;
  for (const std::string& id : ids) {
    const std::size_t mark = id.find('#');
    if (mark == std::string::npos || !desktop_) {
      texts.emplace_back();
      continue;
    }
    const std::string window = id.substr(0, mark);
    texts.push_back(capture::is_window_source(window) ? ax::node_text(*desktop_, window, id.substr(mark + 1))
                                                      : std::nullopt);
  }
  return texts;
}

Task<Result<>> CodeCapture::take_code(std::string source, double scale, captures::code::CodeSource code,
                                      std::string sheet) {
  auto selection = pending_.selection();
  auto pending = pending_.end();
  if (!pending) {
    windows_.close();
    windows_.restore_focus();
    co_return Result<>{};
  }
  cleanup_pending(std::move(*pending));
  windows_.close();
  // The editor takes the keyboard next.
  windows_.forget_focus();
  auto stored = co_await run_blocking(
      runtime_,
      [this, source, scale, code = std::move(code), sheet = std::move(sheet),
       selection = std::move(selection)]() -> Result<std::string> {
        std::string png = TRY(code::sheet_png(sheet));
        return TRY(code::take(store_, source, code, std::move(png), selection, scale, hub_.clock().wall())).id;
      });
  // The page is told the outermost sentence.
  if (!stored) co_return std::unexpected(Error(stored.error().message()));
  hub_.ports().huds.call(&hub::Huds::push_state);
  co_return co_await shots_.hand_off_capture(*stored, CaptureThen::edit, std::nullopt);
}

}  // namespace velnor::shots
