#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/clock.hpp"

#include "platform/linux/x11/grab/damage_grabber.hpp"

namespace velnor::platform::x11 {

/// Where a window with an alpha channel, such as one of ink over the whole display, hides what is below it: the tiles
/// of it in which any pixel is drawn, and for a moment those that it has cleared, as the screen's compositor shows a
/// change a little later than the window's own pixels do.
class InkCover {
 public:
  static constexpr int kTile = 64;
  static constexpr auto kLinger = std::chrono::milliseconds(250);

  /// Until looked at, all of it counts as drawn. What the first look finds clear has been clear for as long as anyone
  /// knows, and doesn't linger.
  explicit InkCover(const Area& area);

  const Area& area() const { return area_; }
  /// The least part of the window, in whole tiles, that holds `changed`: what is to be looked at after a change.
  std::optional<Area> tiles_of(const Area& changed) const;
  /// The tiles that hold `changed` count as drawn until they are looked at again: the look need not delay a picture.
  void touch(const Area& changed);
  /// The least part, in whole tiles, that holds all of those touched since they were looked at.
  std::optional<Area> touched() const;
  /// Takes what the pixels of `part`, as given by `tiles_of`, show now: 32 bits each, and clear only when all are 0.
  /// A tile that was clear before it was touched, and is still, doesn't linger.
  void look(const Area& part, const std::uint8_t* pixels, int bytes_per_line, Instant now);
  /// Counts `part` as drawn, when its pixels can't be read.
  void assume_drawn(const Area& part);
  /// Where it hides the screen at `now`: runs of tiles, a row of tiles at a time.
  std::vector<Area> covered(Instant now) const;
  /// When `covered` next changes by itself, as a cleared tile stops lingering.
  std::optional<Instant> next_change(Instant now) const;

 private:
  int columns() const { return (area_.width + kTile - 1) / kTile; }
  int rows() const { return (area_.height + kTile - 1) / kTile; }
  std::size_t index(int column, int row) const { return static_cast<std::size_t>(row * columns() + column); }
  Instant& tile(int column, int row) { return shown_until_[index(column, row)]; }
  /// Whether it hides the screen at `now`.
  bool covers(int column, int row, Instant now) const {
    return touched_[index(column, row)] || shown_until_[index(column, row)] > now;
  }

  Area area_;
  /// For each tile, until when the screen may show something of it: forever while it is drawn.
  std::vector<Instant> shown_until_;
  std::vector<bool> touched_;
  bool looked_ = false;
};

}  // namespace velnor::platform::x11
