#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/logging.hpp"
#include "capture/shared_capture.hpp"
#include "hub/hub.hpp"
#include "hub/ports.hpp"
#include "platform/windows.hpp"

namespace velnor::capture {

class VirtualMonitors;

/// Which displays and windows the operator lets clients see, and the only way from a client to their pixels. A virtual
/// monitor is never shared: it is its owner's alone. Any thread may call.
class Sources final : public hub::SharedSources {
 public:
  using ClientId = std::optional<std::string>;

  Sources(hub::Hub hub, CaptureBackend& backend, const VirtualMonitors& monitors);

  /// Sorted.
  std::vector<std::string> shared_source_ids() const;
  /// The new set holds, and is announced, even when the error says that it will not survive a restart.
  Result<> set_shared_sources(std::vector<std::string> sources);
  /// Unshares the windows that are gone. Their numbers are given out again, and must not share a stranger.
  void forget_closed_windows(platform::Windows& windows);
  bool is_share_all_windows() const;
  Result<> set_share_all_windows(bool on);

  /// Neither of these asks whether the source exists.
  bool is_source_shared(std::string_view source) const;
  bool is_source_allowed_for_client(const ClientId& client, std::string_view source) const;

  /// Displays, then windows; shared or not.
  std::vector<protocol::MediaSource> all_capturable_sources() const;
  /// Those that are shared.
  std::vector<protocol::MediaSource> approved_sources() override;
  /// Those, and then the client's own virtual monitor.
  std::vector<protocol::MediaSource> sources_for_client(const ClientId& client);

  /// Never draws the pointer: clients do that themselves.
  CaptureResult<CaptureSubscription> subscribe_capture(const ClientId& client, std::string_view source,
                                                       StreamOptions options, FrameSink consumer);
  /// These two are for the host's own use, and ignore what is shared.
  CaptureResult<CaptureSubscription> subscribe_capture_unchecked(std::string_view source, StreamOptions options,
                                                                 FrameSink consumer);
  /// Its time is logged at `level`: a caller that grabs many times a second logs it at debug.
  CaptureResult<FramePtr> grab_frame_with(std::string_view source, const StreamOptions& options,
                                          logging::Level level = logging::Level::info);

  /// The source that is being drawn on. A client that leaves takes it away, whoever set it.
  std::optional<std::string> annotated_source() const { return annotated_.copy(); }
  void set_annotated_source(std::string source) { annotated_.exchange(std::move(source)); }
  void clear_annotated_source() { annotated_.exchange(std::nullopt); }

  /// Tells the operator's pages that displays or windows have come or gone.
  void notify_available_sources_changed() const;

 private:
  using SourceSet = std::set<std::string, std::less<>>;

  /// Takes over the lock of `replacing_`, and releases it before announcing.
  Result<> replace_shared(const SourceSet& shared, std::unique_lock<std::mutex> replacing);

  hub::Hub hub_;
  CaptureBackend& backend_;
  const VirtualMonitors& monitors_;
  SharedCapture shared_capture_;
  std::mutex replacing_;  ///< Makes the store follow the same order of changes as `shared_`.
  Guarded<SourceSet> shared_;
  Guarded<std::optional<std::string>> annotated_;
  Subscription serving_hub_;
};

}  // namespace velnor::capture
