#include "shots/scroll/loops.hpp"

#include <cmath>

#include "base/logging.hpp"

namespace velnor::shots::scroll_shot {
namespace {

constexpr logging::Logger kLog{"velnor::scroll_shot"};

constexpr int kMostRounds = 39;
constexpr Duration kAutomaticLimit = 30s;
constexpr Duration kManualLimit = 300s;
constexpr int kRetries = 3;
constexpr int kStillRounds = 3;
constexpr Duration kSettleCap = 1200ms;
constexpr Duration kStillEnough = 400ms;
constexpr Duration kSettlePoll = 40ms;
constexpr Duration kManualPoll = 150ms;
constexpr Duration kHeldEnough = 250ms;
constexpr std::uint32_t kLeastShift = 8;
constexpr int kMostLinesBack = 10;
constexpr Duration kBetweenTurnsBack = 16ms;
/// After an overshoot, steps stay under this share of the one that overshot: far enough below it that a wheel's whole
/// lines come out fewer.
constexpr double kBelowOvershoot = 0.8;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

/// A tile that held still, and how it lies after the last pushed one.
struct Settled {
  image::RgbaImage tile;
  stitch::Overlap overlap;
  /// The operator stopped the run before the picture was seen to hold still.
  bool cut_short = false;
};

/// Grabs until the picture holds still after a step. None is an overshoot: nothing was found to join.
std::optional<Settled> settle(Loop& loop, const stitch::Stitch& stitch) {
  const Clock& clock = loop.pace.clock;
  const Instant deadline = clock.now() + kSettleCap;
  Instant still_since = clock.now();
  std::optional<stitch::Overlap> previous;
  bool peeked = false;
  while (true) {
    auto tile = loop.grab();
    if (!tile) return std::nullopt;
    const auto overlap = stitch.peek(*tile);
    const Instant now = clock.now();
    if (overlap) {
      const bool same_shift = peeked && previous && previous->shift == overlap->shift;
      if (same_shift && overlap->shift != 0) return Settled{std::move(*tile), *overlap};
      if (overlap->shift == 0 && (!peeked || same_shift) && now - still_since >= kStillEnough)
        return Settled{std::move(*tile), *overlap};
    }
    if (!overlap || (peeked && (!previous || previous->shift != overlap->shift))) still_since = now;
    previous = overlap;
    peeked = true;
    if (const bool stopping = loop.running.stopping(); stopping || now >= deadline) {
      if (overlap) return Settled{std::move(*tile), *overlap, stopping};
      return std::nullopt;
    }
    loop.pace.sleep(kSettlePoll);
  }
}

/// One step of scrolling; how far it was meant to move, or none when it could not be made.
std::optional<double> scroll_once(Driver& driver, Hands& hands) {
  return std::visit(Overloaded{
                        [&](Auto& wheel) -> std::optional<double> {
                          const int lines = wheel_lines(wheel.step.step);
                          if (!hands.wheel(wheel.centre_x, wheel.centre_y, lines)) return std::nullopt;
                          wheel.net_lines += lines;
                          return lines;
                        },
                        [&](AxBar& bar) -> std::optional<double> {
                          const double value = std::min(bar.current + bar.step.step, 1.0);
                          if (!hands.set_bar(value)) {
                            kLog.warn("scroll shot: the scroll bar stopped taking values");
                            return std::nullopt;
                          }
                          bar.current = value;
                          return bar.step.step;
                        },
                        [&](AxPages& pages) -> std::optional<double> {
                          if (!hands.page(true)) {
                            kLog.warn("scroll shot: the page action was refused");
                            return std::nullopt;
                          }
                          ++pages.pages;
                          return 1.0;
                        },
                        [](Manual&) -> std::optional<double> { return std::nullopt; },
                    },
                    driver);
}

/// Takes an overshot step back and makes the next one smaller; false when that can't be done.
bool back_off(Driver& driver, Hands& hands, double movement) {
  return std::visit(Overloaded{
                        [&](Auto& wheel) {
                          const int lines = static_cast<int>(std::round(movement));
                          if (lines > 0 && hands.wheel(wheel.centre_x, wheel.centre_y, -lines))
                            wheel.net_lines -= lines;
                          return wheel.step.shrink();
                        },
                        [&](AxBar& bar) {
                          bar.current = std::max(bar.current - bar.step.step, 0.0);
                          std::ignore = hands.set_bar(bar.current);
                          return bar.step.shrink();
                        },
                        [](AxPages&) { return false; },
                        [](Manual&) { return false; },
                    },
                    driver);
}

/// A step that moved nothing is not counted as scrolled.
void take_back_still(Driver& driver, double movement) {
  if (auto* wheel = std::get_if<Auto>(&driver)) {
    wheel->net_lines = std::max(wheel->net_lines - static_cast<int>(std::round(movement)), 0);
  } else if (auto* pages = std::get_if<AxPages>(&driver); pages && pages->pages > 0) {
    --pages->pages;
  }
}

bool bar_at_end(const Driver& driver) {
  const auto* bar = std::get_if<AxBar>(&driver);
  return bar && bar->current >= 1.0;
}

void learn(Driver& driver, double shift, double movement, double target) {
  if (movement <= 0 || shift == 0) return;
  if (auto* wheel = std::get_if<Auto>(&driver)) wheel->step.learn(shift, movement, target);
  if (auto* bar = std::get_if<AxBar>(&driver)) bar->step.learn(shift, movement, target);
}

std::optional<double> position_of(const Driver& driver) {
  const auto* bar = std::get_if<AxBar>(&driver);
  return bar ? std::optional(std::clamp(bar->current, 0.0, 1.0)) : std::nullopt;
}

std::optional<float> lowest(std::optional<float> quality, float score) {
  return quality ? std::min(*quality, score) : score;
}

Guide manual_guide(const Loop& loop, const stitch::Stitch& stitch, const stitch::Placement& placement) {
  Guide guide = automatic_guide(loop.region, stitch, loop.height);
  const double h = loop.height;
  const auto share = [&](double rows) {
    return static_cast<std::uint32_t>(std::min(std::round(100.0 * std::max(rows, 0.0) / h), 100.0));
  };
  const auto guide_threshold = static_cast<std::uint32_t>(0.3 * h);
  if (const auto* ahead = std::get_if<stitch::Ahead>(&placement)) {
    guide.covered = share(h - ahead->overlap.shift);
    guide.go = ahead->overlap.shift >= guide_threshold ? "hold" : "down";
  } else if (const auto* behind = std::get_if<stitch::Behind>(&placement)) {
    guide.covered = behind->rows >= loop.height ? 100 : share(h - behind->rows);
    guide.covered_from = "bottom";
    guide.go = "down";
  } else {
    guide.go = "up";
  }
  return guide;
}

}  // namespace

std::string_view log_name(Stop stop) {
  switch (stop) {
    case Stop::end: return "End";
    case Stop::limit: return "Limit";
    case Stop::lost: return "Lost";
    case Stop::full: return "Full";
    case Stop::cancelled: return "Cancelled";
  }
  return "Lost";
}

int wheel_lines(double step) { return std::max(static_cast<int>(std::round(step)), 1); }

void AdaptiveStep::learn(double shift, double movement, double target) {
  const double moved = shift / movement;
  rate = rate ? 0.6 * *rate + 0.4 * moved : moved;
  step = std::clamp(target / *rate, std::max(step * 0.5, min), std::min(step * 2, max));
}

bool AdaptiveStep::shrink() {
  if (step <= min) return false;
  max = std::max(std::min(max, step * kBelowOvershoot), min);
  step = std::max(step * 0.5, min);
  return true;
}

Stop drive(Loop& loop, stitch::Stitch& stitch, Driver& driver, Hands& hands) {
  const Clock& clock = loop.pace.clock;
  const double target = 0.75 * loop.height;
  const Instant began = clock.now();
  std::optional<float> quality;
  int still = 0;
  for (int round = 1; round <= kMostRounds; ++round) {
    if (loop.running.stopping()) return Stop::cancelled;
    if (clock.now() - began >= kAutomaticLimit) return Stop::limit;

    std::optional<Settled> settled;
    double movement = 0;
    for (int retries = kRetries;; --retries) {
      const auto moved = scroll_once(driver, hands);
      if (!moved) return Stop::lost;
      movement = *moved;
      settled = settle(loop, stitch);
      if (settled) break;
      if (retries == 0 || !back_off(driver, hands, movement)) return Stop::lost;
      kLog.debug("scroll shot: overshot, retrying with a smaller step");
    }

    if (settled->overlap.shift == 0) {
      // A step cut short may yet move the content: it stays counted, so that it is scrolled back.
      if (settled->cut_short) continue;
      take_back_still(driver, movement);
      if (bar_at_end(driver)) return Stop::end;
      if (++still == kStillRounds) return Stop::end;
      kLog.debug("scroll shot: nothing moved, stepping again ({})", still);
      continue;
    }

    still = 0;
    const stitch::Step step = stitch.push(settled->tile);
    if (std::holds_alternative<stitch::Full>(step)) return Stop::full;
    if (!std::holds_alternative<stitch::Grew>(step)) {
      kLog.warn("scroll shot: push disagreed with peek ({})", stitch::describe(step));
      return Stop::lost;
    }
    learn(driver, settled->overlap.shift, movement, target);
    quality = lowest(quality, settled->overlap.score);
    loop.running.tick(stitch, position_of(driver), quality);
    loop.ui.push_controls();
    loop.ui.update_guide(automatic_guide(loop.region, stitch, loop.height));
    if (bar_at_end(driver)) return Stop::end;
  }
  return Stop::limit;
}

Stop wait_out(Loop& loop, stitch::Stitch& stitch) {
  const Clock& clock = loop.pace.clock;
  const auto hold_threshold = static_cast<std::uint32_t>(0.6 * loop.height);
  const Instant began = clock.now();
  std::optional<std::pair<std::uint32_t, Instant>> pending;
  std::optional<float> quality;
  while (true) {
    if (loop.running.stopping()) return Stop::cancelled;
    if (clock.now() - began >= kManualLimit || stitch.tiles() >= kMaxManualTiles) return Stop::limit;
    auto tile = loop.grab();
    if (!tile) return Stop::lost;
    const stitch::Placement placement = stitch.locate(*tile);
    loop.ui.update_guide(manual_guide(loop, stitch, placement));

    bool push = false;
    float score = 0;
    if (std::holds_alternative<stitch::Unknown>(placement)) {
      say(loop.ui, loop.running, Hint::too_far);
      pending.reset();
    } else if (std::holds_alternative<stitch::Behind>(placement)) {
      say(loop.ui, loop.running, Hint::too_far_back);
      pending.reset();
    } else if (const auto overlap = std::get<stitch::Ahead>(placement).overlap; overlap.shift < kLeastShift) {
      say(loop.ui, loop.running, Hint::scroll);
      pending.reset();
    } else {
      say(loop.ui, loop.running, std::nullopt);
      const Instant now = clock.now();
      score = overlap.score;
      if (!pending || pending->first != overlap.shift) {
        pending.emplace(overlap.shift, now);
        push = overlap.shift >= hold_threshold;
      } else {
        push = now - pending->second >= kHeldEnough;
      }
    }

    if (push) {
      const stitch::Step step = stitch.push(*tile);
      if (std::holds_alternative<stitch::Full>(step)) return Stop::full;
      if (!std::holds_alternative<stitch::Grew>(step)) {
        kLog.warn("scroll shot: push disagreed with peek ({})", stitch::describe(step));
        return Stop::lost;
      }
      quality = lowest(quality, score);
      loop.running.tick(stitch, std::nullopt, quality);
      loop.ui.push_controls();
      pending.reset();
    }
    loop.pace.sleep(kManualPoll);
  }
}

void restore(Driver& driver, Hands& hands, const Pace& pace) {
  std::visit(Overloaded{
                 [&](Auto& wheel) {
                   while (wheel.net_lines > 0) {
                     const int lines = std::min(wheel.net_lines, kMostLinesBack);
                     if (!hands.wheel(wheel.centre_x, wheel.centre_y, -lines)) break;
                     wheel.net_lines -= lines;
                     pace.sleep(kBetweenTurnsBack);
                   }
                   if (wheel.pointer) hands.move_pointer(wheel.pointer->first, wheel.pointer->second);
                 },
                 [&](AxBar& bar) { std::ignore = hands.set_bar(bar.start); },
                 [&](AxPages& pages) {
                   for (std::uint32_t page = 0; page < pages.pages; ++page) std::ignore = hands.page(false);
                 },
                 [](Manual&) {},
             },
             driver);
}

}  // namespace velnor::shots::scroll_shot
