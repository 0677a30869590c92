#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "ax/desktop.hpp"
#include "ax/screen.hpp"
#include "ax/ui_pass.hpp"
#include "ax/ui_pass_trim.hpp"
#include "protocol/records.hpp"

namespace velnor::ax {
class Snapshots;
}

/// The interface elements of a captured picture: the trees of the windows in it, with boxes in the picture's pixels.
namespace velnor::ax::shot {

inline constexpr std::string_view kEngine = "macos-ax";
inline constexpr auto kWaitLimit = std::chrono::seconds(12);

/// Global points of the captured source onto the picture's pixels.
struct ImageMap {
  Rect area;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// Rounded outwards, and not clipped to the picture.
std::array<std::int64_t, 4> pixel_box(const Rect& rect, const ImageMap& map);
/// Some of it lies in the area and shows past the occluders.
bool shows(const Rect& frame, const Rect& area, std::span<const Rect> occluders);
UiNode build(const protocol::AxNode& node, std::array<std::int64_t, 4> bbox, bool covered,
             std::vector<UiNode> children);
/// The tree as the picture shows it: an element that doesn't show stays, covered, only for those below it that do.
std::optional<UiNode> convert(const protocol::AxNode& node, const ImageMap& map, const Rect& area,
                              std::span<const Rect> occluders);

/// The pass of one capture, being made in the background. Copies share it.
class Job {
 public:
  Job();
  /// The first call waits 12 s at most, or until `stop`; the others have its answer at once, or wait for it. Any thread
  /// that may block.
  std::optional<UiPass> wait(std::stop_token stop = {}) const;
  /// The worker's answer. One that comes after the wait gave up is dropped.
  void deliver(std::optional<UiPass> pass) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

/// Walks the windows of captured sources, one capture after another, on its thread "capture-ax". Each tree is also
/// offered to the snapshots, whose watchers get the fresher tree.
class UiPasses {
 public:
  UiPasses(Desktop desktop, Snapshots& snapshots);
  ~UiPasses();

  /// Nothing when the picture is empty, the source has no rectangle or nothing on it can be walked.
  std::optional<Job> begin(std::string_view source, std::uint32_t width, std::uint32_t height);

 private:
  struct Work {
    std::vector<Target> targets;
    ImageMap map;
    Job job;
  };

  void run(std::stop_token stop);
  std::optional<UiPass> pass_of(const Work& work);

  Desktop desktop_;
  Snapshots& snapshots_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::shared_ptr<Work>> queue_;
  std::jthread worker_;
};

}  // namespace velnor::ax::shot
