#include "webrtc/camera/camera_inflow.hpp"

#include "base/logging.hpp"

namespace velnor::webrtc {
namespace {

constexpr logging::Logger kLog{"velnor::webrtc"};

}  // namespace

CameraInflowCounts CameraInflow::counts() const {
  return {.decoded = decoded_, .fed = fed_, .blocked = blocked_, .feed_available = static_cast<bool>(feed_)};
}

void CameraInflow::set_preview(std::string jpeg, std::uint32_t width, std::uint32_t height) {
  preview_.exchange(CameraPreviewFrame{std::move(jpeg), clock_.now(), width, height});
}

std::optional<CameraPreviewFrame> CameraInflow::preview() const {
  auto frame = preview_.copy();
  if (frame && clock_.now() - frame->taken_at >= kPreviewLifetime) return std::nullopt;
  return frame;
}

void CameraInflow::note_preview_poll() { polled_at_.exchange(clock_.now()); }

bool CameraInflow::preview_wanted() const {
  const auto polled = polled_at_.copy();
  return polled && clock_.now() - *polled < kPreviewLifetime;
}

void CameraInflow::expect_frames(Duration after) {
  const std::uint64_t id = next_check_++;
  const std::uint64_t decoded_before = decoded_;
  auto check = clock_.call_after(after, [this, id, decoded_before, after] {
    if (decoded_ == decoded_before) {
      kLog.warn(
          "inbound camera: the client says its camera is on, but no frame has arrived in {}s — the stream isn't "
          "reaching this host (blocked frames so far: {})",
          std::chrono::duration_cast<std::chrono::seconds>(after).count(), blocked_.load());
    }
    std::optional<Subscription> done;
    {
      auto checks = checks_.lock();
      const auto found = std::ranges::find(*checks, id, &std::pair<std::uint64_t, Subscription>::first);
      if (found != checks->end()) {
        done.emplace(std::move(found->second));
        checks->erase(found);
      }
    }
  });
  checks_.lock()->emplace_back(id, std::move(check));
}

}  // namespace velnor::webrtc
