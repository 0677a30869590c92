#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "base/clock.hpp"
#include "base/enum_names.hpp"
#include "base/result.hpp"
#include "image/pixels.hpp"
#include "shots/scroll/running.hpp"

namespace velnor::shots::scroll_shot {

/// Why a run ended. None of them is a failure: what was stitched until then is the capture.
enum class Stop { end, limit, lost, full, cancelled };
/// As log lines print it.
std::string_view log_name(Stop stop);

/// What moves the content. The real one turns the wheel and calls the accessibility tree; a test's stands for the
/// platform under the loops' rules. Called on the run's thread.
class Hands {
 public:
  virtual ~Hands() = default;
  /// Moves the pointer to the global point and turns the wheel; positive lines lead to the end of the content.
  virtual bool wheel(int x, int y, int lines) = 0;
  virtual void move_pointer(int x, int y) = 0;
  /// Writes the area's vertical scroll bar, from 0 to 1.
  virtual bool set_bar(double value) = 0;
  /// One page down, or up.
  virtual bool page(bool down) = 0;
};

/// The run's clock and its sleeps, which a test makes instant.
struct Pace {
  const Clock& clock;
  std::function<void(Duration)> sleep;
};

/// How far to scroll next, learnt from how far the content moved.
struct AdaptiveStep {
  double step = 0;
  double min = 0;
  double max = 0;
  /// Rows of content per unit of movement, once known.
  std::optional<double> rate;

  /// After a push that moved `shift` rows for `movement`: aims the next step at `target` rows, changing it at most
  /// twofold.
  void learn(double shift, double movement, double target);
  /// Halves the step after an overshoot, and keeps every later step below the one that overshot: aiming at the same
  /// place again would only overshoot again. False when the step is already as small as it goes.
  bool shrink();
};

/// Ax, through a scroll bar whose value can be written.
struct AxBar {
  double start = 0;
  double current = 0;
  AdaptiveStep step{0.02, 0.0005, 0.5, std::nullopt};
};
/// Ax, by page actions: the area has no bar to write.
struct AxPages {
  /// Net of those that moved nothing.
  std::uint32_t pages = 0;
};
/// Synthetic wheel turns over the centre of the area.
struct Auto {
  AdaptiveStep step{3.0, 1.0, 40.0, std::nullopt};
  int centre_x = 0;
  int centre_y = 0;
  /// Where the pointer was before the run, to be put back.
  std::optional<std::pair<int, int>> pointer;
  int net_lines = 0;
};
struct Manual {};
using Driver = std::variant<AxPages, AxBar, Auto, Manual>;

/// What the loops share: the area, its tiles and where progress goes.
struct Loop {
  Pace pace;
  ScrollUi& ui;
  Running& running;
  /// One tile of the fixed pixel rectangle.
  std::function<Result<image::RgbaImage>()> grab;
  /// The area, as fractions of the display.
  Rect region;
  /// The pixel rectangle's height.
  std::uint32_t height = 0;
};

/// The host scrolls: step, settle, push, until the end, a limit, or the stop.
Stop drive(Loop& loop, stitch::Stitch& stitch, Driver& driver, Hands& hands);
/// The operator scrolls; the host pushes what holds still and guides the rest.
Stop wait_out(Loop& loop, stitch::Stitch& stitch);
/// Scrolls the content back to where the run began, and puts the pointer back.
void restore(Driver& driver, Hands& hands, const Pace& pace);

/// Whole lines for a wheel step: rounded half away from zero, at least one.
int wheel_lines(double step);

}  // namespace velnor::shots::scroll_shot
