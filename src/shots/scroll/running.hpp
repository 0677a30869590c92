#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/guarded.hpp"
#include "drawing/payloads.hpp"
#include "shots/scroll/request.hpp"
#include "shots/stitch.hpp"

namespace velnor::shots::scroll_shot {

/// What the outline around the area draws.
using Guide = drawing::ScrollGuide;

/// Advice to an operator who scrolls.
enum class Hint { scroll, too_far, too_far_back };
ENUM_NAMES(Hint, "scroll", "tooFar", "tooFarBack")

/// The running capture as the controls panel shows it.
struct Progress {
  Method method = Method::automatic;
  /// How the scrolled element is named, for Ax runs.
  std::optional<std::string> area;
  /// Stitched so far, the first included.
  std::uint32_t tiles = 1;
  std::uint32_t max_tiles = 40;
  /// The stitched picture's height so far.
  std::uint32_t rows = 0;
  /// Where the scroll bar stands, from 0 to 1, when the run moves it.
  std::optional<double> position;
  /// The lowest score of the tiles pushed so far.
  std::optional<float> quality;
  std::uint32_t sticky_top = 0;
  std::uint32_t sticky_bottom = 0;
  /// Always none while stopping.
  std::optional<Hint> hint;
  bool stopping = false;
  JSON_FIELDS(method, (area, or_null), tiles, max_tiles, rows, (position, or_null), (quality, or_null), sticky_top,
              sticky_bottom, (hint, or_null), stopping)
  bool operator==(const Progress&) const = default;
};

inline constexpr std::uint32_t kMaxTiles = 40;
inline constexpr std::uint32_t kMaxManualTiles = 200;

/// The one scrolling capture that may run: the run writes its progress, the controls panel reads it, and the stop
/// command cancels it. Made once at start-up. Any thread; no call holds the lock beyond itself.
class Running {
 public:
  /// Refused while a run is live.
  bool claim(Method method, std::optional<std::string> area, std::uint32_t rows);
  /// The stitcher's tiles and height, and its header and footer once it has grown.
  void tick(const stitch::Stitch& stitch, std::optional<double> position, std::optional<float> quality);
  /// Whether the hint changed.
  bool set_hint(std::optional<Hint> hint);
  void cancel();
  bool stopping() const;
  void release();
  /// A copy of the live run, or none.
  std::optional<Progress> progress() const;

 private:
  Guarded<std::optional<Progress>> live_;
};

/// What a run shows the operator, which lives in layers above this one: the outline window and the controls panel.
/// The app connects it. Any thread; window work is posted to the main thread by the implementation.
class ScrollUi {
 public:
  virtual ~ScrollUi() = default;
  virtual void show_outline(const std::string& display, const Guide& guide) = 0;
  /// Sends nothing when the guide is unchanged.
  virtual void update_guide(const Guide& guide) = 0;
  virtual void hide_outline() = 0;
  /// Keeps the controls panel on the display that is scrolled.
  virtual void pin_controls(const std::string& display) = 0;
  virtual void unpin_controls() = 0;
  /// Sends the controls panel its state, which reads `Running::progress`.
  virtual void push_controls() = 0;
};

/// Sets the live hint, and tells the panel when it changed.
void say(ScrollUi& ui, Running& running, std::optional<Hint> hint);

/// Rows as a whole percentage of `height`, at most 100.
std::uint32_t percent_of(std::uint32_t rows, std::uint32_t height);

/// The guide while the host scrolls: the area, and the header and footer that the stitcher found.
Guide automatic_guide(const Rect& region, const stitch::Stitch& stitch, std::uint32_t height);

}  // namespace velnor::shots::scroll_shot
