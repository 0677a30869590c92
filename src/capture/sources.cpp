#include "capture/sources.hpp"

#include "base/logging.hpp"
#include "capture/source_id.hpp"
#include "capture/virtual_monitors.hpp"
#include "hub/events.hpp"
#include "hub/settings/table.hpp"

namespace velnor::capture {
namespace {

using protocol::MediaSource;

constexpr logging::Logger kLog{"velnor::sources"};
constexpr std::string_view kSharedSourcesKey = "shared_sources";
constexpr std::string_view kShareAllWindowsKey = "share_all_windows";

}  // namespace

Sources::Sources(hub::Hub hub, CaptureBackend& backend, const VirtualMonitors& monitors)
    : hub_(std::move(hub)),
      backend_(backend),
      monitors_(monitors),
      shared_capture_(backend),
      shared_(hub_.settings_table().read<SourceSet>(kSharedSourcesKey).value_or(SourceSet())),
      serving_hub_(hub_.ports().sources.connect(*this)) {}

std::vector<std::string> Sources::shared_source_ids() const {
  const auto shared = shared_.lock();
  return {shared->begin(), shared->end()};
}

Result<> Sources::set_shared_sources(std::vector<std::string> sources) {
  std::erase_if(sources, [this](const std::string& source) { return monitors_.is_managed_virtual_display(source); });
  return replace_shared({sources.begin(), sources.end()}, std::unique_lock(replacing_));
}

void Sources::forget_closed_windows(platform::Windows& windows) {
  std::unique_lock replacing(replacing_);
  SourceSet shared = shared_.copy();
  const auto closed = std::erase_if(shared, [&](const std::string& source) {
    const auto window = window_number(source);
    return window && !windows.find(*window);
  });
  if (closed > 0) kLog.warn_if_failed(replace_shared(shared, std::move(replacing)), "unsharing closed windows");
}

Result<> Sources::replace_shared(const SourceSet& shared, std::unique_lock<std::mutex> replacing) {
  shared_.exchange(shared);
  auto stored = hub_.settings_table().write(kSharedSourcesKey, shared);
  replacing.unlock();

  hub_.channels().sources_changed.send();
  hub_.events().emit("sources:changed", shared);
  return stored;
}

bool Sources::is_share_all_windows() const { return hub_.settings_table().flag(kShareAllWindowsKey); }

Result<> Sources::set_share_all_windows(bool on) {
  TRY(hub_.settings_table().set_flag(kShareAllWindowsKey, on));
  hub_.channels().sources_changed.send();
  hub_.events().emit("share-all-windows:changed");
  return {};
}

bool Sources::is_source_shared(std::string_view source) const {
  if (shared_.lock()->contains(source)) return true;
  return is_window_source(source) && is_share_all_windows();
}

bool Sources::is_source_allowed_for_client(const ClientId& client, std::string_view source) const {
  if (!monitors_.is_managed_virtual_display(source)) return is_source_shared(source);
  const auto own = client ? monitors_.virtual_monitor_for_client(*client) : std::nullopt;
  return own && own->source_id == source;
}

std::vector<MediaSource> Sources::all_capturable_sources() const {
  auto sources = backend_.list_sources();
  std::erase_if(sources, [this](const MediaSource& source) { return monitors_.is_managed_virtual_display(source.id); });
  std::ranges::move(backend_.list_windows(), std::back_inserter(sources));
  return sources;
}

std::vector<MediaSource> Sources::approved_sources() {
  auto sources = all_capturable_sources();
  std::erase_if(sources, [this](const MediaSource& source) { return !is_source_shared(source.id); });
  return sources;
}

std::vector<MediaSource> Sources::sources_for_client(const ClientId& client) {
  auto sources = approved_sources();
  if (const auto own = client ? monitors_.virtual_monitor_for_client(*client) : std::nullopt) {
    std::ranges::copy_if(backend_.list_sources(), std::back_inserter(sources),
                         [&](const MediaSource& display) { return display.id == own->source_id; });
  }
  return sources;
}

CaptureResult<CaptureSubscription> Sources::subscribe_capture(const ClientId& client, std::string_view source,
                                                              StreamOptions options, FrameSink consumer) {
  if (!is_source_allowed_for_client(client, source))
    return std::unexpected(CaptureError{CaptureError::Kind::unavailable});
  return subscribe_capture_unchecked(source, std::move(options), std::move(consumer));
}

CaptureResult<CaptureSubscription> Sources::subscribe_capture_unchecked(std::string_view source, StreamOptions options,
                                                                        FrameSink consumer) {
  options.cursor = false;
  return shared_capture_.subscribe(source, options, std::move(consumer));
}

CaptureResult<FramePtr> Sources::grab_frame_with(std::string_view source, const StreamOptions& options,
                                                 logging::Level level) {
  const Instant began = hub_.clock().now();
  auto frame = backend_.capture_frame(source, options);
  const double took = (hub_.clock().now() - began) / 1.0ms;
  if (level == logging::Level::debug) {
    kLog.debug("grab_frame: one-shot path in {:.1f}ms", took);
  } else {
    kLog.info("grab_frame: one-shot path in {:.1f}ms", took);
  }
  return frame;
}

void Sources::notify_available_sources_changed() const { hub_.events().emit("sources:available-changed"); }

}  // namespace velnor::capture
