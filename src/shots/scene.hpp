#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "captures/annot.hpp"

/// What lay on a source's drawing overlay when it was captured, and the rendezvous through which its page hands it
/// over.
namespace velnor::shots {

/// The overlay page's report: its elements and mosaics in logical units, its ink as a PNG data URL, its own scene
/// document and the number it gives its next element.
struct SceneExport {
  std::vector<captures::annot::LogicalAnnotation> annotations;
  std::vector<captures::annot::LogicalMosaic> mosaics;
  std::optional<std::string> ink;
  std::optional<json::Value> doc;
  std::uint32_t next = 0;
};

/// What the page is asked for: the ink at the frame's size, and the pointer drawn into it when the overlay draws it.
struct SceneAsk {
  std::uint32_t ink_width = 0;
  std::uint32_t ink_height = 0;
  /// The source's width in points.
  std::optional<double> content_width;
  std::optional<json::Value> pointer;
};

/// Joins a capture's question to the overlay page's answer by a fresh nonce. One for the program. Any thread, but the
/// asker never waits on the thread that delivers the answer.
class SceneRequests {
 public:
  /// Sends "overlay:scene-request" to the source's overlay; false when it has none that shows.
  using Send = std::function<bool(const std::string& source, const json::Raw& payload)>;

  explicit SceneRequests(Send send) : send_(std::move(send)) {}

  /// The page's scene, or nothing when there is no overlay or no answer within `wait`. Leaves no entry behind.
  std::optional<SceneExport> request(const std::string& source, const SceneAsk& ask, std::chrono::milliseconds wait);
  /// An answer for a nonce that nobody waits for is dropped; so is a second one.
  void resolve(const std::string& nonce, SceneExport scene);

 private:
  struct Waiter {
    std::optional<SceneExport> scene;
    bool answered = false;
  };

  Send send_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::map<std::string, std::shared_ptr<Waiter>, std::less<>> pending_;
};

}  // namespace velnor::shots
