#include "capture/screen_backend.hpp"

#include "base/logging.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "capture/stream/converter.hpp"
#include "capture/stream/pacer.hpp"

namespace velnor::capture {
namespace {

constexpr logging::Logger kLog{"velnor::capture"};
constexpr double kSmallestListedWindow = 64;

std::unexpected<CaptureError> refuse(CaptureError::Kind kind, std::string detail = {}) {
  return std::unexpected(CaptureError{kind, std::move(detail)});
}

bool is_worth_listing(const WindowInfo& window) {
  return window.on_screen && window.layer == platform::WindowLayer::normal && window.alpha > 0 &&
         window.bounds.width >= kSmallestListedWindow && window.bounds.height >= kSmallestListedWindow;
}

std::string title_of(const WindowInfo& window) {
  if (window.title) return *window.title;
  return window.app ? fmt::format("{} window", *window.app) : fmt::format("Window {}", window.number);
}

Result<std::unique_ptr<platform::Grabber>> open_grabber(platform::Screen& screen, SourceId source,
                                                        const StreamOptions& options) {
  if (source.kind == SourceId::Kind::window) return screen.grab_window(source.number);
  return screen.grab_display(source.number, {.exclude_windows = options.exclude_windows,
                                             .draw_pointer = options.cursor,
                                             .with_protected = options.with_protected});
}

FrameConverter converter_for(SourceId source, const StreamOptions& options) {
  const bool window = source.kind == SourceId::Kind::window;
  return {options.format, window ? PixelSize{kWindowGridColumn, kWindowGridRow} : PixelSize{2, 2}, options.max_output};
}

void raw_stream_loop(platform::Screen& screen, SourceId source, const StreamOptions& options, FrameSink sink,
                     const std::stop_token& stop) {
  const auto opened = open_grabber(screen, source, options);
  if (!opened) return kLog.warn("failed to build capturer for {}: {}", source.text(), opened.error());
  platform::Grabber& grabber = **opened;
  if (!grabber.wait_for_change(stop)) {
    if (!stop.stop_requested()) kLog.warn("capture source {} vanished before stream start", source.text());
    return;
  }

  kLog.info("capture started for {}", source.text());
  FrameConverter converter = converter_for(source, options);
  Pacer pacer(options.fps);
  do {
    const Duration delay = pacer.reserve(std::chrono::steady_clock::now());
    if (delay > 0s && !sleep_unless_stopped(stop, delay)) break;
    const auto image = grabber.grab();
    if (image && (stop.stop_requested() || !sink(converter.convert(*image)))) break;
  } while (grabber.wait_for_change(stop));
  kLog.info("capture stopped for {}", source.text());
}

}  // namespace

CapturePermission ScreenCaptureBackend::permission() {
  const auto access = screen_.access();
  return {.supported = access != platform::ScreenAccess::unsupported,
          .granted = access == platform::ScreenAccess::granted};
}

/// There is nobody to ask: the window system has decided when it let the host connect.
bool ScreenCaptureBackend::request_permission() { return permission().granted; }

std::vector<protocol::MediaSource> ScreenCaptureBackend::list_sources() {
  std::vector<protocol::MediaSource> sources;
  if (!permission().granted) return sources;
  for (const auto& display : geometry_.displays().list()) {
    std::string name = geometry_.displays().name(display.number);
    if (text::trim(name).empty()) name = fmt::format("Display {}", display.number);
    sources.push_back(
        {.id = display_source(display.number), .kind = protocol::MediaSourceKind::display, .title = std::move(name)});
  }
  return sources;
}

std::vector<protocol::MediaSource> ScreenCaptureBackend::list_windows() {
  std::vector<protocol::MediaSource> sources;
  if (!permission().granted) return sources;
  for (const WindowInfo& window : geometry_.windows().list()) {
    if (!is_worth_listing(window)) continue;
    const Rect content = geometry_.snap_to_capture_grid(window.bounds);
    sources.push_back({.id = window_source(window.number),
                       .kind = protocol::MediaSourceKind::window,
                       .title = title_of(window),
                       .app = window.app,
                       .content_width = content.width,
                       .content_height = content.height});
  }
  return sources;
}

CaptureResult<std::jthread> ScreenCaptureBackend::start_raw_stream(std::string_view source,
                                                                   const StreamOptions& options, FrameSink sink) {
  const SourceId id = TRY(resolve(source));
  return start_capture_thread("velnor-capture-raw",
                              [&screen = screen_, id, options, sink = std::move(sink)](std::stop_token stop) mutable {
                                raw_stream_loop(screen, id, options, std::move(sink), stop);
                              });
}

CaptureResult<FramePtr> ScreenCaptureBackend::capture_frame(std::string_view source, const StreamOptions& options) {
  const SourceId id = TRY(resolve(source));
  const auto grabber = open_grabber(screen_, id, options);
  if (!grabber) return refuse(CaptureError::Kind::backend, grabber.error().text());
  const auto image = (*grabber)->grab();
  if (!image) return refuse(CaptureError::Kind::backend, "screenshot produced no frame");
  return converter_for(id, options).convert(*image);
}

CaptureResult<SourceId> ScreenCaptureBackend::resolve(std::string_view source) {
  const CapturePermission allowed = permission();
  if (!allowed.supported) return refuse(CaptureError::Kind::unsupported);
  if (!allowed.granted) return refuse(CaptureError::Kind::permission);
  const auto id = SourceId::parse(source);
  if (!id || id->text() != source || !geometry_.source_rect(source)) return refuse(CaptureError::Kind::unavailable);
  return *id;
}

}  // namespace velnor::capture
